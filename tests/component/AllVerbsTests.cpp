// The load that reads every verb as Explorer shows it (submenus, COM verbs, MUIVerb, the
// conditions, a missing icon marked), and the save after it, which writes only what the host
// changed. On a realistic set of verbs for all files in the user's classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/RegistrySnapshot.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/VerbFixture.h"

namespace {

using quorvane::test::kAllFilesUserKey;
using quorvane::test::kAppliesTo;
using quorvane::test::kSharedMenuKey;
using quorvane::test::RegistrySnapshot;
using quorvane::test::TAllFilesVerbs;
using quorvane::test::TempFiles;
using Kind = TContextMenuVerbKind;

std::string U8(const WideString& S) { return WideToUtf8(S); }

// The fixture's verbs; on Windows other programs' verbs for all files show beside them.
bool Ours(const WideString& Name) { return Name.rfind(u"Qv", 0) == 0; }

// A part of the classes, as the snapshots' lines name it.
struct Part {
  const char* Tag;
  TRootKey Root;
};
constexpr Part kParts[] = {{"HKCU", HKEY_CURRENT_USER}, {"HKLM", HKEY_LOCAL_MACHINE}};

// RegistrySnapshot's lines, each led by its part so that the user's and the machine's copy of
// a key differ. With AOwnOnly just the values of AKey itself, none below it; with AValue too
// just that one.
void Tagged(const Part& APart, const WideString& AKey, std::vector<std::string>& Lines,
            bool AOwnOnly = false, const std::optional<WideString>& AValue = std::nullopt) {
  std::string Own = U8(AKey) + " | ";
  if (AValue) Own += U8(*AValue) + " | ";
  for (const auto& Line : RegistrySnapshot(AKey, APart.Root)) {
    if (AOwnOnly && Line.rfind(Own, 0) != 0) continue;
    Lines.push_back(std::string(APart.Tag) + (Line.front() == '\\' ? "" : "\\") + Line);
  }
}

class AllVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
    Planted.Plant(Files.ExistingFile(), Files.MissingFile());
    Menu.SetScope(TContextMenuScope::User);
    Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  }
  // What a save could reach, led by the part. On the store, the test's own, both hives whole.
  // In a registry other programs share, which they may change meanwhile, the fixture's keys in
  // both parts (its verbs and the shared submenu key), and where a write meant for a verb would
  // land when its path lost the verb's name: the values of * itself and the default value of
  // its shell key.
  [[nodiscard]] static std::vector<std::string> Everything() {
    std::vector<std::string> Lines;
    for (const Part& P : kParts) {
#ifdef _WIN32
      const WideString Shell = WideString(kAllFilesUserKey) + u"\\shell";
      Tagged(P, kAllFilesUserKey, Lines, true);
      // Not the default value of * itself: other tests of the suite, run beside these, save an
      // alias for all files there and put it back. The store's run checks it with the rest.
      const std::string StarDefault =
          std::string(P.Tag) + "\\" + U8(kAllFilesUserKey) + " |  | ";
      std::erase_if(Lines, [&StarDefault](const std::string& Line) {
        return Line.rfind(StarDefault, 0) == 0;
      });
      Tagged(P, Shell, Lines, true, u"");
      for (const char16_t* Name : quorvane::test::kFixtureVerbs) {
        Tagged(P, Shell + u"\\" + Name, Lines);
      }
      Tagged(P, WideString(u"Software\\Classes\\") + kSharedMenuKey, Lines);
#else
      Tagged(P, u"", Lines);
#endif
    }
    return Lines;
  }
  // The loaded verbs that are the fixture's, in the load's order.
  [[nodiscard]] std::vector<TContextMenuItem*> OurItems() {
    std::vector<TContextMenuItem*> Items;
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      if (Ours(Menu.Items()[I]->Name())) Items.push_back(Menu.Items()[I]);
    }
    return Items;
  }
  [[nodiscard]] TContextMenuItem& Verb(const WideString& Name) {
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      if (Menu.Items()[I]->Name() == Name) return *Menu.Items()[I];
    }
    throw std::logic_error("no verb " + U8(Name));
  }

  TestRegistry Store;
  TempFiles Files;
  TAllFilesVerbs Planted;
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
  // QvTools shows its indirect MUIVerb where that resolves (on Windows when the library holds
  // the string), else its default value; off Windows it never resolves.
  const std::optional<WideString> Indirect = LoadIndirectString(quorvane::test::kIndirectMuiVerb);
#ifndef _WIN32
  ASSERT_EQ(Indirect, std::nullopt);
