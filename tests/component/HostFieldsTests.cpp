// What a save takes from the host: the options only where a host set them (an entry made anew
// under a loaded name keeps the stored ones), and the caption and command as wide text exactly
// when the host gave them so.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"

namespace {

using quorvane::test::GetString;
using quorvane::test::Plant;
using quorvane::test::PlantedEntry;
using quorvane::test::PutRaw;
using quorvane::test::PutString;
using quorvane::test::Snapshot;
using quorvane::test::TempFiles;
using quorvane::test::Utf16;

// A component whose derived code writes an entry itself, outside a save.
class TDerivedMenu : public TContextMenu {
 public:
  using TContextMenu::CreateRegistryEntry;
  using TContextMenu::TContextMenu;
};

class HostFields : public ::testing::Test {
 protected:
  [[nodiscard]] WideString EntryKey(const WideString& Name) const {
    return ExtKey + ContextRegPathShell + u"\\" + Name;
  }
  // Three verbs with every value a described save writes, and each option in another form.
  void PlantWithOptions() const {
    PutString(ExtKey, u"", u"");
    const WideString Icon = Files.ExistingFile();
    Plant(ExtKey, {u"build", u"Build", Icon, u"bldtool all", true});
    Plant(ExtKey, {u"edit", u"Edit", u"", u"editor \"%1\"", true});
    Plant(ExtKey, {u"view", u"View", u"", u"viewer", true});
    PutString(EntryKey(u"build"), u"Extended", u"");
    PutRaw(EntryKey(u"build"), u"Position", kRegDword, std::string("\x01\x00\x00\x00", 4));
    PutRaw(EntryKey(u"edit"), u"LegacyDisable", kRegDword, std::string("\x00\x00\x00\x00", 4));
    PutString(EntryKey(u"edit"), u"Position", u"top");
    PutString(EntryKey(u"view"), u"Position", u"Bottom");
  }
  void Load(TContextMenu& Menu) const {
    Menu.SetExt(ShortString(Ext));
    Menu.LoadFromRegistry();
  }
  // What the example window's Apply does: the entries made anew from its rows.
  static void RebuildAsTheWindowDoes(TContextMenu& Menu) {
    struct Row {
      WideString Name, Caption, Command, Icon;
    };
    std::vector<Row> Rows;
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      const TContextMenuItem& Item = *Menu.Items()[I];
      Rows.push_back({Item.Name(), Item.Caption().ToWide(), Item.Command().ToWide(), Item.Icon()});
    }
    Menu.Items().Clear();
    for (const Row& R : Rows) {
      TContextMenuItem* Item = Menu.Items().Add();
      Item->SetName(R.Name);
      Item->SetCaption(ShortString(R.Caption));
      Item->SetCommand(AnsiString(R.Command));
      Item->SetIcon(R.Icon);
    }
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"hf");
  WideString ExtKey = ExtStrToRegKey(Ext);
  TempFiles Files;
};

TEST_F(HostFields, EntriesMadeAnewUnderLoadedNamesKeepEveryStoredOption) {
  PlantWithOptions();
  const auto Before = Snapshot(ExtKey);
  TContextMenu Menu(nullptr);
  Load(Menu);
  ASSERT_EQ(Menu.Items().Count(), 3);
  RebuildAsTheWindowDoes(Menu);
  Menu.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);

  // The same from a component that never loaded: it knows of no option to turn off.
  TContextMenu Fresh(nullptr);
  Fresh.SetExt(ShortString(Ext));
  Fresh.Items().Add()->SetName(u"edit");
  Fresh.Items()[0]->SetCaption(ShortString(u"Edit"));
  Fresh.Items()[0]->SetCommand(AnsiString(u"editor \"%1\""));
  Fresh.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);
}

