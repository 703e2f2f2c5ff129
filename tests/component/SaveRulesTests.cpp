// The save's rule for every value it handles: what the user did not change stays as stored,
// whatever its form; options count by their presence and are removed only when turned off.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::Utf16;
using quorvane::test::GetString;
using quorvane::test::GetType;
using quorvane::test::Plant;
using quorvane::test::PutRaw;
using quorvane::test::PutString;
using quorvane::test::Snapshot;
using quorvane::test::TempFiles;

// The explicit length keeps the zero bytes. Built from the literal alone, the string would end at
// the first zero and hold one byte instead of the four of a little-endian DWORD 1.
const std::string kDword1("\x01\x00\x00\x00", 4);

class SaveRules : public ::testing::Test {
 protected:
  // Only the entry's name gets a separator here. The shell and command constants are appended as
  // they are, so each has to bring its own leading backslash.
  [[nodiscard]] WideString EntryKey(const WideString& Name) const {
    return ExtKey + ContextRegPathShell + u"\\" + Name;
  }
  [[nodiscard]] WideString CommandKey(const WideString& Name) const {
    return EntryKey(Name) + ContextRegPathCommand;
  }
  // An entry with every value the described save writes, so that a save that changes
  // nothing leaves the registry byte for byte.
  void PlantComplete() const {
    // The extension key's empty default value is planted too. If the save had to add it, the
    // snapshots taken before and after an unedited save would differ.
    PutString(ExtKey, u"", u"");
    Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  }
  // The extension must be set first, since it decides which keys are read. What this load reads is
  // also what a later save compares the items with.
  void Load(TContextMenu& Menu) const {
    Menu.SetExt(ShortString(Ext));
    Menu.LoadFromRegistry();
  }

  // The order of these members matters: Ext is made from Store and ExtKey from Ext, and members
  // are initialized in the order they are declared.
  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"opt");
  WideString ExtKey = ExtStrToRegKey(Ext);
  TempFiles Files;
};

// The item is never edited, yet the save writes both values back as strings. That differs from a
// caption another program replaced with other text, which an unedited save leaves alone.
TEST_F(SaveRules, AValueAnotherProgramMadeNonTextAfterTheLoadIsWrittenAgain) {
  Plant(ExtKey, {u"open", u"Open", std::nullopt, u"tool.exe", true});
  TContextMenu Menu(nullptr);
  Load(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  // The DWORDs go in after the load, so the menu still holds "Open" and "tool.exe" and has text to
  // write back.
  PutRaw(EntryKey(u"open"), u"", kRegDword, kDword1);
  PutRaw(CommandKey(u"open"), u"", kRegDword, kDword1);
  Menu.SaveToRegistry();
  EXPECT_EQ(GetType(EntryKey(u"open"), u""), TRegDataType::String);
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(u"Open"));
  EXPECT_EQ(GetType(CommandKey(u"open"), u""), TRegDataType::String);
  EXPECT_EQ(GetString(CommandKey(u"open"), u""), WideString(u"tool.exe"));
  // And the next load reads it again.
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(Menu.Items()[0]->Caption(), ShortString(u"Open"));
}

// The type comes from the value already stored, not from the new text. Both values start as
// REG_EXPAND_SZ, the icon even with empty text, and both must still have that type after the edit.
// The caption is compared with its percent signs, so the variable must be stored unexpanded.
TEST_F(SaveRules, AnEditedCaptionOrIconStoredExpandableKeepsThatType) {
  PutRaw(EntryKey(u"open"), u"", kRegExpandSz, Utf16(u"%USERNAME%'s tool"));
  PutRaw(EntryKey(u"open"), u"icon", kRegExpandSz, Utf16(u""));
  quorvane::test::PutKey(CommandKey(u"open"));
  TContextMenu Menu(nullptr);
  Load(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  Menu.Items()[0]->SetCaption(ShortString(u"%USERDOMAIN% tool"));
  Menu.Items()[0]->SetIcon(Files.ExistingFile());
  Menu.SaveToRegistry();
  EXPECT_EQ(GetType(EntryKey(u"open"), u""), TRegDataType::ExpandString);
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(u"%USERDOMAIN% tool"));
  EXPECT_EQ(GetType(EntryKey(u"open"), u"icon"), TRegDataType::ExpandString);
  EXPECT_EQ(GetString(EntryKey(u"open"), u"icon"), Files.ExistingFile());
}

