// The shell's own places (folders, their backgrounds, drives, the desktop...) in place of an
// extension: where their verbs live, and load, save, export, import, backups, RemoveVerb and
// the dry run on them. Their keys are shared by every test of the process's registry: under
// Wine these tests run one at a time (RESOURCE_LOCK) and put the user's keys back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::DeleteKeyIn;
using quorvane::test::GetStringIn;
using quorvane::test::PlantIn;
using quorvane::test::PutStringIn;
using quorvane::test::TempFiles;
using quorvane::test::TreeIn;

using O = TContextMenuShellObject;

// Ends in a backslash, so a place's key can be appended as it is: "Drive" gives
// "Software\Classes\Drive".
constexpr char16_t kClasses[] = u"Software\\Classes\\";

std::string U8(const WideString& S) { return WideToUtf8(S); }

// One row per place. Key is relative to the classes key, and BackupStem is the expected start of a
// backup's file name without the dash that follows it.
struct PlaceCase {
  const char* Label;
  TContextMenuShellObject Object;
  const char16_t* Key;
  const char16_t* BackupStem;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PlaceCase& C, std::ostream* Os) { *Os << C.Label; }

const PlaceCase kPlaces[] = {
    {"Directory", O::Directory, u"Directory", u"directory"},
    {"DirectoryBackground", O::DirectoryBackground, u"Directory\\Background",
     u"directory-background"},
    {"Drive", O::Drive, u"Drive", u"drive"},
    {"Folder", O::Folder, u"Folder", u"folder"},
    {"AllFilesystemObjects", O::AllFilesystemObjects, u"AllFilesystemObjects",
     u"all-filesystem-objects"},
    {"DesktopBackground", O::DesktopBackground, u"DesktopBackground", u"desktop-background"},
};

// A place's keys in the user's classes: off Windows in the test's own store; on Windows the
// keys the test made are removed again (Wine's fresh prefix has none of them in the user's part).
class PlaceTest : public ::testing::TestWithParam<PlaceCase> {
 protected:
  // Notes which keys exist before the test writes anything, since TearDown decides from HadKey and
  // HadShell how much to delete. An empty tree counts as an absent key.
  void SetUp() override {
    UserKey = kClasses + WideString(GetParam().Key);
    Shell = UserKey + u"\\shell";
    HadKey = !TreeIn(HKEY_CURRENT_USER, UserKey).empty();
    HadShell = !TreeIn(HKEY_CURRENT_USER, Shell).empty();
    // The unique name keeps the test's verb apart from verbs already stored, so TearDown can
    // delete it alone when the shell key was there before.
    Verb = Store.UniqueName(u"term");
    Menu.SetShellObject(GetParam().Object);
    Menu.SetScope(TContextMenuScope::User);
  }
  // Deletes the topmost key that was missing at SetUp: the whole place, else its shell key, else
  // just the test's verb. A test that writes other subkeys to a place that already exists has to
  // remove them itself.
  void TearDown() override {
    if (!HadKey) {
      DeleteKeyIn(HKEY_CURRENT_USER, UserKey);
    } else if (!HadShell) {
      DeleteKeyIn(HKEY_CURRENT_USER, Shell);
    } else {
      DeleteKeyIn(HKEY_CURRENT_USER, Shell + u"\\" + Verb);
    }
  }
  // Snapshot of the whole place key, compared before and after a call that must not write.
  [[nodiscard]] std::vector<std::string> State() const {
    return TreeIn(HKEY_CURRENT_USER, UserKey);
  }
  // Fills the menu in memory only; nothing reaches the registry until SaveToRegistry.
  void AddVerb() {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(Verb);
    Item->SetCaption(ShortString(u"Open a terminal here"));
    Item->SetCommand(AnsiString(u"terminal.exe --dir \"%V\""));
  }

  // Declared before Menu, so it is constructed first and destroyed last: the store outlives the
  // menu that works on it.
  TestRegistry Store;
  WideString UserKey;
  WideString Shell;
  bool HadKey = false;
  bool HadShell = false;
  WideString Verb;
  TContextMenu Menu{nullptr};
};

