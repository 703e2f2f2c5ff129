// The import's bounds (the host's extension, the registry's limits), its replace mode, and how
// exports and backups reach their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::DeleteKeyIn;
using quorvane::test::PutRaw;
using quorvane::test::PutString;
using quorvane::test::ReadFileBytes;
using quorvane::test::TempFiles;

class Import : public ::testing::Test {
 protected:
  Import() { Menu.SetExt(ShortString(Ext)); }
  [[nodiscard]] std::string File(std::string Body) const {
    for (const auto& [From, To] : {std::pair<std::string, WideString>{"{ext}", ExtKey},
                                   std::pair<std::string, WideString>{"{prog}", ProgId}}) {
      for (auto At = Body.find(From); At != std::string::npos; At = Body.find(From)) {
        Body.replace(At, From.size(), WideToUtf8(To));
      }
    }
    return "Windows Registry Editor Version 5.00\r\n\r\n" + Body;
  }
  // The extension's keys and the ProgID's, as one list.
  [[nodiscard]] std::vector<std::string> State() const {
    auto Lines = quorvane::test::TreeIn(HKEY_CLASSES_ROOT, ExtKey);
    const auto Prog = quorvane::test::TreeIn(HKEY_CLASSES_ROOT, ProgId);
    Lines.insert(Lines.end(), Prog.begin(), Prog.end());
    return Lines;
  }
  // The verbs below the ProgID the extension names, values and keys of every kind beside them.
  void PlantWithProgId() {
    PutString(ExtKey, u"", ProgId);
    PutString(ExtKey, u"Content Type", u"text/plain");
    PutRaw(ExtKey + u"\\OpenWithProgids", ProgId, kRegNone, "");
    PutString(ProgId, u"", u"A program's files");
    PutString(ProgId + u"\\DefaultIcon", u"", u"tool.exe,1");
    quorvane::test::Plant(ProgId, {u"open", u"&Open", u"", u"tool.exe \"%1\"", true});
    PutRaw(ProgId + u"\\shell\\open", u"flags", kRegDword,
           std::string("\x01\0\0\0", 4));
    quorvane::test::PutKey(ProgId + u"\\shell\\empty");
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"im");
  WideString ExtKey = u"." + Ext;
  WideString ProgId = Store.UniqueName(u"prog");
  TContextMenu Menu{nullptr};
  TempFiles Files;
};

// --- bounds ----------------------------------------------------------------------------------

TEST_F(Import, AKeyDeeperThanTheRegistryAllowsIsRefusedBeforeTheFirstKeyIsWritten) {
  std::string Deep = "[HKEY_CLASSES_ROOT\\{ext}";
  for (int Level = 1; Level < 520; ++Level) Deep += "\\k";
  const std::string Text =
      File("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"a\"=\"x\"\r\n\r\n" + Deep + "]\r\n");
  const auto Message = MessageOf<EInvalidRegFile>([&] { Menu.ImportFromBytes(Text); });
  ASSERT_TRUE(Message.has_value());
  EXPECT_NE(WideToUtf8(*Message).find("line 6:"), std::string::npos) << WideToUtf8(*Message);
  EXPECT_FALSE(quorvane::test::HasKey(ExtKey));
  // In a hive's classes the levels count from there: 512 below the classes root is the limit.
  Menu.SetScope(TContextMenuScope::User);
  std::string User = "[HKEY_CURRENT_USER\\Software\\Classes\\{ext}";
  for (int Level = 1; Level < 513; ++Level) User += "\\k";
  EXPECT_TRUE(MessageOf<EInvalidRegFile>([&] { Menu.ImportFromBytes(File(User + "]\r\n")); }));
}

