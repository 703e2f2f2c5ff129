// Loading and saving: the registry layout, round trips, what stays after a failure, events.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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
using quorvane::test::HasKey;
using quorvane::test::Plant;
using quorvane::test::PutRaw;
using quorvane::test::PutString;
using quorvane::test::Snapshot;
using quorvane::test::SubKeys;
using quorvane::test::TempFiles;

// An icon location in the registry's form: the path in double quotes, then an index. Built in
// place: GCC 12 at -O3 warns falsely about a literal prepended to a string.
WideString QuotedWithIndex(const WideString& Path, const WideString& Index) {
  // Copying the path first leaves the caller's string alone. The path t.ico with index -101 ends
  // as "t.ico",-101 with the quotes around the path and the index outside them.
  WideString Out = Path;
  Out.insert(Out.begin(), u'"');
  Out += u"\",";
  Out += Index;
  return Out;
}

// Takes its argument by value, so a snapshot passed in keeps its own order. Sorting expected lines
// as well lets a test compare sets of registry values without caring in which order the registry
// lists them.
std::vector<std::string> Sorted(std::vector<std::string> Lines) {
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

// The lines of A that B lacks.
std::vector<std::string> Without(const std::vector<std::string>& A,
                                 const std::vector<std::string>& B) {
  std::vector<std::string> Out;
  // std::set_difference requires both ranges sorted by the same ordering, and its result is then
  // sorted too. Unsorted input would give a wrong difference without any error. Repeated lines are
  // counted: two in A against one in B leave one.
  const auto SA = Sorted(A), SB = Sorted(B);
  std::set_difference(SA.begin(), SA.end(), SB.begin(), SB.end(), std::back_inserter(Out));
  return Out;
}

// A fresh registry and an extension of this test's own.
class Persistence : public ::testing::Test {
 protected:
  // Narrows the caption to a ShortString and the command to an AnsiString before the component
  // sees them, while name and icon stay wide. The icon is set even when it is left out, as an
  // empty string. The returned pointer refers to the entry inside the menu's list.
  TContextMenuItem* AddEntry(TContextMenu& Menu, const WideString& Name, const WideString& Caption,
                             const WideString& Command, const WideString& Icon = {}) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(Name);
    Item->SetCaption(ShortString(Caption));
    Item->SetCommand(AnsiString(Command));
    Item->SetIcon(Icon);
    return Item;
  }
  // The layout constants bring their own leading backslash, so they are appended directly; the
  // entry name does not, so EntryKey puts one in front of it. For the extension "*" and the entry
  // "open" the command key is *\shell\open\command.
  [[nodiscard]] WideString Shell() const { return ExtKey + ContextRegPathShell; }
  [[nodiscard]] WideString EntryKey(const WideString& Name) const { return Shell() + u"\\" + Name; }
  [[nodiscard]] WideString CommandKey(const WideString& Name) const {
    return EntryKey(Name) + ContextRegPathCommand;
  }
  // Keeps the order of the list, so the result can be compared with SubKeys to check enumeration
  // order. Tests that don't depend on that order sort it first.
  static std::vector<WideString> Names(const TContextMenu& Menu) {
    std::vector<WideString> Out;
    for (int I = 0; I < Menu.Items().Count(); ++I) Out.push_back(Menu.Items()[I]->Name());
    return Out;
  }
  // The extension has to be set before the load, because it decides which key is read.
  void LoadInto(TContextMenu& Menu) const {
    Menu.SetExt(ShortString(Ext));
    Menu.LoadFromRegistry();
  }

  // The order of these members matters: they are initialised from top to bottom, Ext needs Store,
  // and ExtKey needs Ext. They are destroyed in reverse, so the registry set up by Store outlives
  // the temporary files.
  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"per");
  WideString ExtKey = ExtStrToRegKey(Ext);
  TempFiles Files;
};

TEST_F(Persistence, SaveWritesTheLayoutAsStrings) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetAlias(ShortString(u"PasFile"));
  AddEntry(Menu, u"open", u"&Open", u"ed.exe \"%1\"", Files.ExistingFile());
  AddEntry(Menu, u"print", u"Print", u"pr.exe \"%1\"");
  Menu.SaveToRegistry();

  EXPECT_EQ(GetString(ExtKey, u""), WideString(u"PasFile"));
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(u"&Open"));
  EXPECT_EQ(GetString(EntryKey(u"open"), u"icon"), Files.ExistingFile());
  EXPECT_EQ(GetString(CommandKey(u"open"), u""), WideString(u"ed.exe \"%1\""));
  // The empty icon is written too.
  EXPECT_EQ(GetString(EntryKey(u"print"), u"icon"), WideString());
  // Reading a value back as text does not show its type, since an expandable string reads as text
  // too. Values created by a save have to be plain strings; an expandable type appears only where
  // one was stored before.
  for (const auto& [Key, Name] :
       std::vector<std::pair<WideString, WideString>>{{ExtKey, u""},
                                                      {EntryKey(u"open"), u""},
                                                      {EntryKey(u"open"), u"icon"},
                                                      {CommandKey(u"open"), u""},
                                                      {EntryKey(u"print"), u"icon"}}) {
    EXPECT_EQ(GetType(Key, Name), TRegDataType::String)
        << WideToUtf8(Key) << " " << WideToUtf8(Name);
  }
}