TEST_P(PlaceTest, WorksInItsOwnKeyWhereExplorerReads) {
  const PlaceCase& C = GetParam();
  const TExplorerKey Reads = Menu.ExplorerKey();
  EXPECT_EQ(U8(Reads.Key), U8(C.Key));
  // A place reports the plain Extension reason with no ProgId and no user choice, because nothing
  // redirects its verbs to another key.
  EXPECT_EQ(Reads.Reason, TExplorerKeyReason::Extension);
  EXPECT_TRUE(Reads.ProgId.empty());
  EXPECT_TRUE(Reads.UserChoice.empty());
  // Both targets must resolve to the same key, with ExtKey and VerbsKey equal.
  for (const TContextMenuTarget Target :
       {TContextMenuTarget::Extension, TContextMenuTarget::Explorer}) {
    Menu.SetTarget(Target);
    const TContextMenuPlace Where = Menu.Place();
    EXPECT_EQ(Where.RootKey, HKEY_CURRENT_USER);
    EXPECT_EQ(U8(Where.ExtKey), U8(UserKey));
    EXPECT_EQ(U8(Where.VerbsKey), U8(UserKey));
    EXPECT_EQ(Where.ShellObject, C.Object);
  }
}

TEST_P(PlaceTest, SavesLoadsExportsImportsAndRemovesItsVerbs) {
  // Its default value is no alias: neither read nor written.
  PutStringIn(HKEY_CURRENT_USER, UserKey, u"", u"notanalias");
  // An alias set in memory must survive both directions: the save may not put "host" in the
  // default value, and the later load may not replace it with "notanalias".
  Menu.SetAlias(ShortString(u"host"));
  AddVerb();
  Menu.SaveToRegistry();
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, UserKey, u""), WideString(u"notanalias"));
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, Shell + u"\\" + Verb, u""),
            WideString(u"Open a terminal here"));
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, Shell + u"\\" + Verb + u"\\command", u""),
            WideString(u"terminal.exe --dir \"%V\""));

  // Emptied first, so the item found after the load can only come from the registry.
  Menu.Items().Clear();
  Menu.LoadFromRegistry();
  EXPECT_EQ(U8(Menu.Alias().ToWide()), "host");
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(U8(Menu.Items()[0]->Name()), U8(Verb));
  EXPECT_EQ(U8(Menu.Items()[0]->Command().ToWide()), "terminal.exe --dir \"%V\"");

  // The export holds the place's shell key alone, not the key with its other values.
  const std::string Exported = Menu.ExportToBytes();
  std::vector<std::string> Paths;
  for (const TRegFileKey& Key : ParseRegFile(Exported)) Paths.push_back(U8(Key.Path));
  const std::string Root = "HKEY_CURRENT_USER\\" + U8(Shell);
  // The order counts as well: each parent key stands before its subkey. UserKey itself is missing
  // from the list, so its default value is not exported.
  EXPECT_EQ(Paths, (std::vector<std::string>{Root, Root + "\\" + U8(Verb),
                                             Root + "\\" + U8(Verb) + "\\command"}));

  TempFiles Files;
  const std::filesystem::path Folder = std::filesystem::path(Files.Dir()) / "backups";
  std::filesystem::create_directories(Folder);
  // Set before all three RemoveVerb calls below. The single file found at the end therefore shows
  // that neither the dry run nor the removal that found nothing left a backup.
  Menu.SetBackupFolder(Folder.u16string());
  Menu.SetDryRun(true);
  // A dry run returns true like a real removal, but only records the key it would delete; the
  // command is still readable afterwards.
  EXPECT_TRUE(Menu.RemoveVerb(Verb));
  ASSERT_EQ(Menu.Changes().size(), 1u);
  EXPECT_EQ(Menu.Changes()[0].Kind, TRegChange::TKind::DeleteKey);
  EXPECT_EQ(U8(Menu.Changes()[0].Key), Root + "\\" + U8(Verb));
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, Shell + u"\\" + Verb + u"\\command", u"").has_value(),
            true);
  Menu.SetDryRun(false);
  EXPECT_TRUE(Menu.RemoveVerb(Verb));
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, Shell + u"\\" + Verb + u"\\command", u""), std::nullopt);
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, UserKey, u""), WideString(u"notanalias"));
  // The verb is gone by now, so a second removal reports false instead of raising.
  EXPECT_FALSE(Menu.RemoveVerb(Verb));

  // The backup is named after the place and restores the verb.
  std::vector<std::filesystem::path> Backups;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    Backups.push_back(Entry.path());
  }
  ASSERT_EQ(Backups.size(), 1u);
  const std::string Name = Backups[0].filename().string();
  const std::string Stem = U8(GetParam().BackupStem) + "-";
  EXPECT_EQ(Name.substr(0, Stem.size()), Stem) << Name;
  // Only the sample's length matters: 8 + 1 + 6 digits and dash, plus ".reg", is 19. This also
  // tells Directory from its background: "directory-" fits the start of both names, but the
  // lengths are 29 and 40.
  EXPECT_EQ(Name.size(), Stem.size() + std::string("20261221-043000.reg").size()) << Name;
  Menu.ImportFromFile(Backups[0].u16string(), TRegImportMode::Replace);
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(U8(Menu.Items()[0]->Caption().ToWide()), "Open a terminal here");
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, UserKey, u""), WideString(u"notanalias"));
}