#endif
  const std::string ToolsShown = Indirect ? U8(*Indirect) : "Tools";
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
      {"QvTools", Kind::Submenu, ToolsShown.c_str(), true, {"hash=Hash/0", "sign=Sign/2"}},
  };
  const std::vector<TContextMenuItem*> Items = OurItems();
  ASSERT_EQ(Items.size(), Expected.size());
  EXPECT_EQ(Created, Menu.Items().Count()) << "one event for each verb, others' too";
  for (std::size_t I = 0; I < Expected.size(); ++I) {
    const Shown& E = Expected[I];
    SCOPED_TRACE(E.Name);
    const TContextMenuItem& Item = *Items[I];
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

// An entry the host adds beside the loaded verbs has read nothing: a plain command, while the
// loaded verbs keep what the load read.
TEST_F(AllVerbs, AnEntryAddedBesideTheLoadedVerbsReadsAsAPlainCommand) {
  Menu.LoadFromRegistry();
  TContextMenuItem* Added = Menu.Items().Add();
  Added->SetName(u"QvAdded");
  Added->SetCommand(AnsiString(u"tool.exe"));
  EXPECT_EQ(Added->Kind(), Kind::Command);
  EXPECT_TRUE(Added->ShownCaption().empty());
  EXPECT_TRUE(Added->IconFound());
  EXPECT_FALSE(Added->HasCommand());
  EXPECT_FALSE(Added->CommandExpands());
  EXPECT_EQ(Added->AppliesTo(), std::nullopt);
  EXPECT_EQ(Added->MultiSelectModel(), std::nullopt);
  EXPECT_EQ(Added->CommandFlags(), std::nullopt);
  EXPECT_FALSE(Added->SeparatorAfter());
  EXPECT_TRUE(Added->SubVerbs().empty());

  const TContextMenuItem& Open = Verb(u"QvOpenHere");
  EXPECT_EQ(U8(Open.ShownCaption()), "Open here");
  EXPECT_TRUE(Open.HasCommand());
  EXPECT_EQ(Open.CommandFlags(), std::optional<std::uint32_t>(0x40));
  EXPECT_TRUE(Open.SeparatorAfter());
  EXPECT_EQ(Open.MultiSelectModel(), std::optional<WideString>(u"Single"));
}

// Where the library an indirect MUIVerb names is missing the text resolves on no platform, and
// the verb shows its default value, not the reference.
TEST_F(AllVerbs, AnIndirectMuiVerbFromAMissingLibraryShowsTheDefaultValue) {
  // Appended, not u"@" + ...: GCC 12 warns wrongly about the temporary's copy.
  WideString Source(1, u'@');
  Source.append(Files.Dir()).append(u"\\missing.dll,-8506");
  ASSERT_EQ(LoadIndirectString(Source), std::nullopt);
  quorvane::test::PutStringIn(HKEY_CURRENT_USER, WideString(kAllFilesUserKey) + u"\\shell\\QvTools",
                              u"MUIVerb", Source);
  Menu.SetExt(ShortString(u"*"));
  Menu.LoadFromRegistry();
  EXPECT_EQ(U8(Verb(u"QvTools").ShownCaption()), "Tools");
  EXPECT_EQ(U8(Verb(u"QvTools").WideCaption()), "Tools");
}

// The key a submenu's ExtendedSubCommandsKey value names is looked up in the component's own
// scope first: Wine's classes root does not merge the user's classes in.
TEST_F(AllVerbs, ASharedSubmenuKeyIsFoundInTheScopeFirst) {
  // The fixture's sub-verbs are in the user's part alone.
  const bool Merges = quorvane::test::HasKey(WideString(kSharedMenuKey) + u"\\shell\\hash");
#ifndef _WIN32
  ASSERT_TRUE(Merges) << "the store merges the classes root as Windows does";
#endif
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
  // The classes root shows both parts' verbs where it merges them, else the machine's.
  const std::vector<std::string> InClassesRoot =
      Merges ? std::vector<std::string>{"hash=Hash/0", "machine=M/0", "sign=Sign/2"}
             : std::vector<std::string>{"machine=M/0"};
  EXPECT_EQ(SubVerbsOfTools(TContextMenuScope::Classes), InClassesRoot);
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

// Values of a type Explorer does not read as text read as missing, and the types that tell
// how a text is read are kept: a caption, an icon or a command of another type must not end
// the load of every other verb, nor be written over by a save that did not touch them.
TEST_F(AllVerbs, AValueOfAnotherTypeReadsAsMissingAndExpandableTextsSaySo) {
  const WideString Shell = WideString(kAllFilesUserKey) + u"\\shell\\";
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(Shell + u"QvTyped", true));
    Reg.WriteInteger(u"", 7);
    const std::uint8_t Bytes[] = {1, 2, 3};
    Reg.WriteBinaryData(u"icon", Bytes, sizeof Bytes);
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey(Shell + u"QvTyped\\command", true));
    Reg.WriteInteger(u"", 9);
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey(Shell + u"QvStore", true));
    Reg.WriteExpandString(u"icon", u"%QV_ICONS%\\store.png");
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey(Shell + u"QvStore\\command", true));
    Reg.WriteExpandString(u"", u"%QV_TOOLS%\\store %1");
    Reg.CloseKey();
    ASSERT_TRUE(Reg.OpenKey(Shell + u"QvNew\\command", true));
    Reg.WriteString(u"", u"");
  }
  Menu.SetExt(ShortString(u"*"));
  ASSERT_NO_THROW(Menu.LoadFromRegistry());
  struct Row {
    const char16_t* Name;
    const char* Shown;
    const char* Icon;
    bool IconExpands;
    bool HasCommand;
    const char* Command;
    bool CommandExpands;
  } const Rows[] = {
      {u"QvTyped", "QvTyped", "", false, false, "", false},
      {u"QvStore", "QvStore", "%QV_ICONS%\\store.png", true, true, "%QV_TOOLS%\\store %1", true},
      {u"QvNew", "QvNew", "", false, true, "", false},
      {u"QvEdit", "Edit as text", nullptr, false, true, "%SystemRoot%\\notepad.exe \"%1\"", true},
      {u"QvShare", "Share", "", false, false, "", false},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(U8(R.Name));
    const TContextMenuItem& Item = Verb(R.Name);
    EXPECT_EQ(U8(Item.ShownCaption()), R.Shown);
    if (R.Icon) {
      EXPECT_EQ(U8(Item.Icon()), R.Icon);
    }
    EXPECT_EQ(Item.IconExpands(), R.IconExpands);
    EXPECT_EQ(Item.HasCommand(), R.HasCommand);
    EXPECT_EQ(U8(Item.WideCommand()), R.Command);
    EXPECT_EQ(Item.CommandExpands(), R.CommandExpands);
  }
  const auto Before = Everything();
  Menu.SaveToRegistry();
  EXPECT_TRUE(Menu.Changes().empty());
  EXPECT_EQ(Everything(), Before);
  // A caption the host sets is written over the value of the other type.
  Verb(u"QvTyped").SetWideCaption(u"Typed");
  Menu.SaveToRegistry();
  ASSERT_EQ(Menu.Changes().size(), 1u);
  EXPECT_EQ(U8(Menu.Changes()[0].Key), "HKEY_CURRENT_USER\\" + U8(Shell) + "QvTyped");
}