TEST_F(Persistence, TwoEntriesComeBackInEnumerationOrderIntoASecondComponent) {
  TContextMenu Writer(nullptr);
  Writer.SetExt(ShortString(Ext));
  Writer.SetAlias(ShortString(u"Alias7"));
  // Added in the reverse of any alphabetical order.
  AddEntry(Writer, u"zeta", u"Zeta caption", u"z.exe %1", Files.ExistingFile());
  AddEntry(Writer, u"alpha", u"Alpha caption", u"a.exe %1");
  Writer.SaveToRegistry();

  TContextMenu Reader(nullptr);
  LoadInto(Reader);
  EXPECT_EQ(Reader.Alias(), ShortString(u"Alias7"));
  // The expected order is whatever the registry reports, not a fixed list, so the test holds for a
  // registry that sorts its keys as well as for one that keeps the order of creation.
  EXPECT_EQ(Names(Reader), SubKeys(Shell()));
  ASSERT_EQ(Reader.Items().Count(), 2);
  for (int I = 0; I < 2; ++I) {
    const TContextMenuItem& Got = *Reader.Items()[I];
    // Entries are paired by name because loading may reorder them. Writer still holds zeta at 0
    // and alpha at 1, so if alpha is read first, Reader's entry 0 is compared with Writer's entry
    // 1.
    const TContextMenuItem& Want = *Writer.Items()[Got.Name() == u"zeta" ? 0 : 1];
    EXPECT_EQ(Got.Name(), Want.Name());
    EXPECT_EQ(Got.Caption(), Want.Caption());
    EXPECT_EQ(Got.Command(), Want.Command());
    EXPECT_EQ(Got.Icon(), Want.Icon());
  }
}

TEST_F(Persistence, SavingNeverDeletesEntriesOrValues) {
  Plant(ExtKey, {u"older", u"Older", std::nullopt, u"old.exe", true});
  PutString(ExtKey, u"Content Type", u"text/plain");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  AddEntry(Menu, u"keep", u"Keep", u"keep.exe");
  AddEntry(Menu, u"drop", u"Drop", u"drop.exe");
  Menu.SaveToRegistry();
  PutString(EntryKey(u"drop"), u"extra", u"stays");

  // Removes "drop" from the component's list while its key stays in the registry. The next save
  // writes the entries it holds and does not compare the list with the subkeys, so a host that
  // wants an entry gone must delete the key itself.
  Menu.Items().Delete(1);
  Menu.SaveToRegistry();

  // The extra value was written between the two saves. Finding it here shows that the key was left
  // in place, not deleted and created again.
  EXPECT_EQ(GetString(EntryKey(u"drop"), u"extra"), WideString(u"stays"));
  EXPECT_EQ(GetString(ExtKey, u"Content Type"), WideString(u"text/plain"));
  TContextMenu Reader(nullptr);
  LoadInto(Reader);
  auto Got = Names(Reader);
  std::sort(Got.begin(), Got.end());
  EXPECT_EQ(Got, (std::vector<WideString>{u"drop", u"keep", u"older"}));
}

TEST_F(Persistence, MissingPartsOfTheLayoutReadAsNothing) {
  // The last field says whether the command subkey is made. That subkey decides whether a load
  // sees an entry: this one has a caption but no command key and is skipped, while the next two
  // have a bare command key and are loaded with empty fields.
  Plant(ExtKey, {u"a1nocommandkey", u"Skipped", std::nullopt, std::nullopt, false});
  Plant(ExtKey, {u"b2nocommandvalue", u"Caption only", std::nullopt, std::nullopt, true});
  Plant(ExtKey, {u"c3novalues", std::nullopt, std::nullopt, std::nullopt, true});
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  EXPECT_EQ(Names(Menu), (std::vector<WideString>{u"b2nocommandvalue", u"c3novalues"}));
  ASSERT_EQ(Menu.Items().Count(), 2);
  EXPECT_EQ(Menu.Items()[0]->Caption(), ShortString(u"Caption only"));
  EXPECT_TRUE(Menu.Items()[0]->Command().IsEmpty());
  for (int I = 0; I < 2; ++I) EXPECT_TRUE(Menu.Items()[I]->Icon().empty());
  EXPECT_TRUE(Menu.Items()[1]->Caption().IsEmpty());
  EXPECT_TRUE(Menu.Items()[1]->Command().IsEmpty());
}

// Each situation starts from a component holding one entry and the alias "Kept".
struct AbsentCase {
  // Becomes the last part of the test's name, so labels must be unique within a suite and use just
  // letters, digits and underscores, as GoogleTest demands.
  const char* Label;
  // GoogleTest finds this friend by argument-dependent lookup and prints the label when a case
  // fails. Without it the parameter would be shown as raw bytes.
  friend void PrintTo(const AbsentCase& C, std::ostream* Os) { *Os << C.Label; }
  bool ExtKeyExists;
  bool DefaultValue;
  bool ShellKey;
};