TEST_F(HostFields, AnOptionTheHostSetsOnARebuiltEntryIsWritten) {
  PlantWithOptions();
  TContextMenu Menu(nullptr);
  Load(Menu);
  RebuildAsTheWindowDoes(Menu);
  Menu.Items()[0]->SetExtended(false);                      // build
  Menu.Items()[2]->SetPosition(TContextMenuPosition::Top);  // view
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"build"), u"Extended"), std::nullopt);
  EXPECT_EQ(GetString(EntryKey(u"view"), u"Position"), WideString(u"Top"));
  EXPECT_EQ(GetString(EntryKey(u"edit"), u"Position"), WideString(u"top"));
  TContextMenu Again(nullptr);
  Load(Again);
  ASSERT_EQ(Again.Items().Count(), 3);
  EXPECT_FALSE(Again.Items()[0]->Extended());
  EXPECT_TRUE(Again.Items()[1]->Disabled()) << "edit's LegacyDisable stays";
}

TEST_F(HostFields, ADerivedComponentWritingAnEntryOutsideASaveLeavesItsOptions) {
  PlantWithOptions();
  const auto Before = Snapshot(ExtKey);
  TDerivedMenu Menu(nullptr);
  Load(Menu);
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    Reg.SetAccess(KEY_WRITE);
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      const TContextMenuItem& Item = *Menu.Items()[I];
      Menu.CreateRegistryEntry(Reg, Item.Name(), Item.Caption(), Item.Command(), Item.Icon());
    }
  }
  EXPECT_EQ(Snapshot(ExtKey), Before);
}

// "Open" in Cyrillic and "edit" in CJK, beyond the narrow code page.
constexpr char16_t kWideCaption[] = u"\u041E\u0442\u043A\u0440\u044B\u0442\u044C \u7DE8\u96C6";
// A character beyond the basic plane (U+1F4C4), a surrogate pair.
constexpr char16_t kWideCommand[] = u"viewer \U0001F4C4 \"%1\"";

TEST_F(HostFields, WideTextTheHostSetsIsStoredExactlyAndLoadsInBothForms) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetWideCaption(kWideCaption);
  Item->SetWideCommand(kWideCommand);
  // The described forms keep the narrow conversion.
  EXPECT_EQ(Item->Caption().Bytes(), "??????? ??");
  EXPECT_EQ(Item->Command(), AnsiString(kWideCommand));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(kWideCaption));
  EXPECT_EQ(GetString(EntryKey(u"open") + ContextRegPathCommand, u""), WideString(kWideCommand));

  TContextMenu Loaded(nullptr);
  Load(Loaded);
  ASSERT_EQ(Loaded.Items().Count(), 1);
  const TContextMenuItem& Read = *Loaded.Items()[0];
  EXPECT_EQ(Read.WideCaption(), kWideCaption);
  EXPECT_EQ(Read.WideCommand(), kWideCommand);
  EXPECT_EQ(Read.Caption().Bytes(), "??????? ??");
  EXPECT_EQ(Read.Command(), AnsiString(kWideCommand));

  // Unedited, and rebuilt from the narrow forms as the window does: the stored text stays.
  const auto Stored = Snapshot(ExtKey);
  Loaded.SaveToRegistry();
  RebuildAsTheWindowDoes(Loaded);
  Loaded.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Stored);
}

TEST_F(HostFields, TheNarrowFormAHostSetsIsWhatIsSaved) {
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetWideCaption(kWideCaption);
  Item->SetCaption(ShortString(kWideCaption));  // the narrow one last: it decides
  EXPECT_EQ(Item->WideCaption(), u"??????? ??");
  Item->SetCommand(AnsiString(u"viewer"));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(u"??????? ??"));
  EXPECT_EQ(GetString(EntryKey(u"open") + ContextRegPathCommand, u""), WideString(u"viewer"));
}

TEST_F(HostFields, AWideCaptionIsNotCutWhereTheShortOneIs) {
  const WideString Long(300, u'\u00e9');
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetWideCaption(Long);
  EXPECT_EQ(Item->Caption().Length(), 255u);
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), Long);
  // Over a stored text that reads as the entry in the code page, the exact one is written.
  PutString(EntryKey(u"open"), u"", u"??????? ??");
  Item->SetWideCaption(kWideCaption);
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(EntryKey(u"open"), u""), WideString(kWideCaption));
}

}  // namespace