TEST_P(PlaceTest, ImportsOnlyTheKeysOfItsShellKey) {
  const std::string Key = "HKEY_CURRENT_USER\\" + U8(UserKey);
  // Another place's shell key, chosen so that it is never the one under test: Directory checks
  // against its background, the others against Directory.
  const std::string Other =
      GetParam().Object == O::Directory ? "Directory\\Background\\shell" : "Directory\\shell";
  // Three ways to be outside: the parent of the shell key, a sibling of it, and the shell key of
  // another place.
  for (const std::string& Outside :
       {Key, Key + "\\DefaultIcon", "HKEY_CURRENT_USER\\Software\\Classes\\" + Other}) {
    const std::string File = "Windows Registry Editor Version 5.00\r\n\r\n[" + Key + "\\shell\\" +
                             U8(Verb) + "]\r\n@=\"In\"\r\n\r\n[" + Outside + "]\r\n@=\"x\"\r\n";
    const auto Before = State();
    const auto Message = MessageOf<EInvalidRegFile>([&] { Menu.ImportFromBytes(File); });
    ASSERT_TRUE(Message.has_value()) << Outside;
    EXPECT_NE(U8(*Message).find("line 6"), std::string::npos) << U8(*Message);
    // The valid first section must not have been written either: the file is refused as a whole.
    EXPECT_EQ(State(), Before);
  }
}

// The system target has no key for a place: refused before anything is read or written.
TEST_P(PlaceTest, RefusesTheSystemTargetBeforeAnything) {
  // Gives load, export and removal something to find, so a call that went ahead would show in the
  // items or in State().
  PlantIn(HKEY_CURRENT_USER, UserKey, {Verb, u"Stored", u"", u"stored.exe", true});
  const auto Before = State();
  Menu.SetTarget(TContextMenuTarget::System);
  Menu.Items().Add()->SetName(u"kept");
  // The message names the place by its key below the classes, such as "Directory\Background", not
  // by the full path in UserKey.
  const WideString Error = u"The shell's place \"" + WideString(GetParam().Key) +
                           u"\" has no key below SystemFileAssociations";
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { (void)Menu.Place(); }), Error);
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { Menu.LoadFromRegistry(); }), Error);
  // The refused load must leave the items as they were; clearing them before the target is checked
  // would lose "kept".
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(U8(Menu.Items()[0]->Name()), "kept");
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { Menu.SaveToRegistry(); }), Error);
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { (void)Menu.ExportToBytes(); }), Error);
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { (void)Menu.RemoveVerb(Verb); }), Error);
  EXPECT_EQ(State(), Before);
}

// The label becomes the end of the test's name, as in Places/PlaceTest.<test>/Drive, so labels
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Places, PlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The extension stays the default, and a place leaves it alone.
TEST(PlaceDefault, IsTheExtension) {
  TestRegistry Store;
  const WideString Ext = Store.UniqueName(u"pl");
  TContextMenu Menu(nullptr);
  EXPECT_EQ(Menu.ShellObject(), O::None);
  Menu.SetExt(ShortString(Ext));
  EXPECT_EQ(U8(Menu.Place().ExtKey), U8(u"." + Ext));
  EXPECT_EQ(Menu.Place().ShellObject, O::None);
  Menu.SetShellObject(O::Drive);
  // No scope is set here, so the key comes without the "Software\Classes\" that the user scope
  // puts before it.
  EXPECT_EQ(U8(Menu.Place().VerbsKey), "Drive");
  Menu.SetShellObject(O::None);
  // The extension was kept while the place was chosen, and applies again without another SetExt.
  EXPECT_EQ(U8(Menu.Place().VerbsKey), U8(u"." + Ext));
  EXPECT_EQ(U8(ShellObjectKey(O::None)), "");
}

}  // namespace
