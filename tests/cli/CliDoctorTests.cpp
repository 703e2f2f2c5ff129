// shellverbs doctor: the command verbs whose program or icon file is gone, found the way the
// system finds a program, and their removal after a backup that restores them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// Goes through UTF-16 to UTF-8 instead of calling string(), which on Windows converts to the
// narrow code page and could not be relied on for the check mark in the Tools folder's name.
std::string PathText(const fs::path& Path) { return U8(Path.u16string()); }

#ifdef _WIN32
constexpr char kPathSeparator = ';';
#else
constexpr char kPathSeparator = ':';
#endif

// An environment variable of the test process, which the tool inherits; put back at the end.
class TScopedVariable {
 public:
  // The old value is copied before Set overwrites it, because the pointer getenv returns need not
  // survive a change to the environment. FOld stays empty when the variable was not set at all,
  // which the destructor treats differently from a value.
  TScopedVariable(std::string AName, const std::string& AValue) : FName(std::move(AName)) {
    if (const char* Old = std::getenv(FName.c_str())) FOld = Old;
    Set(AValue);
  }
  TScopedVariable(const TScopedVariable&) = delete;
  TScopedVariable& operator=(const TScopedVariable&) = delete;
  ~TScopedVariable() {
    if (FOld) {
      Set(*FOld);
    } else {
#ifdef _WIN32
      // Giving _wputenv_s an empty value removes the variable, so one that was unset before is
      // unset again.
      _wputenv_s(Wide(FName).c_str(), L"");
#else
      ::unsetenv(FName.c_str());
#endif
    }
  }

 private:
#ifdef _WIN32
  // Copies unit by unit: wchar_t is 16 bits on Windows, so surrogate pairs pass through unchanged.
  static std::wstring Wide(const std::string& Text) {
    const std::u16string Utf16 = Utf8ToWide(Text);
    return std::wstring(Utf16.begin(), Utf16.end());
  }
  void Set(const std::string& Value) { _wputenv_s(Wide(FName).c_str(), Wide(Value).c_str()); }
#else
  // The last argument, 1, lets setenv replace an existing value; with 0 a PATH that is already set
  // would stay as it was.
  void Set(const std::string& Value) { ::setenv(FName.c_str(), Value.c_str(), 1); }
#endif
  std::string FName;
  std::optional<std::string> FOld;
};

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