TEST_F(Import, TheHostNamesTheExtensionAndTheFileOnlyItsKeys) {
  // The extension's ProgID as the file names it, its system association: accepted.
  Menu.ImportFromBytes(
      File("[HKEY_CLASSES_ROOT\\{ext}]\r\n@=\"{prog}\"\r\n"
           "[HKEY_CLASSES_ROOT\\{prog}\\shell\\open\\command]\r\n@=\"tool.exe\"\r\n"
           "[HKEY_CLASSES_ROOT\\SystemFileAssociations\\{ext}\\shell\\view]\r\n@=\"View\"\r\n"));
  EXPECT_EQ(quorvane::test::GetString(ProgId + u"\\shell\\open\\command", u""),
            WideString(u"tool.exe"));
  EXPECT_EQ(quorvane::test::GetString(u"SystemFileAssociations\\" + ExtKey + u"\\shell\\view", u""),
            WideString(u"View"));
  // Now the registry names the ProgID: a file of its keys alone is accepted too.
  Menu.ImportFromBytes(File("[HKEY_CLASSES_ROOT\\{prog}\\DefaultIcon]\r\n@=\"x.ico\"\r\n"));
  EXPECT_EQ(quorvane::test::GetString(ProgId + u"\\DefaultIcon", u""), WideString(u"x.ico"));

  // A file that names another extension writes nothing of it, nor of this one.
  TContextMenu Other(nullptr);
  Other.SetExt(ShortString(Store.UniqueName(u"other")));
  const auto Before = State();
  const auto Message = MessageOf<EInvalidRegFile>(
      [&] { Other.ImportFromBytes(File("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"a\"=\"x\"\r\n")); });
  ASSERT_TRUE(Message.has_value());
  EXPECT_NE(WideToUtf8(*Message).find("line 3:"), std::string::npos);
  EXPECT_EQ(State(), Before);
}

// Exported with the verbs below the ProgID, everything deleted, imported by a host that knows
// only the extension: the file's extension key names the ProgID.
TEST_F(Import, AnExportOfVerbsBelowTheProgIdImportsAgain) {
  PlantWithProgId();
  Menu.SetTarget(TContextMenuTarget::Explorer);
  ASSERT_EQ(Menu.Place().VerbsKey, ProgId);
  const std::string Exported = Menu.ExportToBytes();
  const auto Before = State();
  DeleteKeyIn(HKEY_CLASSES_ROOT, ExtKey);
  DeleteKeyIn(HKEY_CLASSES_ROOT, ProgId + u"\\shell");
  ASSERT_NE(State(), Before);

  TContextMenu Host(nullptr);
  Host.SetExt(ShortString(Ext));
  Host.ImportFromBytes(Exported);
  EXPECT_EQ(State(), Before);
  EXPECT_EQ(Menu.ExportToBytes(), Exported);
}

// --- replace ---------------------------------------------------------------------------------

struct ReplaceCase {
  const char* Label;
  TContextMenuTarget Target;
};

class Replace : public Import, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(Replace, RestoresTheBackupExactlyWhereMergeKeepsWhatWasAdded) {
  PlantWithProgId();
  Menu.SetTarget(GetParam().Target);
  Menu.SetBackupFolder(Files.Dir());
  const WideString Backup = WriteRegFileBackup(Menu);
  const auto Before = State();
  const WideString Verbs = Menu.Place().VerbsKey + u"\\shell";

  // Changed, added and removed, values and keys, in every key the backup holds.
  PutString(ExtKey, u"Content Type", u"changed");
  PutString(ExtKey, u"added", u"x");
  PutString(ExtKey + u"\\added\\deeper", u"v", u"x");
  PutString(Verbs + u"\\open", u"added", u"x");
  PutString(Verbs + u"\\open\\command", u"", u"other.exe");
  quorvane::test::Plant(Menu.Place().VerbsKey, {u"new", u"New", u"", u"new.exe", true});
  DeleteKeyIn(HKEY_CLASSES_ROOT, Verbs + u"\\empty");
  ASSERT_NE(State(), Before);

  Menu.ImportFromFile(Backup);
  EXPECT_NE(State(), Before) << "a merge removed what the file lacks";
  Menu.ImportFromFile(Backup, TRegImportMode::Replace);
  EXPECT_EQ(State(), Before);
}