class LoadAbsent : public Persistence, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(LoadAbsent, ClearsTheEntriesAndKeepsTheAliasUnlessOneIsStored) {
  const AbsentCase& C = GetParam();
  // The three steps build on one another: the default value and the shell key both lie in the
  // extension key. PutKey creates a key without a default value, which is how "no alias stored"
  // differs from "empty alias stored".
  if (C.ExtKeyExists) quorvane::test::PutKey(ExtKey);
  if (C.DefaultValue) PutString(ExtKey, u"", u"Stored");
  if (C.ShellKey) quorvane::test::PutKey(Shell());
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetAlias(ShortString(u"Kept"));
  // An entry that exists before the load, so that a count of 0 afterwards proves the list was
  // cleared even when there was no extension key to read.
  Menu.Items().Add();
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.Items().Count(), 0);
  // A load replaces the alias when a default value exists and otherwise leaves it. So
  // "NoDefaultValue" ends with "Kept", and "AliasNoShellKey" ends with "Stored" although there are
  // no entries to read.
  EXPECT_EQ(Menu.Alias(), ShortString(C.DefaultValue ? u"Stored" : u"Kept"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoadAbsent,
                         ::testing::Values(AbsentCase{"NoExtensionKey", false, false, false},
                                           AbsentCase{"NoDefaultValue", true, false, false},
                                           AbsentCase{"AliasNoShellKey", true, true, false},
                                           AbsentCase{"EmptyShellKey", true, true, true}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(Persistence, TheLoadedAliasIsTakenUncheckedAndExpandStringsUnexpanded) {
  PutString(ExtKey, u"", u"not.an alias");
  // The data is raw UTF-16LE: six characters and a terminator at two bytes each make 14. The
  // length has to be given, because a std::string built from the bare literal would end at the
  // first zero byte, after "%".
  PutRaw(ExtKey + ContextRegPathShell + u"\\open", u"", kRegExpandSz,
         std::string("%\0T\0E\0M\0P\0%\0\0\0", 14));
  // Needed although it holds no value: without a command key the entry would be skipped and there
  // would be no caption to check.
  quorvane::test::PutKey(CommandKey(u"open"));
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  EXPECT_EQ(Menu.Alias(), ShortString(u"not.an alias"));
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(Menu.Items()[0]->Caption(), ShortString(u"%TEMP%"));
}

TEST_F(Persistence, CaptionsAndCommandsPassTheNarrowCodePageNamesAndIconsStayWide) {
  // Omega is missing from the usual narrow code pages, the a-umlaut and the euro sign not.
  const WideString Mixed = u"\u03a9 \u00e4\u20ac";
  const WideString Name = u"\u03a9name";
  const std::filesystem::path IconPath = std::filesystem::path(Files.Dir()) / u"\u03a9.ico";
  std::ofstream(IconPath) << "icon";
  const WideString Icon = IconPath.u16string();
  Plant(ExtKey, {Name, Mixed, Icon, Mixed, true});
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  const TContextMenuItem& Item = *Menu.Items()[0];
  EXPECT_EQ(Item.Name(), Name);
  // The expected text goes through the same conversion as the loaded one, so the check holds under
  // whichever narrow code page a Windows machine uses. The exact bytes are checked where the code
  // page is fixed.
  EXPECT_EQ(Item.Caption(), ShortString(Mixed));
  EXPECT_EQ(Item.Command(), AnsiString(Mixed));
  EXPECT_EQ(Item.Icon(), Icon);
#ifndef _WIN32
  // Off Windows the narrow code page is Windows-1252, with '?' for what it lacks.
  EXPECT_EQ(Item.Caption().Bytes(), std::string("? \xe4\x80"));
#endif
  // Saved unedited, the text the narrow code page cannot hold stays as stored.
  Menu.SaveToRegistry();
  // The component holds the caption with its Omega already lost, yet the stored text survives.
  // Writing back the narrow form of an unedited field would damage it, so a save has to tell
  // edited fields from untouched ones.
  EXPECT_EQ(GetString(EntryKey(Name), u""), Mixed);
  EXPECT_EQ(GetString(CommandKey(Name), u""), Mixed);
  EXPECT_EQ(GetString(EntryKey(Name), u"icon"), Icon);
  // Edited, it is written through the narrow code page.
  Menu.Items()[0]->SetCaption(ShortString(Mixed + u"!"));
  Menu.Items()[0]->SetCommand(AnsiString(Mixed + u"!"));
  Menu.SaveToRegistry();
  // An edit replaces the whole value with what the narrow form can hold; the original wide
  // characters are not merged back in. The expected text is therefore the converted one, turned
  // back to wide.
  EXPECT_EQ(GetString(EntryKey(Name), u""), ShortString(Mixed + u"!").ToWide());
  EXPECT_EQ(GetString(CommandKey(Name), u""), AnsiString(Mixed + u"!").ToWide());
  // Guards the two checks before it: if the code page could hold Omega, they would pass without
  // any loss having taken place.
  EXPECT_NE(GetString(CommandKey(Name), u""), Mixed + u"!");
}

TEST_F(Persistence, ALongCaptionLoadsCutTo255BytesAndIsSavedCutOnlyWhenEdited) {
  WideString Long;
  // Plain ASCII letters take one byte each, so the cut at 255 bytes is also a cut at 255
  // characters and substr can state the expected text. The running alphabet would reveal a cut in
  // the wrong place.
  for (int I = 0; I < 300; ++I) Long += static_cast<char16_t>(u'a' + I % 26);
  Plant(ExtKey, {u"long", Long, std::nullopt, u"cmd", true});
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(Menu.Items()[0]->Caption().Length(), 255u);
  EXPECT_EQ(Menu.Items()[0]->Caption().ToWide(), Long.substr(0, 255));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"long"), u""), Long);
  // Putting a character in front makes the edited text differ from the stored one within the first
  // 255. What is saved is "X" and the first 254 letters, 255 in all, so neither the old value nor
  // an uncut one can pass.
  const WideString Edited = u"X" + Long;
  Menu.Items()[0]->SetCaption(ShortString(Edited));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"long"), u""), Edited.substr(0, 255));
}