std::vector<std::string> Sorted(std::vector<std::string> Lines) {
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

// Plants five command verbs, of which "gone" lacks its program and "noicon" its icon file, plus a
// submenu and a COM verb that must not be counted; the numbers the tests expect follow from this
// set. The base class and the members below are initialised before the constructor body runs, so
// the folder names and both environment variables are ready by then. On the way out the destructor
// body deletes the folder first, then the members put the environment back.
class ShellVerbsDoctorTest : public ShellVerbsTest {
 protected:
  ShellVerbsDoctorTest() {
    fs::create_directories(Tools);
    fs::create_directories(Bin);
    fs::create_directories(Backups);
    std::ofstream(Tools / "tool.exe") << "program";
    std::ofstream(Folder / "tool.ico") << "icon";
    const fs::path OnPath = Bin / (OnPathName + kExeSuffix);
    // The temporary stream closes at the end of this statement, so the file exists when its
    // permissions are set next.
    std::ofstream(OnPath) << "#!/bin/sh\n";
    // Off Windows only an executable file counts on the search path.
    fs::permissions(OnPath, fs::perms::owner_all);

    // The program of a quoted path with spaces, beyond the narrow code page too.
    Plant(u"spaced", Quoted(Tools / "tool.exe") + " \"%1\"", Quoted(Folder / "tool.ico") + ",0");
    // A variable that expands into a path with spaces, unquoted: the system tries
    // "...\\my" first, then the whole path.
    Plant(u"expanded", "%" + Variable + "%" + Separator() + "tool.exe \"%1\"", "");
    // A bare name on the search path, without its ".exe" on Windows.
    Plant(u"onpath", OnPathName + " \"%1\"", "");
    // The folder "gone" is never created, so the program cannot be found. The empty icon keeps
    // this verb to one problem.
    Plant(u"gone", Quoted(Folder / "gone" / "tool.exe") + " \"%1\"", "");
    // Its program exists and only the icon file is missing, so doctor reports this verb but --fix
    // must leave it in place.
    Plant(u"noicon", Quoted(Tools / "tool.exe") + " \"%1\"", PathText(Folder / "missing.ico"));
    // A submenu and a COM verb run no command line of their own: never checked, even with a
    // command value that names nothing.
    PutString(HKEY_CURRENT_USER, UserShell + u"\\menu", u"SubCommands", u"");
    PutString(HKEY_CURRENT_USER, UserShell + u"\\menu\\command", u"", u"nowhere.exe");
    PutString(HKEY_CURRENT_USER, UserShell + u"\\com\\command", u"", u"nowhere.exe");
    PutString(HKEY_CURRENT_USER, UserShell + u"\\com\\command", u"DelegateExecute",
              u"{4ED3A719-CEA8-4BD9-910D-E252F997AFC2}");
  }
  // Uses the error_code form of remove_all, so that a file that cannot be deleted does not throw
  // out of a destructor.
  ~ShellVerbsDoctorTest() override {
    std::error_code Ignored;
    fs::remove_all(Folder, Ignored);
  }

  // Appended, not "\"" + ...: the 32-bit cross compiler misreads the temporaries as overlapping.
  static std::string Quoted(const fs::path& Path) {
    std::string Out(1, '"');
    Out += PathText(Path);
    Out += '"';
    return Out;
  }
  // Joins "a" and "b" the way the platform does and takes the character between them: "a\\b" gives
  // a backslash on Windows, "a/b" a slash elsewhere.
  static std::string Separator() { return PathText(fs::path("a") / "b").substr(1, 1); }

  // The icon value is written even when Icon is empty; doctor's JSON then gives iconFound as null,
  // neither true nor false.
  void Plant(const WideString& Name, const std::string& Command, const std::string& Icon) {
    PlantVerb(Name, Name, Utf8ToWide(Command));
    PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name, u"icon", Utf8ToWide(Icon));
  }

  std::string Key(const std::string& Verb) const {
    return "HKEY_CURRENT_USER\\" + U8(UserShell) + "\\" + Verb;
  }

  // The order of a directory listing is unspecified, so the tests use a path from here only after
  // checking that there is exactly one.
  std::vector<fs::path> BackupFiles() const {
    std::vector<fs::path> Files;
    for (const auto& Entry : fs::directory_iterator(Backups)) Files.push_back(Entry.path());
    return Files;
  }

#ifdef _WIN32
  static constexpr const char* kExeSuffix = ".exe";
#else
  static constexpr const char* kExeSuffix = "";
#endif
  // ExtArg comes from the base class, so it is already set here, and it keeps the folders of
  // different tests apart. The members below build on each other in this order: Folder before its
  // subfolders, and Variable, Tools and Bin before the two scoped variables.
  fs::path Folder = fs::temp_directory_path() / ("shellverbs-doctor-" + ExtArg);
  fs::path Tools = Folder / fs::path(u"my tools \u2713");
  fs::path Bin = Folder / "bin";
  fs::path Backups = Folder / "backups";
  std::string OnPathName = "onpath" + ExtArg;
  std::string Variable = "QV_DOCTOR_" + ExtArg;
  TScopedVariable ToolsVariable{Variable, PathText(Tools)};
  // Bin goes in front of the existing search path, which is kept: with Bin as /tmp/x/bin and PATH
  // as /usr/bin the tool sees /tmp/x/bin:/usr/bin. The check for null matters because a
  // std::string cannot be built from a null pointer.
  TScopedVariable SearchPath{
      "PATH", PathText(Bin) + kPathSeparator + (std::getenv("PATH") ? std::getenv("PATH") : "")};
};

TEST_F(ShellVerbsDoctorTest, PrintsOneLineForEachMissingProgramAndIconAndExitsWithOne) {
  const TRunResult Run = Tool({"doctor", ExtArg, "--scope", "user"});
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  // Problems found are results, not errors: they go to standard output and show in the exit code,
  // while standard error stays empty.
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Sorted(LinesOf(Run.Out)),
            Sorted({"gone (" + Key("gone") +
                        "): program not found: " + PathText(Folder / "gone" / "tool.exe"),
                    "noicon (" + Key("noicon") +
                        "): icon file not found: " + PathText(Folder / "missing.ico")}));
}

