// Backups a save makes, and exports to and imports from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::DeleteKeyIn;
using quorvane::test::ReadFileBytes;
using quorvane::test::TempFiles;

// The members initialise in the order they are declared: Ext needs Store, and ExtKey needs Ext.
// The constructor body runs after them, so Menu and Ext are ready for SetExt.
class ImportFixture : public ::testing::Test {
 protected:
  ImportFixture() { Menu.SetExt(ShortString(Ext)); }
  // Joins the key as seen through HKEY_CLASSES_ROOT with the user's own part, so a write to either
  // one changes the result.
  [[nodiscard]] std::vector<std::string> State() const {
    auto Lines = quorvane::test::TreeIn(HKEY_CLASSES_ROOT, ExtKey);
    const auto User = quorvane::test::TreeIn(HKEY_CURRENT_USER, u"Software\\Classes\\" + ExtKey);
    Lines.insert(Lines.end(), User.begin(), User.end());
    return Lines;
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"bk");
  WideString ExtKey = ExtStrToRegKey(Ext);
  TContextMenu Menu{nullptr};
};

// --- files and backups -----------------------------------------------------------------------

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& Dir) {
  std::vector<std::filesystem::path> Out;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) Out.push_back(Entry.path());
  // A directory iterator gives no fixed order; sorting makes the result repeatable.
  std::sort(Out.begin(), Out.end());
  return Out;
}

class Backups : public ImportFixture {
 protected:
  // Runs after Files and Folder are initialised. The folder has to exist, because a save does not
  // create it.
  Backups() { std::filesystem::create_directories(Folder); }
  // Leaves the registry with "Old caption" and the menu with "New caption", so a test can tell the
  // state before a save from the one after it.
  void PlantAndLoad() {
    quorvane::test::Plant(ExtKey, {u"open", u"Old caption", u"", u"tool.exe", true});
    Menu.LoadFromRegistry();
    ASSERT_EQ(Menu.Items().Count(), 1);
    Menu.Items()[0]->SetCaption(ShortString(u"New caption"));
  }
  // Reads the stored caption, the default value of the verb's key, not the one held in Menu.
  [[nodiscard]] std::optional<WideString> Caption() const {
    return quorvane::test::GetString(ExtKey + u"\\shell\\open", u"");
  }

  TempFiles Files;
  std::filesystem::path Folder = std::filesystem::path(Files.Dir()) / "backups";
};

TEST_F(Backups, ASaveFirstWritesTheStateBeforeItAndTheBackupRestoresIt) {
  PlantAndLoad();
  // Exports what the registry holds, not the edited items: this is still "Old caption", and the
  // backup must match it byte for byte.
  const std::string Before = Menu.ExportToBytes();
  Menu.SetBackupFolder(Folder.u16string());
  Menu.SaveToRegistry();
  EXPECT_EQ(Caption(), WideString(u"New caption"));

  const auto Made = FilesIn(Folder);
  ASSERT_EQ(Made.size(), 1u);
  const std::string Name = Made[0].filename().string();
  // "<ext>-YYYYMMDD-HHMMSS.reg"
  const std::string Stem = WideToUtf8(Ext) + "-";
  // 19 is the 15 characters of the stamp plus the 4 of ".reg".
  ASSERT_EQ(Name.size(), Stem.size() + 19) << Name;
  EXPECT_EQ(Name.substr(0, Stem.size()), Stem);
  const std::string Stamp = Name.substr(Stem.size(), 15);
  EXPECT_TRUE(std::all_of(Stamp.begin(), Stamp.end(), [](char C) {
    return C == '-' || std::isdigit(static_cast<unsigned char>(C));
  }));
  // The check above accepts a dash anywhere; this one pins it after the eight digits of the date.
  EXPECT_EQ(Stamp[8], '-');
  EXPECT_EQ(Name.substr(Name.size() - 4), ".reg");
  EXPECT_EQ(ReadFileBytes(Made[0]), Before);

  Menu.ImportFromFile(Made[0].u16string());
  EXPECT_EQ(Caption(), WideString(u"Old caption"));
}