TEST_F(AllVerbs, TheDescribedLoadStaysAsItWas) {
  Menu.SetLoadMode(TContextMenuLoadMode::Described);
  Menu.SetExt(ShortString(u"*"));
  // The verbs with a command key, in order, until the missing icon ends the load.
  EXPECT_THROW(Menu.LoadFromRegistry(), EFileNotFoundException);
  std::vector<std::string> Names;
  for (const TContextMenuItem* Item : OurItems()) Names.push_back(U8(Item->Name()));
  EXPECT_EQ(Names, (std::vector<std::string>{"QvEdit", "QvOpenHere", "QvPreview"}));
  EXPECT_EQ(Verb(u"QvEdit").Kind(), Kind::Command);
  EXPECT_TRUE(Verb(u"QvEdit").SubVerbs().empty());
}

TEST_F(AllVerbs, AnUneditedSaveWritesNothingAtAll) {
  // The fixture's verbs the classes root shows by its own enumeration: all where it merges the
  // user's classes in, none under Wine, whose classes root is the machine's part alone.
  std::size_t InClassesRoot = 0;
  for (const WideString& Name : quorvane::test::SubKeys(u"*\\shell")) InClassesRoot += Ours(Name);
#ifndef _WIN32
  ASSERT_EQ(InClassesRoot, 6u) << "the store merges the classes root as Windows does";
#endif
  const auto Before = Everything();
  int Notices = 0;
  const auto Previous = SetShellNotifyObserver([&Notices] { ++Notices; });
  Menu.SetExt(ShortString(u"*"));
  // Also through the classes root, where a described save writes the alias "*" lacks.
  for (const auto& [Scope, Shown] : {std::pair{TContextMenuScope::User, std::size_t{6}},
                                     std::pair{TContextMenuScope::Classes, InClassesRoot}}) {
    Menu.SetScope(Scope);
    Menu.LoadFromRegistry();
    ASSERT_EQ(OurItems().size(), Shown);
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
     "HKCU\\Software\\Classes\\*\\shell\\QvArchive |  |", false},
    {"TheIconOfASubmenuByValue", u"QvTools",
     [](TContextMenuItem& I, const TempFiles& F) { I.SetIcon(F.ExistingFile()); },
     "HKCU\\Software\\Classes\\*\\shell\\QvTools | icon |", false},
    {"AnOptionOfACOMVerb", u"QvShare",
     [](TContextMenuItem& I, const TempFiles&) { I.SetExtended(true); },
     "HKCU\\Software\\Classes\\*\\shell\\QvShare | Extended |", false},
    {"TheWideCaptionOfAVerbWithAMissingIcon", u"QvPreview",
     [](TContextMenuItem& I, const TempFiles&) { I.SetWideCaption(u"\u9810\u89BD"); },
     "HKCU\\Software\\Classes\\*\\shell\\QvPreview |  |", true},
    {"TheCommandOfACommand", u"QvOpenHere",
     [](TContextMenuItem& I, const TempFiles&) { I.SetCommand(AnsiString(u"viewer2 \"%1\"")); },
     "HKCU\\Software\\Classes\\*\\shell\\QvOpenHere\\command |  |", true},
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
  std::vector<std::string> New;
  Tagged(kParts[0], WideString(kAllFilesUserKey) + u"\\shell\\QvNew", New);
  EXPECT_EQ(Minus(After, Before), New);
  EXPECT_EQ(New.size(), 3u) << "caption, icon, command";
}

}  // namespace