// Entries as other programs leave them: text the narrow code page cannot hold, an expandable
// command, a caption over 255 bytes, an icon in the registry's form, data after a text's NUL,
// an expandable caption, values the component does not know.
TEST_F(Persistence, AnUneditedSaveLeavesEveryStoredValueByteForByte) {
  PutRaw(ExtKey, u"", kRegSz, Utf16(u"\u0141alias"));
  PutString(ExtKey, u"Content Type", u"text/plain");
  PutRaw(EntryKey(u"edit"), u"", kRegSz, Utf16(u"\u00d6ffnen mit \u0141ukasz \u2603"));
  PutString(EntryKey(u"edit"), u"Extended", u"");
  PutRaw(CommandKey(u"edit"), u"", kRegExpandSz,
         Utf16(u"\"%ProgramFiles%\\\u7de8\u96c6\\ed.exe\" \"%1\""));
  WideString Long;
  for (int I = 0; I < 300; ++I) Long += static_cast<char16_t>(u'a' + I % 26);
  PutRaw(EntryKey(u"long"), u"", kRegSz, Utf16(Long));
  PutRaw(EntryKey(u"long"), u"icon", kRegSz, Utf16(QuotedWithIndex(Files.ExistingFile(), u"-101")));
  // Two terminated texts in one value: a reader stops after "cmd.exe", but the bytes behind it are
  // still part of the data. Rewriting the value with the text as read would drop them, which a
  // comparison of strings would miss and the snapshot shows.
  PutRaw(CommandKey(u"long"), u"", kRegSz, Utf16(u"cmd.exe") + Utf16(u"after the end"));
  PutRaw(EntryKey(u"xcap"), u"", kRegExpandSz, Utf16(u"%USERNAME%'s tool"));
  PutRaw(EntryKey(u"xcap"), u"icon", kRegSz, Utf16(u""));
  // An empty command key, so "xcap" is loaded with an empty command. The save then finds no
  // command value there and adds one.
  quorvane::test::PutKey(CommandKey(u"xcap"));
  // Has to be taken after the last planted value and before the component runs, as it is the
  // reference for both comparisons below.
  const auto Before = Snapshot(ExtKey);

  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  ASSERT_EQ(Menu.Items().Count(), 3);
  Menu.SaveToRegistry();

  const auto After = Snapshot(ExtKey);
  // A changed value appears as its old line missing from After, so an empty difference means
  // nothing was lost or altered. The reverse difference shows additions: "edit" had no icon and
  // "xcap" no command, and each gains a plain string whose two zero bytes are just the terminator.
  EXPECT_EQ(Without(Before, After), std::vector<std::string>{});
  // Only what the layout writes and was missing is added: an empty icon, an empty command.
  EXPECT_EQ(Without(After, Before),
            Sorted({WideToUtf8(EntryKey(u"edit")) + " | icon | type 1 | 00 00",
                    WideToUtf8(CommandKey(u"xcap")) + " |  | type 1 | 00 00"}));
}

TEST_F(Persistence, AnEditedCommandKeepsTheExpandTypeAndTheUneditedCaptionStays) {
  const WideString Caption = u"\u00d6ffnen mit \u0141ukasz \u2603";
  PutRaw(EntryKey(u"edit"), u"", kRegSz, Utf16(Caption));
  PutRaw(CommandKey(u"edit"), u"", kRegExpandSz, Utf16(u"%ProgramFiles%\\ed.exe \"%1\""));
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  ASSERT_EQ(Menu.Items().Count(), 1);
  Menu.Items()[0]->SetCommand(AnsiString(u"%SystemRoot%\\new.exe \"%1\""));
  Menu.SaveToRegistry();
  // The new text contains a variable, and it would no longer be expanded for readers if the save
  // wrote it as a plain string. The type is therefore taken over from the value being replaced.
  EXPECT_EQ(GetType(CommandKey(u"edit"), u""), TRegDataType::ExpandString);
  EXPECT_EQ(GetString(CommandKey(u"edit"), u""), WideString(u"%SystemRoot%\\new.exe \"%1\""));
  EXPECT_EQ(GetString(EntryKey(u"edit"), u""), Caption);
  // No icon was stored for this entry, so there is no type to keep and the new value gets the
  // plain string type.
  EXPECT_EQ(GetType(EntryKey(u"edit"), u"icon"), TRegDataType::String);
}

// A component that loaded nothing still finds what is stored.
TEST_F(Persistence, AFreshComponentLeavesStoredValuesThatReadAsItsOwn) {
  const WideString Caption = u"\u00d6ffnen \u2603";
  const WideString Command = u"%ProgramFiles%\\ed.exe \"%1\"";
  PutRaw(EntryKey(u"open"), u"", kRegSz, Utf16(Caption));
  PutRaw(CommandKey(u"open"), u"", kRegExpandSz, Utf16(Command));
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  // The name differs from the stored key in case, which the registry ignores, so the save meets
  // the existing values. Under a code page without the snowman the caption arrives as the same
  // narrowed text that the stored one reads as; the two count as equal and the wide original
  // stays.
  AddEntry(Menu, u"OPEN", Caption, Command);
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), Caption);
  EXPECT_EQ(GetType(CommandKey(u"open"), u""), TRegDataType::ExpandString);
  EXPECT_EQ(GetString(CommandKey(u"open"), u""), Command);
  EXPECT_EQ(GetString(EntryKey(u"open"), u"icon"), WideString());
}