// The second load fails at its icon; the save still compares with what the first one read, so
// the caption another program changed meanwhile stays.
TEST_F(SaveRules, AFailedLoadDoesNotMoveWhatTheSaveComparesAgainst) {
  Plant(ExtKey, {u"a", u"A", std::nullopt, u"a.exe", true});
  Plant(ExtKey, {u"b", u"B", std::nullopt, u"b.exe", true});
  TContextMenu Menu(nullptr);
  Load(Menu);
  ASSERT_EQ(Menu.Items().Count(), 2);
  PutString(EntryKey(u"a"), u"", u"A by another program");
  // The missing icon belongs to "b", so "a" has already been read with its new caption when the
  // load throws.
  PutString(EntryKey(u"b"), u"icon", Files.MissingFile());
  EXPECT_THROW(Menu.LoadFromRegistry(), EFileNotFoundException);
  ASSERT_EQ(Menu.Items().Count(), 2);
  // The entry the failed load made holds the new caption; the registry's copy stays as the
  // other program left it only because the save knows the first load's "A".
  Menu.Items()[0]->SetCaption(ShortString(u"A"));
  PutString(EntryKey(u"b"), u"icon", u"");
  Menu.SaveToRegistry();
  // Had the failed load moved the comparison to "A by another program", the item's "A" would count
  // as an edit and overwrite the registry's text.
  EXPECT_EQ(GetString(EntryKey(u"a"), u""), WideString(u"A by another program"));
}

// A stored option, through load, an unedited save, and a save that flips it.
struct OptionCase {
  const char* Label;
  // The registry value's name. It also picks the branch of the test: Position, Extended, or
  // otherwise the disabled flag.
  const char16_t* Value;
  // The value ~0u is no registry type here. It marks a case in which nothing is planted.
  std::uint32_t Type;
  std::string Data;
  // Read only for Extended and LegacyDisable. The Position cases are checked through the next
  // field instead.
  bool Present;
  TContextMenuPosition Position;
};

class StoredOption : public SaveRules, public ::testing::WithParamInterface<OptionCase> {};