TEST_F(ShellVerbsDoctorTest, JsonGivesEachCommandVerbsProgramAndIcon) {
  const TRunResult Run = Tool({"doctor", ExtArg, "--scope", "user", "--json"});
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  const nlohmann::json Json = nlohmann::json::parse(Run.Out);
  ASSERT_EQ(Json.at("places").size(), 1u);
  const nlohmann::json& Place = Json.at("places")[0];
  EXPECT_EQ(Place.at("ext"), ExtArg);
  std::vector<std::string> Names;
  for (const auto& Verb : Place.at("verbs")) {
    const std::string Name = Verb.at("name");
    Names.push_back(Name);
    EXPECT_EQ(Verb.at("programFound"), Name != "gone") << Name;
    EXPECT_EQ(Verb.at("key"), Key(Name));
  }
  // "menu" and "com" are absent although both have a command value naming nowhere.exe, which shows
  // that they were left out rather than checked and passed.
  EXPECT_EQ(Sorted(Names), Sorted({"expanded", "gone", "noicon", "onpath", "spaced"}));
  for (const auto& Verb : Place.at("verbs")) {
    if (Verb.at("name") == "expanded") {
      EXPECT_EQ(Verb.at("programPath"), PathText(Tools / "tool.exe"));
      EXPECT_EQ(Verb.at("iconFound"), nullptr);
    }
    if (Verb.at("name") == "spaced") {
      EXPECT_EQ(Verb.at("iconFound"), true);
    }
    if (Verb.at("name") == "noicon") {
      EXPECT_EQ(Verb.at("iconFound"), false);
    }
  }
  ASSERT_EQ(Json.at("problems").size(), 2u);
  for (const auto& Problem : Json.at("problems")) {
    EXPECT_EQ(Problem.at("ext"), ExtArg);
    EXPECT_EQ(Problem.at("problem"), Problem.at("verb") == "gone" ? "program" : "icon");
  }
}

TEST_F(ShellVerbsDoctorTest, ExitsWithZeroWhenNothingIsMissing) {
  for (const char* Verb : {"gone", "noicon"}) {
    ASSERT_EQ(Tool({"remove", ExtArg, Verb, "-q"}).Code, 0);
  }
  const TRunResult Run = Tool({"doctor", ExtArg, "--scope", "user"});
  EXPECT_EQ(Run.Code, 0) << Run.Err;
  // Of the five command verbs, "gone" and "noicon" were just removed, leaving "expanded", "onpath"
  // and "spaced"; the submenu and the COM verb do not count.
  EXPECT_EQ(Run.Out, "No problems in 3 command verbs.\n");
}

TEST_F(ShellVerbsDoctorTest, FixRemovesExactlyTheStaleVerbAndItsBackupRestoresIt) {
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Fix = Tool({"doctor", ExtArg, "--fix", "--backup-folder", PathText(Backups)});
  // Exits with 0 although the icon of "noicon" is still missing: after a fix, a missing icon alone
  // does not make the run fail.
  ASSERT_EQ(Fix.Code, 0) << Fix.Err;
  const std::vector<fs::path> Files = BackupFiles();
  ASSERT_EQ(Files.size(), 1u);
  const std::vector<std::string> Lines = LinesOf(Fix.Out);
  // Two problem lines, for "gone" and "noicon", then the backup, then the deletion; the indexes 2
  // and 3 below rely on that order.
  ASSERT_EQ(Lines.size(), 4u) << Fix.Out;
  EXPECT_EQ(Lines[2], "backed up to " + PathText(Files[0]));
  EXPECT_EQ(Lines[3], "deleted " + Key("gone") + " with its subkeys");

  // All but the stale verb's key and what is below it is as it was.
  std::vector<std::string> Expected = Before;
  const std::string Gone = U8(UserShell) + "\\gone";
  std::erase_if(Expected, [&](const std::string& Line) { return SnapshotLineIn(Line, Gone); });
  // Guards the comparison below: had the filter matched no line, a fix that deleted nothing would
  // pass it.
  ASSERT_NE(Expected, Before);
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Expected);

  const TRunResult Import = Tool({"import", ExtArg, PathText(Files[0])});
  ASSERT_EQ(Import.Code, 0) << Import.Err;
  // Sorted on both sides, since the restored key may come back at another place in the listing.
  EXPECT_EQ(Sorted(Snapshot(HKEY_CURRENT_USER, UserExt)), Sorted(Before));
}

TEST_F(ShellVerbsDoctorTest, FixDryRunAndFixWithoutABackupFolderWriteNothing) {
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Dry =
      Tool({"doctor", ExtArg, "--fix", "--dry-run", "--backup-folder", PathText(Backups)});
  ASSERT_EQ(Dry.Code, 0) << Dry.Err;
  EXPECT_NE(Dry.Out.find("would delete " + Key("gone") + " with its subkeys\n"), std::string::npos)
      << Dry.Out;
  const TRunResult Usage = Tool({"doctor", ExtArg, "--fix"});
  // Code 2 marks a wrong command line, as opposed to 1 for problems found or a failure. The one
  // snapshot below covers both this run and the dry run.
  EXPECT_EQ(Usage.Code, 2);
  EXPECT_EQ(Usage.Out, "");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
  EXPECT_TRUE(BackupFiles().empty());
}

