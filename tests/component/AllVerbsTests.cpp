// The load that reads every verb as Explorer shows it (submenus, COM verbs, MUIVerb, the
// conditions, a missing icon marked), and the save after it, which writes only what the host
// changed. On a realistic set of verbs for all files in the user's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/RegistrySnapshot.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/VerbFixture.h"

namespace {

using quorvane::test::kAllFilesUserKey;
using quorvane::test::kAppliesTo;
using quorvane::test::PlantAllFilesVerbs;
using quorvane::test::RegistrySnapshot;
using quorvane::test::TempFiles;
using Kind = TContextMenuVerbKind;

std::string U8(const WideString& S) { return WideToUtf8(S); }

class AllVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the fixture fills the all-files key every program shares: on the store only";
#endif
    PlantAllFilesVerbs(Files.ExistingFile(), Files.MissingFile());
    Menu.SetScope(TContextMenuScope::User);
    Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  }
  // Both hives whole: the store is the test's own.
  [[nodiscard]] static std::vector<std::string> Everything() {
    std::vector<std::string> Lines = RegistrySnapshot(u"", HKEY_CURRENT_USER);
    for (auto& Line : RegistrySnapshot(u"", HKEY_LOCAL_MACHINE)) Lines.push_back(Line);
    return Lines;
  }
  [[nodiscard]] TContextMenuItem& Verb(const WideString& Name) {
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      if (Menu.Items()[I]->Name() == Name) return *Menu.Items()[I];
    }
    throw std::logic_error("no verb " + U8(Name));
  }

  TestRegistry Store;
  TempFiles Files;
  TContextMenu Menu{nullptr};
};

struct Shown {
  const char* Name;
  Kind VerbKind;
  const char* ShownCaption;
  bool IconFound;
  std::vector<std::string> SubVerbs;  // "name=shown caption/kind number"
};

std::vector<std::string> SubVerbLines(const TContextMenuItem& Item) {
  std::vector<std::string> Lines;
  for (const TContextMenuVerb& Sub : Item.SubVerbs()) {
    Lines.push_back(U8(Sub.Name()) + "=" + U8(Sub.ShownCaption()) + "/" +
                    std::to_string(static_cast<int>(Sub.Kind())));
  }
  return Lines;
}