TEST_F(Persistence, AValueAnotherProgramChangedAfterTheLoadStaysUnlessTheUserEditedIt) {
  PutString(ExtKey, u"", u"Alias1");
  Plant(ExtKey, {u"a1", u"A caption", std::nullopt, u"a.exe", true});
  Plant(ExtKey, {u"b2", u"B caption", std::nullopt, u"b.exe", true});
  TContextMenu Menu(nullptr);
  LoadInto(Menu);
  ASSERT_EQ(Menu.Items().Count(), 2);
  // These writes come after the load, so the component still holds the old texts. Entry a1 is left
  // unedited and both foreign values must survive; for b2 the user's caption wins over the foreign
  // one, while its command was touched by nobody.
  PutString(ExtKey, u"", u"Alias2");
  PutString(EntryKey(u"a1"), u"", u"A by another program");
  PutString(CommandKey(u"a1"), u"", u"another.exe");
  PutString(EntryKey(u"b2"), u"", u"B by another program");
  Menu.Items()[1]->SetCaption(ShortString(u"B by the user"));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(ExtKey, u""), WideString(u"Alias2"));
  EXPECT_EQ(GetString(EntryKey(u"a1"), u""), WideString(u"A by another program"));
  EXPECT_EQ(GetString(CommandKey(u"a1"), u""), WideString(u"another.exe"));
  EXPECT_EQ(GetString(EntryKey(u"b2"), u""), WideString(u"B by the user"));
  EXPECT_EQ(GetString(CommandKey(u"b2"), u""), WideString(u"b.exe"));

  // The save knows what it wrote: the caption edited back to the loaded one is an edit.
  Menu.Items()[1]->SetCaption(ShortString(u"B caption"));
  // The second save has to compare with what the first one wrote, not with what was loaded.
  // Measured against the load, "B caption" would look unedited and "B by the user" would stay in
  // the registry.
  Menu.SetAlias(ShortString(u"Alias3"));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"b2"), u""), WideString(u"B caption"));
  EXPECT_EQ(GetString(ExtKey, u""), WideString(u"Alias3"));
  // A further save must not treat a1 as edited either, though the component's caption "A caption"
  // has differed from the stored text since before the first save.
  EXPECT_EQ(GetString(EntryKey(u"a1"), u""), WideString(u"A by another program"));
}

TEST_F(Persistence, NamesThatDifferInCaseShareOneKeyAndTheLaterWins) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  AddEntry(Menu, u"Open", u"First", u"first.exe", Files.ExistingFile());
  AddEntry(Menu, u"OPEN", u"Second", u"second.exe");
  AddEntry(Menu, u"edit", u"Edit one", u"e1.exe");
  AddEntry(Menu, u"edit", u"Edit two", u"e2.exe");
  Menu.SaveToRegistry();
  // Four entries end in two keys, since "Open" and "OPEN" name the same one and "edit" occurs
  // twice. The list itself accepts such duplicates; they meet when they are saved.
  ASSERT_EQ(SubKeys(Shell()).size(), 2u);

  TContextMenu Reader(nullptr);
  LoadInto(Reader);
  ASSERT_EQ(Reader.Items().Count(), 2);
  for (int I = 0; I < 2; ++I) {
    const TContextMenuItem& Item = *Reader.Items()[I];
    // The comparison ignores case because the test does not fix which spelling the shared key
    // shows.
    if (WideLowerCase(Item.Name()) == u"open") {
      EXPECT_EQ(Item.Caption(), ShortString(u"Second"));
      EXPECT_EQ(Item.Command(), AnsiString(u"second.exe"));
      // The first entry had stored an icon file under this key. The second one's empty icon
      // replaces it, so fields of the two entries are not mixed.
      EXPECT_TRUE(Item.Icon().empty());
    } else {
      EXPECT_EQ(Item.Name(), WideString(u"edit"));
      EXPECT_EQ(Item.Caption(), ShortString(u"Edit two"));
      EXPECT_EQ(Item.Command(), AnsiString(u"e2.exe"));
    }
  }
}

TEST_F(Persistence, AnEmptyAliasOverwritesTheStoredOne) {
  PutString(ExtKey, u"", u"OldAlias");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  ASSERT_TRUE(Menu.Alias().IsEmpty());
  Menu.SaveToRegistry();
  // Compares with an empty string, not with a missing value: the default value still exists after
  // the save. An alias that was never loaded counts as the component's own, even when it is empty.
  EXPECT_EQ(GetString(ExtKey, u""), WideString());
}

// The icon value of the middle one of three entries decides whether the load goes through.
enum class IconValue { Empty, ExistingFile, MissingFile, FileWithIndex, MissingFileWithIndex };

struct IconLoadCase {
  const char* Label;
  friend void PrintTo(const IconLoadCase& C, std::ostream* Os) { *Os << C.Label; }
  IconValue Value;
  bool Loads;
};

class LoadIcon : public Persistence, public ::testing::WithParamInterface<IconLoadCase> {};