TEST_F(ShellVerbsDoctorTest, FixNamesAStaleVerbOfTheMachinesPartThatItLeaves) {
  // The inner parentheses are needed: kUserClasses is a character array, and adding it directly to
  // the literal u"." would not compile.
  const WideString Machine = kUserClasses + (u"." + Ext) + u"\\shell\\old";
  const std::string Missing = PathText(Folder / "old" / "old.exe");
  PutString(HKEY_LOCAL_MACHINE, Machine + u"\\command", u"",
            Utf8ToWide(Quoted(Folder / "old" / "old.exe")));
  const TRunResult Fix = Tool({"doctor", ExtArg, "--fix", "--backup-folder", PathText(Backups)});
  // The user's "gone" is removed, yet the exit code is 1 because a verb with a missing program
  // remains in the machine's part.
  EXPECT_EQ(Fix.Code, 1) << Fix.Err;
  EXPECT_NE(Fix.Out.find("deleted " + Key("gone") + " with its subkeys\n"), std::string::npos);
  EXPECT_NE(Fix.Out.find("not removed: old (HKEY_LOCAL_MACHINE\\" + U8(Machine) +
                         "): program not found: " + Missing +
                         "; it is in the machine's part (--scope machine removes it)\n"),
            std::string::npos)
      << Fix.Out;
  EXPECT_TRUE(HasKey(HKEY_LOCAL_MACHINE, Machine));
}

TEST_F(ShellVerbsDoctorTest, AllChecksEveryExtensionOfTheClassesKey) {
  // A key the component takes no extension of is named, not checked.
  const WideString Odd = kUserClasses + (u"." + Ext + u"-x");
  // Unique() registered only the names without "-x", so this key has to be added for the base
  // class to delete it on Windows.
  FCreated.push_back(Odd);
  PutString(HKEY_CURRENT_USER, Odd + u"\\shell\\gone\\command", u"", u"nowhere.exe");
  const TRunResult Run = Tool({"doctor", "--all", "--scope", "user", "--json"});
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  const nlohmann::json Json = nlohmann::json::parse(Run.Out);
  int Ours = 0;
  for (const auto& Problem : Json.at("problems")) {
    // With --all the registry may hold other extensions with problems of their own, so only this
    // test's are counted: "gone" and "noicon" make 2.
    if (Problem.at("ext") == ExtArg) ++Ours;
    EXPECT_NE(Problem.at("ext"), ExtArg + "-x");
  }
  EXPECT_EQ(Ours, 2);
  const auto& NotChecked = Json.at("notChecked");
  EXPECT_NE(std::find(NotChecked.begin(), NotChecked.end(), "." + ExtArg + "-x"), NotChecked.end());
  EXPECT_NE(Run.Err.find("." + ExtArg + "-x"), std::string::npos);
}

TEST_F(ShellVerbsDoctorTest, AllWithFixAlsoNamesTheStaleVerbsOfAnExtensionOfTheMachineAlone) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so nothing below runs on Windows.
  GTEST_SKIP() << "a fix of every extension would reach other tests' verbs: on the store only";
#endif
  const WideString Other = Unique(u"qm");
  const WideString Machine = kUserClasses + (u"." + Other) + u"\\shell\\old";
  PutString(HKEY_LOCAL_MACHINE, Machine + u"\\command", u"", u"nowhere.exe");
  const TRunResult Fix =
      Tool({"doctor", "--all", "--fix", "--backup-folder", PathText(Backups), "--json"});
  EXPECT_EQ(Fix.Code, 1) << Fix.Err;
  const nlohmann::json Json = nlohmann::json::parse(Fix.Out);
  ASSERT_EQ(Json.at("removed").size(), 1u) << Fix.Out;
  EXPECT_EQ(Json.at("removed")[0].at("key"), Key("gone"));
  // "noicon" appears in neither list, because a verb with only its icon missing is not a candidate
  // for removal.
  ASSERT_EQ(Json.at("notRemoved").size(), 1u) << Fix.Out;
  EXPECT_EQ(Json.at("notRemoved")[0].at("ext"), U8(Other));
  EXPECT_EQ(Json.at("notRemoved")[0].at("key"), "HKEY_LOCAL_MACHINE\\" + U8(Machine));
  // One backup, not two: nothing is deleted from the machine's extension, so none is made for it.
  EXPECT_EQ(Json.at("backups").size(), 1u);
  EXPECT_TRUE(HasKey(HKEY_LOCAL_MACHINE, Machine));
}

TEST_F(ShellVerbsDoctorTest, APlaceTheRegistryRefusesExitsWithOneAndAMessage) {
  const TRunResult Run = Tool({"doctor", "*", "--target", "system"});
  // The code is 1, not the 2 of a usage error: the command line is accepted and the failure comes
  // later. The message's wording is left open; it only must not be empty.
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Out, "");
  EXPECT_FALSE(Run.Err.empty());
}

}  // namespace
}  // namespace quorvane::test