TEST_F(Backups, ABackupNeverReplacesAFileOfTheSameName) {
  PlantAndLoad();
  Menu.SetBackupFolder(Folder.u16string());
  // The names of this second and the next two, taken already.
  const std::time_t Now = std::time(nullptr);
  std::vector<std::filesystem::path> Taken;
  // The clock may move on between here and the save, so the next two seconds are taken too.
  // Whichever of the three the save falls in, its first choice of name is in use.
  for (int Later = 0; Later < 3; ++Later) {
    const std::time_t At = Now + Later;
    char Stamp[32];
    std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", std::localtime(&At));
    Taken.push_back(Folder / (WideToUtf8(Ext) + "-" + Stamp + ".reg"));
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // save looks at the folder.
    std::ofstream(Taken.back(), std::ios::binary) << "taken " << Later;
  }
  Menu.SaveToRegistry();
  const auto Made = FilesIn(Folder);
  ASSERT_EQ(Made.size(), Taken.size() + 1);
  for (std::size_t I = 0; I < Taken.size(); ++I) {
    EXPECT_EQ(ReadFileBytes(Taken[I]), "taken " + std::to_string(I));
  }
  for (const auto& Path : Made) {
    // Skips the planted files, which leaves the one the save made. Its name gets "-2" after the
    // stamp, and its four keys show that it holds a real export.
    if (std::find(Taken.begin(), Taken.end(), Path) != Taken.end()) continue;
    EXPECT_EQ(Path.filename().string().substr(Path.filename().string().size() - 6), "-2.reg");
    EXPECT_EQ(ParseRegFile(ReadFileBytes(Path)).size(), 4u);
  }
}

TEST_F(Backups, ASaveWhoseBackupCannotBeWrittenRaisesAndWritesNothing) {
  PlantAndLoad();
  const auto Before = State();
  // Never created, so the backup cannot be written there.
  const std::filesystem::path Missing = Folder / "missing";
  Menu.SetBackupFolder(Missing.u16string());
  const auto Message = MessageOf<ERegFileError>([&] { Menu.SaveToRegistry(); });
  ASSERT_TRUE(Message.has_value());
  EXPECT_NE(Message->find(Missing.u16string()), WideString::npos) << WideToUtf8(*Message);
  // The backup comes before the first registry write, so its failure leaves the old verb
  // untouched; the save must not go on without one.
  EXPECT_EQ(State(), Before);
  EXPECT_FALSE(std::filesystem::exists(Missing));
}

TEST_F(Backups, AllFilesHaveABackupNameOfTheirOwn) {
  // A menu of its own with no extension set, unlike the fixture's, which would name the file after
  // Ext.
  TContextMenu Star(nullptr);
  Star.SetBackupFolder(Folder.u16string());
  const WideString File = WriteRegFileBackup(Star);
  const auto Made = FilesIn(Folder);
  ASSERT_EQ(Made.size(), 1u);
  // The returned name is the full path of the file, not just its last part.
  EXPECT_EQ(Made[0].u16string(), File);
  EXPECT_EQ(Made[0].filename().string().substr(0, 10), "all-files-");
}

TEST_F(Backups, ExportToFileReplacesTheFileAndImportFromFileReadsIt) {
  PlantAndLoad();
  const std::filesystem::path Path = Folder / "export.reg";
  std::ofstream(Path, std::ios::binary) << "an older and much longer file than the export";
  Menu.ExportToFile(Path.u16string());
  EXPECT_EQ(ReadFileBytes(Path), Menu.ExportToBytes());
  // With the key gone, the caption read below can only have come from the file.
  DeleteKeyIn(HKEY_CLASSES_ROOT, ExtKey);
  Menu.ImportFromFile(Path.u16string());
  EXPECT_EQ(Caption(), WideString(u"Old caption"));

  // The parent folder "none" does not exist, so both writing and reading fail, and each error has
  // to name the full path.
  const WideString Missing = (Folder / "none" / "x.reg").u16string();
  const auto Write = MessageOf<ERegFileError>([&] { Menu.ExportToFile(Missing); });
  ASSERT_TRUE(Write.has_value());
  EXPECT_NE(Write->find(Missing), WideString::npos);
  const auto Read = MessageOf<ERegFileError>([&] { Menu.ImportFromFile(Missing); });
  ASSERT_TRUE(Read.has_value());
  EXPECT_NE(Read->find(Missing), WideString::npos);
}

}  // namespace