INSTANTIATE_TEST_SUITE_P(Targets, Replace,
                         ::testing::Values(ReplaceCase{"Extension", TContextMenuTarget::Extension},
                                           ReplaceCase{"ProgId", TContextMenuTarget::Explorer}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(Import, ReplacingWithTheBackupOfAnExtensionWithoutKeysRemovesItsKeys) {
  Menu.SetBackupFolder(Files.Dir());
  const WideString Backup = WriteRegFileBackup(Menu);
  quorvane::test::Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  Menu.ImportFromFile(Backup, TRegImportMode::Replace);
  EXPECT_FALSE(quorvane::test::HasKey(ExtKey));
}

// --- the shell -------------------------------------------------------------------------------

TEST_F(Import, AnImportThatWroteTellsTheShellOnceAndOneThatChangedNothingNever) {
  int Notices = 0;
  auto Old = SetShellNotifyObserver([&Notices] { ++Notices; });
  const std::string Text = File(
      "[HKEY_CLASSES_ROOT\\{ext}]\r\n@=\"A\"\r\n\"b\"=dword:00000001\r\n"
      "[HKEY_CLASSES_ROOT\\{ext}\\shell\\open\\command]\r\n@=\"tool.exe\"\r\n");
  Menu.ImportFromBytes(Text);
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(Menu.Changes().size(), 3u);
  // What the registry holds already is not written again.
  Menu.ImportFromBytes(Text);
  EXPECT_EQ(Notices, 1);
  EXPECT_TRUE(Menu.Changes().empty());
  SetShellNotifyObserver(std::move(Old));
}

// --- files -----------------------------------------------------------------------------------

TEST_F(Import, ABackupLeavesNoTemporaryFileBehind) {
  quorvane::test::Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  Menu.SetBackupFolder(Files.Dir());
  const WideString First = WriteRegFileBackup(Menu);
  const WideString Second = WriteRegFileBackup(Menu);
  EXPECT_NE(First, Second);
  std::vector<std::string> Names;
  for (const auto& Entry :
       std::filesystem::directory_iterator(std::filesystem::path(Files.Dir()))) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  // The icon file of the fixture and the two backups.
  ASSERT_EQ(Names.size(), 3u) << Names.back();
  EXPECT_EQ(ReadFileBytes(std::filesystem::path(First)), Menu.ExportToBytes());
  EXPECT_EQ(ReadFileBytes(std::filesystem::path(Second)), Menu.ExportToBytes());
#ifndef _WIN32
  struct stat St {};
  ASSERT_EQ(::stat(WideToUtf8(First).c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
#endif
}

#ifndef _WIN32
// A file size limit makes the write fail part way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t ABytes) {
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit Limit = FOld;
    Limit.rlim_cur = ABytes;
    ::setrlimit(RLIMIT_FSIZE, &Limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int);
};

TEST_F(Import, AnExportThatCannotBeWrittenWholeLeavesTheOldFileAsItWas) {
  // Large in the file, as hex text, and small in the registry's file: the registry's own
  // writes stay below the limit.
  PutRaw(ExtKey, u"big", kRegBinary, std::string(100000, '\x5a'));
  const std::filesystem::path Path = std::filesystem::path(Files.Dir()) / "verbs.reg";
  Menu.SetBackupFolder(Files.Dir());
  const std::string Old = "an older export";
  std::ofstream(Path, std::ios::binary) << Old;
  {
    constexpr rlim_t kLimit = 256 * 1024;
    const FileSizeLimit Limit(kLimit);
    ASSERT_GT(Menu.ExportToBytes().size(), kLimit);
    EXPECT_TRUE(MessageOf<ERegFileError>([&] { Menu.ExportToFile(Path.u16string()); }));
    EXPECT_TRUE(MessageOf<ERegFileError>([&] { static_cast<void>(WriteRegFileBackup(Menu)); }));
  }
  EXPECT_EQ(ReadFileBytes(Path), Old);
  // Nothing else is left in the folder: no part of the new file, no backup.
  std::size_t Count = 0;
  for (const auto& Entry :
       std::filesystem::directory_iterator(std::filesystem::path(Files.Dir()))) {
    Count += Entry.path() == Path ? 0 : 1;
  }
  EXPECT_EQ(Count, 1u) << "only the fixture's icon file";
  Menu.ExportToFile(Path.u16string());
  EXPECT_EQ(ReadFileBytes(Path), Menu.ExportToBytes());
}
#endif

}  // namespace