// Each case runs on one menu without a second load, so every save after the first starts from what
// the earlier ones left.
TEST_P(StoredOption, LoadsByPresenceKeepsItsBytesUneditedAndFlipsWhenEdited) {
  const OptionCase& C = GetParam();
  PlantComplete();
  if (C.Type != ~0u) PutRaw(EntryKey(u"open"), C.Value, C.Type, C.Data);
  const auto Before = Snapshot(ExtKey);

  TContextMenu Menu(nullptr);
  Load(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  TContextMenuItem& Item = *Menu.Items()[0];
  const WideString Name(C.Value);
  if (Name == u"Position") {
    EXPECT_EQ(Item.Position(), C.Position);
  } else {
    // Presence alone turns the option on: an empty REG_NONE value and a DWORD count as much as an
    // empty string.
    EXPECT_EQ(Name == u"Extended" ? Item.Extended() : Item.Disabled(), C.Present);
  }
  Menu.SaveToRegistry();
  // For Position "middle" the item loaded as None, yet the bytes must stay. An unedited None is no
  // request to remove the value.
  EXPECT_EQ(Snapshot(ExtKey), Before);

  if (Name == u"Position") {
    // The new position must differ from the loaded one, or the save would see no edit. Bottom
    // becomes Top, while Top and None both become Bottom, so "middle" ends as "Bottom".
    const auto Flipped = C.Position == TContextMenuPosition::Bottom ? TContextMenuPosition::Top
                                                                    : TContextMenuPosition::Bottom;
    Item.SetPosition(Flipped);
    Menu.SaveToRegistry();
    EXPECT_EQ(GetString(EntryKey(u"open"), u"Position"),
              WideString(Flipped == TContextMenuPosition::Top ? u"Top" : u"Bottom"));
    // Going back to None after a real position was saved is an edit, so now the value itself must
    // go.
    Item.SetPosition(TContextMenuPosition::None);
    Menu.SaveToRegistry();
    EXPECT_EQ(GetType(EntryKey(u"open"), u"Position"), TRegDataType::None);
    EXPECT_EQ(GetString(EntryKey(u"open"), u"Position"), std::nullopt);
  } else {
    auto Set = [&](bool On) { Name == u"Extended" ? Item.SetExtended(On) : Item.SetDisabled(On); };
    Set(!C.Present);
    Menu.SaveToRegistry();
    // ExtendedDword is turned off and its value disappears, whatever its type was. ExtendedAbsent
    // is turned on and gets an empty string, which GetString tells apart from a missing value,
    // reported as nullopt.
    if (C.Present) {
      EXPECT_EQ(GetString(EntryKey(u"open"), Name), std::nullopt);
    } else {
      EXPECT_EQ(GetType(EntryKey(u"open"), Name), TRegDataType::String);
      EXPECT_EQ(GetString(EntryKey(u"open"), Name), WideString());
    }
  }
  // The rest of the entry is as it was.
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(u"Open"));
  EXPECT_EQ(GetString(CommandKey(u"open"), u""), WideString(u"tool.exe"));
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores. The Position rows show that case is ignored and that unknown text or a DWORD loads
// as None.
INSTANTIATE_TEST_SUITE_P(
    Forms, StoredOption,
    ::testing::Values(
        OptionCase{"ExtendedAbsent", u"Extended", ~0u, "", false, TContextMenuPosition::None},
        OptionCase{"ExtendedEmpty", u"Extended", kRegSz, Utf16(u""), true,
                   TContextMenuPosition::None},
        OptionCase{"ExtendedNone", u"Extended", kRegNone, "", true, TContextMenuPosition::None},
        OptionCase{"ExtendedDword", u"Extended", kRegDword, kDword1, true,
                   TContextMenuPosition::None},
        OptionCase{"DisabledAbsent", u"LegacyDisable", ~0u, "", false,
                   TContextMenuPosition::None},
        OptionCase{"DisabledNone", u"LegacyDisable", kRegNone, "", true,
                   TContextMenuPosition::None},
        OptionCase{"DisabledDword", u"LegacyDisable", kRegDword, kDword1, true,
                   TContextMenuPosition::None},
        OptionCase{"PositionAbsent", u"Position", ~0u, "", false, TContextMenuPosition::None},
        OptionCase{"PositionLowerTop", u"Position", kRegSz, Utf16(u"top"), true,
                   TContextMenuPosition::Top},
        OptionCase{"PositionUpperTop", u"Position", kRegSz, Utf16(u"TOP"), true,
                   TContextMenuPosition::Top},
        OptionCase{"PositionBottom", u"Position", kRegExpandSz, Utf16(u"Bottom"), true,
                   TContextMenuPosition::Bottom},
        OptionCase{"PositionMiddle", u"Position", kRegSz, Utf16(u"middle"), true,
                   TContextMenuPosition::None},
        OptionCase{"PositionDword", u"Position", kRegDword, kDword1, true,
                   TContextMenuPosition::None}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// A component that never loaded turns nothing off, and writes only the options it turns on.
TEST_F(SaveRules, AFreshComponentWritesTheOptionsItTurnsOnAndRemovesNone) {
  Plant(ExtKey, {u"open", u"Open", std::nullopt, u"tool.exe", true});
  PutString(EntryKey(u"open"), u"LegacyDisable", u"");
  PutString(EntryKey(u"open"), u"Position", u"Top");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  // The name ties the new item to the key already planted, so the save meets the stored options
  // there.
  Item->SetName(u"open");
  Item->SetCaption(ShortString(u"Open"));
  Item->SetCommand(AnsiString(u"tool.exe"));
  // Disabled and Position keep their defaults. As no load recorded the stored values, those
  // defaults must not be taken as turning them off.
  Item->SetExtended(true);
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u"Extended"), WideString());
  EXPECT_EQ(GetString(EntryKey(u"open"), u"LegacyDisable"), WideString());
  EXPECT_EQ(GetString(EntryKey(u"open"), u"Position"), WideString(u"Top"));
}

TEST_F(SaveRules, TheDefaultVerbIsReadAndWrittenOnlyWhenChanged) {
  const WideString ShellKey = ExtKey + ContextRegPathShell;
  PlantComplete();
  PutRaw(ShellKey, u"", kRegExpandSz, Utf16(u"open"));
  TContextMenu Menu(nullptr);
  Load(Menu);
  EXPECT_EQ(Menu.DefaultVerb(), WideString(u"open"));
  const auto Before = Snapshot(ExtKey);
  Menu.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);

  // The verb changes but the type does not: "print" is stored as REG_EXPAND_SZ because "open" was.
  Menu.SetDefaultVerb(u"print");
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(ShellKey, u""), WideString(u"print"));
  EXPECT_EQ(GetType(ShellKey, u""), TRegDataType::ExpandString);

  // A default verb of another type ends no load and stays unless a host sets one.
  PutRaw(ShellKey, u"", kRegDword, kDword1);
  // This load replaces "print" with an empty verb and makes the DWORD the state the next save
  // compares with, so that save finds nothing to write.
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.DefaultVerb(), WideString());
  Menu.SaveToRegistry();
  EXPECT_EQ(GetType(ShellKey, u""), TRegDataType::Integer);
}

// The described save never writes the shell key's default value.
TEST_F(SaveRules, AComponentThatNeverSetsADefaultVerbLeavesTheShellKeyAlone) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Menu.SaveToRegistry();
  // The result must be nullopt, not an empty string: the value may not exist at all, even though
  // the save had to create the entry below this key.
  EXPECT_EQ(GetString(ExtKey + ContextRegPathShell, u""), std::nullopt);
  EXPECT_EQ(GetString(EntryKey(u"open"), u"Extended"), std::nullopt);
  EXPECT_EQ(GetString(EntryKey(u"open"), u"Position"), std::nullopt);
}

}  // namespace