TEST_P(LoadIcon, AMissingIconFileEndsTheLoadWithTheEntriesSoFar) {
  const IconLoadCase& C = GetParam();
  WideString Icon;
  switch (C.Value) {
    case IconValue::Empty:
      break;
    case IconValue::ExistingFile:
      Icon = Files.ExistingFile();
      break;
    case IconValue::MissingFile:
      Icon = Files.MissingFile();
      break;
    case IconValue::FileWithIndex:
      Icon = QuotedWithIndex(Files.ExistingFile(), u"-101");
      break;
    case IconValue::MissingFileWithIndex:
      // The form without quotes: the path has to be recognised before the comma, or the file would
      // be looked up under a name ending in ",0".
      Icon = Files.MissingFile() + u",0";
      break;
  }
  PutString(ExtKey, u"", u"Replaced");
  Plant(ExtKey, {u"a1", u"A", std::nullopt, u"a.exe", true});
  // For the "Empty" case this plants an icon value that exists and is empty, whereas a1 and c3
  // have no icon value. Both kinds have to load.
  Plant(ExtKey, {u"b2", u"B", Icon, u"b.exe", true});
  Plant(ExtKey, {u"c3", u"C", std::nullopt, u"c.exe", true});
  // The checks after a failed load count on a1 being read before b2 and c3 after it, so a registry
  // that lists the keys differently stops the test here.
  ASSERT_EQ(SubKeys(Shell()), (TStringList{u"a1", u"b2", u"c3"}));

  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  int Fired = 0;
  Menu.SetOnCreateItem([&](TObject*) { ++Fired; });
  if (C.Loads) {
    Menu.LoadFromRegistry();
    ASSERT_EQ(Menu.Items().Count(), 3);
    // The entry keeps the stored text whole, with its quotes and index. The path is taken out of
    // it just to look for the file.
    EXPECT_EQ(Menu.Items()[1]->Icon(), Icon);
    EXPECT_EQ(Fired, 3);
    return;
  }
  // The message quotes the stored value, not the path that was looked up, so in the case with an
  // index it ends in ,0 before the closing quote.
  EXPECT_EQ(MessageOf<EFileNotFoundException>([&] { Menu.LoadFromRegistry(); }),
            u"Icon file not found: \"" + Icon + u"\"");
  // The alias is read before the entries, so a failure at an entry comes too late to keep the old
  // one.
  EXPECT_EQ(Menu.Alias(), ShortString(u"Replaced"));
  // The failing entry is already in the list with its caption and command when its icon is
  // refused, so b2 stays with an empty icon. c3 is not reached.
  ASSERT_EQ(Names(Menu), (std::vector<WideString>{u"a1", u"b2"}));
  const TContextMenuItem& Failing = *Menu.Items()[1];
  EXPECT_EQ(Failing.Caption(), ShortString(u"B"));
  EXPECT_EQ(Failing.Command(), AnsiString(u"b.exe"));
  EXPECT_TRUE(Failing.Icon().empty());
  // The event marks an entry that was read completely, so it fired for a1 and not for b2.
  EXPECT_EQ(Fired, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Icons, LoadIcon,
    ::testing::Values(IconLoadCase{"Empty", IconValue::Empty, true},
                      IconLoadCase{"ExistingFile", IconValue::ExistingFile, true},
                      IconLoadCase{"MissingFile", IconValue::MissingFile, false},
                      IconLoadCase{"FileCommaIndex", IconValue::FileWithIndex, true},
                      IconLoadCase{"MissingFileCommaIndex", IconValue::MissingFileWithIndex,
                                   false}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// A value of another type than text in the middle entry, or in the extension key.
enum class Where { Alias, Caption, Icon, Command };

struct BadTypeCase {
  const char* Label;
  friend void PrintTo(const BadTypeCase& C, std::ostream* Os) { *Os << C.Label; }
  Where Place;
  std::uint32_t Type;
  const char16_t* Message;
  // The count expected after the failure. A wrong type in b2 leaves a1 alone in the list, so it is
  // 1; unlike with a missing icon file, the failing entry is not kept. A wrong type in the alias
  // stops the load before any entry, so it is 0.
  int EntriesBefore;
};

class LoadBadType : public Persistence, public ::testing::WithParamInterface<BadTypeCase> {};

TEST_P(LoadBadType, ANonStringValueEndsTheLoadWithTheGermanMessage) {
  const BadTypeCase& C = GetParam();
  Plant(ExtKey, {u"a1", u"A", std::nullopt, u"a.exe", true});
  Plant(ExtKey, {u"b2", u"B", std::nullopt, u"b.exe", true});
  Plant(ExtKey, {u"c3", u"C", std::nullopt, u"c.exe", true});
  // Four bytes, a valid size for a DWORD and acceptable as binary data, so the type is what the
  // load objects to.
  const std::string Data("\x01\x00\x00\x00", 4);
  switch (C.Place) {
    case Where::Alias:
      PutRaw(ExtKey, u"", C.Type, Data);
      break;
    case Where::Caption:
      PutRaw(EntryKey(u"b2"), u"", C.Type, Data);
      break;
    case Where::Icon:
      PutRaw(EntryKey(u"b2"), u"icon", C.Type, Data);
      break;
    case Where::Command:
      PutRaw(CommandKey(u"b2"), u"", C.Type, Data);
      break;
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetAlias(ShortString(u"Kept"));
  // Makes the alias case tell more: the count of 0 shows that the old entries are gone by the time
  // the alias is refused.
  Menu.Items().Add();
  EXPECT_EQ(MessageOf<ERegistryException>([&] { Menu.LoadFromRegistry(); }), WideString(C.Message));
  EXPECT_EQ(Menu.Items().Count(), C.EntriesBefore);
  // In the alias case the refused value must not reach the component. In the other cases no alias
  // was planted, so there is nothing to replace the old one.
  EXPECT_EQ(Menu.Alias(), ShortString(u"Kept"));
}

INSTANTIATE_TEST_SUITE_P(Values, LoadBadType,
                         ::testing::Values(BadTypeCase{"AliasDword", Where::Alias, kRegDword,
                                                       u"Ung\u00fcltiger Datentyp f\u00fcr ''", 0},
                                           BadTypeCase{"CaptionDword", Where::Caption, kRegDword,
                                                       u"Ung\u00fcltiger Datentyp f\u00fcr ''", 1},
                                           BadTypeCase{"IconBinary", Where::Icon, kRegBinary,
                                                       u"Ung\u00fcltiger Datentyp f\u00fcr 'icon'",
                                                       1},
                                           BadTypeCase{"CommandDword", Where::Command, kRegDword,
                                                       u"Ung\u00fcltiger Datentyp f\u00fcr ''", 1}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(Persistence, ForStarTheEntriesLieUnderStarShell) {
  // HKEY_CLASSES_ROOT\* is shared with every other program on a real registry: write one
  // entry of a unique name, and put back what the save changes.
  const WideString Name = Store.UniqueName(u"star");
  // Read before the save, because saving writes the menu's empty alias over the default value of
  // this shared key. An empty optional records that there was no value at all.
  const auto OldDefault = GetString(u"*", u"");
  // The clean-up sits in a destructor so that it also runs when an assertion leaves the test
  // early. It holds references, so the object has to be declared after Name and OldDefault, which
  // then outlive it.
  struct Restore {
    const WideString& Name;
    const std::optional<WideString>& Old;
    ~Restore() {
      try {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        Reg.DeleteKey(u"*\\shell\\" + Name);
        // Opened without creating, so the clean-up does not bring the key into being. A default
        // value that existed is written back; one that did not is deleted, since an empty string
        // would not be the same state.
        if (Reg.OpenKey(u"*", false)) {
          if (Old) {
            Reg.WriteString(u"", *Old);
          } else {
            Reg.DeleteValue(u"");
          }
        }
      } catch (...) {
        // Best effort: the entry's name is unique.
      }
    }
  } Restorer{Name, OldDefault};

  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(u""));
  ASSERT_EQ(Menu.Ext(), ShortString(u"*"));
  AddEntry(Menu, Name, u"For all files", u"all.exe %1");
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(u"*\\shell\\" + Name, u""), WideString(u"For all files"));
  EXPECT_EQ(GetString(u"*\\shell\\" + Name + u"\\command", u""), WideString(u"all.exe %1"));
  // Other extensions get a dot in front to form their key; "*" must not, or the entries would land
  // under a key of their own instead of the one for all files.
  EXPECT_FALSE(HasKey(u".*"));
}

// --- failed saves: keys that cannot be created, here by names over the registry's limit

TEST_F(Persistence, AnExtensionKeyThatCannotBeCreatedFailsTheFirstWrite) {
  // The padding stops at 255 because the extension passes through a ShortString, which holds no
  // more. The dot added for the key name makes it 256.
  WideString Long = Ext;
  while (Long.size() < 255) Long += u'x';  // ".xxx" has 256 characters: too long for a key
  {
    // Some registries take one character more than the documented limit; there the failure
    // cannot be provoked this way.
    TRegistry Probe;
    Probe.SetRootKey(HKEY_CLASSES_ROOT);
    // Opening with creation allowed is the test itself: if it succeeds, the key now exists and has
    // to be closed and removed before skipping. The inner scope ends the probe before the
    // component starts.
    if (Probe.OpenKey(ExtStrToRegKey(Long), true)) {
      Probe.CloseKey();
      Probe.DeleteKey(ExtStrToRegKey(Long));
      GTEST_SKIP() << "this registry accepts a key name of 256 characters";
    }
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Long));
  ASSERT_EQ(Menu.Ext().Length(), 255u);
  AddEntry(Menu, u"open", u"Open", u"ed.exe");
  int Fired = 0;
  Menu.SetOnCreateEntry([&](TObject*) { ++Fired; });
  // The failure surfaces at the first write, that of the alias into the default value, and so the
  // message names the value '' and not the key. No entry has been tried by then.
  EXPECT_EQ(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }),
            WideString(u"Fehler beim Setzen der Daten f\u00fcr ''"));
  EXPECT_EQ(Fired, 0);
  EXPECT_FALSE(HasKey(ExtStrToRegKey(Long)));
}

TEST_F(Persistence, AFailedSaveKeepsWhatWasWrittenBefore) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetAlias(ShortString(u"Written"));
  AddEntry(Menu, u"first", u"First", u"first.exe");
  // The parentheses matter: they ask for 300 copies of the letter, while braces would make a
  // string of two characters.
  AddEntry(Menu, WideString(300, u'n'), u"Too long", u"long.exe");
  AddEntry(Menu, u"third", u"Third", u"third.exe");
  int Fired = 0;
  Menu.SetOnCreateEntry([&](TObject*) { ++Fired; });
  EXPECT_EQ(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }),
            WideString(u"Fehler beim Setzen der Daten f\u00fcr ''"));
  // The save stops at the first entry that fails and takes nothing back: "first" stays written and
  // was reported, "third" is not tried although its name is valid.
  EXPECT_EQ(Fired, 1);
  EXPECT_EQ(GetString(ExtKey, u""), WideString(u"Written"));
  EXPECT_EQ(GetString(CommandKey(u"first"), u""), WideString(u"first.exe"));
  EXPECT_EQ(SubKeys(Shell()), (TStringList{u"first"}));
}