TEST_F(AllVerbs, TheLoadShowsEveryVerbWithItsKindCaptionAndSubVerbs) {
  // Off Windows an indirect MUIVerb never resolves: QvTools shows its default value.
  ASSERT_EQ(LoadIndirectString(quorvane::test::kIndirectMuiVerb), std::nullopt);
  int Created = 0;
  Menu.SetOnCreateItem([&Created](TObject*) { ++Created; });
  Menu.SetExt(ShortString(u"*"));
  Menu.LoadFromRegistry();
  const std::vector<Shown> Expected = {
      {"QvArchive", Kind::Submenu, "Archive", true, {"pack=Pack here/0", "unpack=Unpack/0"}},
      {"QvEdit", Kind::Command, "Edit as text", true, {}},
      {"QvOpenHere", Kind::Command, "Open here", true, {}},
      {"QvPreview", Kind::Command, "Preview", false, {}},
      {"QvShare", Kind::Handler, "Share", true, {}},
      {"QvTools", Kind::Submenu, "Tools", true, {"hash=Hash/0", "sign=Sign/2"}},
  };
  ASSERT_EQ(Menu.Items().Count(), static_cast<int>(Expected.size()));
  EXPECT_EQ(Created, 6);
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    const Shown& E = Expected[I];
    SCOPED_TRACE(E.Name);
    const TContextMenuItem& Item = *Menu.Items()[static_cast<int>(I)];
    EXPECT_EQ(U8(Item.Name()), E.Name);
    EXPECT_EQ(Item.Kind(), E.VerbKind);
    EXPECT_EQ(U8(Item.ShownCaption()), E.ShownCaption);
    EXPECT_EQ(Item.IconFound(), E.IconFound);
    EXPECT_EQ(SubVerbLines(Item), E.SubVerbs);
    EXPECT_EQ(Item.Origin(), TContextMenuOrigin::User);
  }

  const TContextMenuItem& Archive = Verb(u"QvArchive");
  EXPECT_TRUE(Archive.Caption().IsEmpty());
  EXPECT_EQ(U8(Archive.SubVerbs()[0].WideCommand()), "packer a \"%1\"");
  EXPECT_EQ(Archive.SubVerbs()[1].Caption(), ShortString());

  const TContextMenuItem& Edit = Verb(u"QvEdit");
  EXPECT_EQ(U8(Edit.Caption().ToWide()), "edit");
  EXPECT_EQ(Edit.Icon(), Files.ExistingFile());
  EXPECT_EQ(U8(Edit.WideCommand()), "%SystemRoot%\\notepad.exe \"%1\"");
  EXPECT_TRUE(Edit.Disabled());
  EXPECT_TRUE(Edit.HasLUAShield());
  EXPECT_TRUE(Edit.SeparatorBefore());
  EXPECT_FALSE(Edit.SeparatorAfter());
  EXPECT_TRUE(Edit.ProgrammaticAccessOnly()) << "a DWORD counts by its presence";
  EXPECT_FALSE(Edit.NeverDefault());
  EXPECT_EQ(Edit.AppliesTo(), std::nullopt);
  EXPECT_EQ(Edit.CommandFlags(), std::nullopt);

  const TContextMenuItem& Open = Verb(u"QvOpenHere");
  EXPECT_EQ(Open.AppliesTo(), std::optional<WideString>(kAppliesTo));
  EXPECT_EQ(Open.MultiSelectModel(), std::optional<WideString>(u"Single"));
  EXPECT_EQ(Open.CommandFlags(), std::optional<std::uint32_t>(0x40));
  EXPECT_TRUE(Open.SeparatorAfter()) << "from CommandFlags";
  EXPECT_FALSE(Open.SeparatorBefore());
  EXPECT_FALSE(Open.HasLUAShield());

  const TContextMenuItem& Preview = Verb(u"QvPreview");
  EXPECT_EQ(Preview.Icon(), Files.MissingFile() + u",0") << "kept as stored";
  EXPECT_TRUE(Preview.Extended());
  EXPECT_EQ(Preview.Position(), TContextMenuPosition::Bottom);

  const TContextMenuItem& Share = Verb(u"QvShare");
  EXPECT_TRUE(Share.NeverDefault());
  EXPECT_TRUE(Share.WideCommand().empty());

  const TContextMenuItem& Tools = Verb(u"QvTools");
  EXPECT_EQ(U8(Tools.WideCaption()), "Tools");
  EXPECT_EQ(Tools.SubCommands(), std::nullopt);

  // An icon the host sets is checked, and found.
  Verb(u"QvPreview").SetIcon(Files.ExistingFile());
  EXPECT_TRUE(Verb(u"QvPreview").IconFound());
}

// The key a submenu's ExtendedSubCommandsKey value names is looked up in the component's own
// scope first: Wine's classes root does not merge the user's classes in.
TEST_F(AllVerbs, ASharedSubmenuKeyIsFoundInTheScopeFirst) {
  const WideString Shared = WideString(u"Software\\Classes\\") + quorvane::test::kSharedMenuKey;
  quorvane::test::PutStringIn(HKEY_LOCAL_MACHINE, Shared + u"\\shell\\machine", u"", u"M");
  Menu.SetExt(ShortString(u"*"));
  const auto SubVerbsOfTools = [this](TContextMenuScope Scope) {
    Menu.SetScope(Scope);
    Menu.LoadFromRegistry();
    return SubVerbLines(Verb(u"QvTools"));
  };
  EXPECT_EQ(SubVerbsOfTools(TContextMenuScope::User),
            (std::vector<std::string>{"hash=Hash/0", "sign=Sign/2"}));
  // The machine's classes have no QvTools of their own: the verb is the user's, seen through
  // the classes root, and the machine's scope finds its own shared key.
  quorvane::test::PlantIn(HKEY_LOCAL_MACHINE, u"Software\\Classes\\*",
                          {u"QvTools", u"Tools", std::nullopt, std::nullopt, false});
  quorvane::test::PutStringIn(HKEY_LOCAL_MACHINE, u"Software\\Classes\\*\\shell\\QvTools",
                              u"ExtendedSubCommandsKey", quorvane::test::kSharedMenuKey);
  EXPECT_EQ(SubVerbsOfTools(TContextMenuScope::Machine), (std::vector<std::string>{"machine=M/0"}));
  EXPECT_EQ(SubVerbsOfTools(TContextMenuScope::Classes),
            (std::vector<std::string>{"hash=Hash/0", "machine=M/0", "sign=Sign/2"}))
      << "the merged view shows both parts' verbs";
}

// Verbs of the system's command store are not looked up; the value stays readable.
TEST_F(AllVerbs, ASubmenuOfCommandStoreVerbsKeepsItsSubCommands) {
  const WideString Key = WideString(kAllFilesUserKey) + u"\\shell\\QvStore";
  quorvane::test::PutStringIn(HKEY_CURRENT_USER, Key, u"SubCommands",
                              u"Windows.copy;Windows.delete");
  Menu.SetExt(ShortString(u"*"));
  Menu.LoadFromRegistry();
  const TContextMenuItem& Cascade = Verb(u"QvStore");
  EXPECT_EQ(Cascade.Kind(), Kind::Submenu);
  EXPECT_EQ(Cascade.SubCommands(), std::optional<WideString>(u"Windows.copy;Windows.delete"));
  EXPECT_TRUE(Cascade.SubVerbs().empty());
  EXPECT_EQ(U8(Cascade.ShownCaption()), "QvStore") << "no MUIVerb, no default value: the name";
}

TEST_F(AllVerbs, TheDescribedLoadStaysAsItWas) {
  Menu.SetLoadMode(TContextMenuLoadMode::Described);
  Menu.SetExt(ShortString(u"*"));
  // The verbs with a command key, in order, until the missing icon ends the load.
  EXPECT_THROW(Menu.LoadFromRegistry(), EFileNotFoundException);
  std::vector<std::string> Names;
  for (int I = 0; I < Menu.Items().Count(); ++I) Names.push_back(U8(Menu.Items()[I]->Name()));
  EXPECT_EQ(Names, (std::vector<std::string>{"QvEdit", "QvOpenHere", "QvPreview"}));
  EXPECT_EQ(Menu.Items()[0]->Kind(), Kind::Command);
  EXPECT_TRUE(Menu.Items()[0]->SubVerbs().empty());
}

TEST_F(AllVerbs, AnUneditedSaveWritesNothingAtAll) {
  const auto Before = Everything();
  int Notices = 0;
  const auto Previous = SetShellNotifyObserver([&Notices] { ++Notices; });
  Menu.SetExt(ShortString(u"*"));
  // Also through the classes root, where a described save writes the alias "*" lacks.
  for (const TContextMenuScope Scope : {TContextMenuScope::User, TContextMenuScope::Classes}) {
    Menu.SetScope(Scope);
    Menu.LoadFromRegistry();
    ASSERT_EQ(Menu.Items().Count(), 6);
    Menu.SaveToRegistry();
  }
  SetShellNotifyObserver(Previous);
  EXPECT_EQ(Everything(), Before);
  EXPECT_EQ(Notices, 0) << "the shell is told only of a save that wrote";
}

// The lines of After that Before lacks, and the other way round.
std::vector<std::string> Minus(const std::vector<std::string>& A,
                               const std::vector<std::string>& B) {
  std::vector<std::string> Out;
  for (const auto& Line : A) {
    if (std::find(B.begin(), B.end(), Line) == B.end()) Out.push_back(Line);
  }
  return Out;
}