TEST_F(Persistence, AnEntryNameWithANulFailsTheSaveAndWritesNothingUnderTheNameCutShort) {
  using namespace std::string_literals;
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  // The s suffix gives the string its full seven characters. Without it the text would be taken up
  // to the NUL, and the test would save a harmless "abc".
  TContextMenuItem* Item = AddEntry(Menu, u"abc\0def"s, u"Caption", u"cmd.exe");
  EXPECT_EQ(Item->Name(), u"abc\0def"s);  // the name check itself lets it pass
  int Fired = 0;
  Menu.SetOnCreateEntry([&](TObject*) { ++Fired; });
  EXPECT_EQ(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }),
            WideString(u"Fehler beim Setzen der Daten f\u00fcr ''"));
  EXPECT_EQ(Fired, 0);
  // A registry call that takes a terminated string would stop at the NUL and create "abc". The
  // save has to fail before that, or it could overwrite another entry of that shorter name.
  EXPECT_FALSE(HasKey(EntryKey(u"abc")));
  EXPECT_EQ(SubKeys(Shell()), TStringList{});
}

// --- events

TEST_F(Persistence, EventsFireOncePerEntryWithTheComponentAsSender) {
  TContextMenu Writer(nullptr);
  Writer.SetExt(ShortString(Ext));
  std::vector<TObject*> EntrySenders;
  std::vector<int> EntryKeysSeen;
  Writer.SetOnCreateEntry([&](TObject* Sender) {
    EntrySenders.push_back(Sender);
    // Fired after the entry's keys are written.
    EntryKeysSeen.push_back(static_cast<int>(SubKeys(Shell()).size()));
  });
  int ItemsFiredOnSave = 0;
  // Set before the entries are added, so the count of 0 covers both adding entries by hand and
  // saving them. This event belongs to the load, as the other one belongs to the save.
  Writer.SetOnCreateItem([&](TObject*) { ++ItemsFiredOnSave; });
  AddEntry(Writer, u"a1", u"A", u"a.exe");
  AddEntry(Writer, u"b2", u"B", u"b.exe");
  AddEntry(Writer, u"c3", u"C", u"c.exe");
  Writer.SaveToRegistry();
  EXPECT_EQ(EntrySenders, (std::vector<TObject*>(3, &Writer)));
  // The numbers 1, 2, 3 show that each event follows its own entry. Events sent together after the
  // loop would have seen 3, 3, 3.
  EXPECT_EQ(EntryKeysSeen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ItemsFiredOnSave, 0);

  TContextMenu Reader(nullptr);
  Reader.SetExt(ShortString(Ext));
  std::vector<TObject*> ItemSenders;
  std::vector<int> CountsSeen;
  Reader.SetOnCreateItem([&](TObject* Sender) {
    ItemSenders.push_back(Sender);
    CountsSeen.push_back(Reader.Items().Count());
  });
  int EntriesFiredOnLoad = 0;
  Reader.SetOnCreateEntry([&](TObject*) { ++EntriesFiredOnLoad; });
  Reader.LoadFromRegistry();
  EXPECT_EQ(ItemSenders, (std::vector<TObject*>(3, &Reader)));
  // Each entry is already in the list when its event fires, so a handler can reach it as the last
  // item.
  EXPECT_EQ(CountsSeen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(EntriesFiredOnLoad, 0);
}

TEST_F(Persistence, AnEntryAddedDuringASaveWaitsForTheNextSave) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  AddEntry(Menu, u"a1", u"A", u"a.exe");
  AddEntry(Menu, u"b2", u"B", u"b.exe");
  int Fired = 0;
  Menu.SetOnCreateEntry([&](TObject*) {
    // Bounded, so that a loop that rereads the count ends and fails instead of hanging.
    if (++Fired <= 2) {
      AddEntry(Menu, u"late" + quorvane::test::W(std::to_string(Fired)), u"Late", u"late.exe");
    }
  });
  Menu.SaveToRegistry();
  // The save works through the number of entries it had at the start. a1 adds late1 and b2 adds
  // late2, which makes four in the list, but just two were written and reported.
  EXPECT_EQ(Fired, 2);
  EXPECT_EQ(Menu.Items().Count(), 4);
  EXPECT_EQ(SubKeys(Shell()), (TStringList{u"a1", u"b2"}));

  // An empty function removes the handler, so the second save writes the four entries without
  // reporting them.
  Menu.SetOnCreateEntry({});
  Menu.SaveToRegistry();
  EXPECT_EQ(SubKeys(Shell()), (TStringList{u"a1", u"b2", u"late1", u"late2"}));
}

}  // namespace