struct Edit {
  const char* Label;
  const char16_t* Verb;
  void (*Apply)(TContextMenuItem&, const TempFiles&);
  const char* ValueLine;  // the start of the one line that changes: "\\key | value |"
  bool Replaces;          // the value was there before
};

void PrintTo(const Edit& E, std::ostream* Os) { *Os << E.Label; }

class OneField : public AllVerbs, public ::testing::WithParamInterface<Edit> {};

TEST_P(OneField, SettingOneFieldWritesExactlyThatValue) {
  const Edit& E = GetParam();
  const auto Before = Everything();
  Menu.SetExt(ShortString(u"*"));
  Menu.LoadFromRegistry();
  E.Apply(Verb(E.Verb), Files);
  Menu.SaveToRegistry();
  const auto After = Everything();
  const auto Added = Minus(After, Before);
  const auto Removed = Minus(Before, After);
  ASSERT_EQ(Added.size(), 1u) << ::testing::PrintToString(Added);
  EXPECT_EQ(Added[0].rfind(E.ValueLine, 0), 0u) << Added[0];
  ASSERT_EQ(Removed.size(), E.Replaces ? 1u : 0u) << ::testing::PrintToString(Removed);
  if (E.Replaces) {
    EXPECT_EQ(Removed[0].rfind(E.ValueLine, 0), 0u) << Removed[0];
  }
}

const Edit kEdits[] = {
    {"TheCaptionOfASubmenu", u"QvArchive",
     [](TContextMenuItem& I, const TempFiles&) { I.SetCaption(ShortString(u"Packing")); },
     "\\Software\\Classes\\*\\shell\\QvArchive |  |", false},
    {"TheIconOfASubmenuByValue", u"QvTools",
     [](TContextMenuItem& I, const TempFiles& F) { I.SetIcon(F.ExistingFile()); },
     "\\Software\\Classes\\*\\shell\\QvTools | icon |", false},
    {"AnOptionOfACOMVerb", u"QvShare",
     [](TContextMenuItem& I, const TempFiles&) { I.SetExtended(true); },
     "\\Software\\Classes\\*\\shell\\QvShare | Extended |", false},
    {"TheWideCaptionOfAVerbWithAMissingIcon", u"QvPreview",
     [](TContextMenuItem& I, const TempFiles&) { I.SetWideCaption(u"\u9810\u89BD"); },
     "\\Software\\Classes\\*\\shell\\QvPreview |  |", true},
    {"TheCommandOfACommand", u"QvOpenHere",
     [](TContextMenuItem& I, const TempFiles&) { I.SetCommand(AnsiString(u"viewer2 \"%1\"")); },
     "\\Software\\Classes\\*\\shell\\QvOpenHere\\command |  |", true},
};

INSTANTIATE_TEST_SUITE_P(AllVerbs, OneField, ::testing::ValuesIn(kEdits),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(AllVerbs, ARemovedVerbStaysAndANewOneIsWrittenWhole) {
  const auto Before = Everything();
  Menu.SetExt(ShortString(u"*"));
  Menu.LoadFromRegistry();
  delete &Verb(u"QvTools");
  TContextMenuItem* Added = Menu.Items().Add();
  Added->SetName(u"QvNew");
  Added->SetCaption(ShortString(u"New"));
  Added->SetCommand(AnsiString(u"new.exe"));
  Menu.SaveToRegistry();
  const auto After = Everything();
  EXPECT_TRUE(Minus(Before, After).empty());
  // As Everything() names it, from the root.
  WideString New(u"\\");
  New.append(kAllFilesUserKey).append(u"\\shell\\QvNew");
  EXPECT_EQ(Minus(After, Before), RegistrySnapshot(New, HKEY_CURRENT_USER));
  EXPECT_EQ(RegistrySnapshot(New, HKEY_CURRENT_USER).size(), 3u) << "caption, icon, command";
}

}  // namespace
