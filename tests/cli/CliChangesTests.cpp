// shellverbs as an installer uses it: each write it made on standard output, remove, and dry
// runs that write nothing.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"

#ifdef _WIN32
#include "tests/windows/KeySecurity.h"
#else
#include <sqlite3.h>
#endif

namespace quorvane::test {
namespace {

class ShellVerbsChangesTest : public ShellVerbsTest {
 protected:
  ShellVerbsChangesTest() {
    for (const WideString Name : {u"open", u"print"}) {
      PlantVerb(Name, u"Old " + Name, Name + u".exe \"%1\"");
      PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name, u"icon", u"");
    }
  }

  // The extension's keys as export writes them, byte for byte.
  std::string Exported() {
    const TRunResult Run = Tool({"export", ExtArg, "-"});
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    return Run.Out;
  }

  std::string Key(const std::string& Verb) const {
    return "HKEY_CURRENT_USER\\" + U8(UserShell) + "\\" + Verb;
  }
};

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  return Lines;
}

TEST_F(ShellVerbsChangesTest, AWritePrintsEachValueItChangedAndQuietPrintsNothing) {
  const TRunResult Set = Tool({"set", ExtArg, "open", "--caption", "New open"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(Set.Out,
            "set " + Key("open") + ": the default value = \"New open\" (was \"Old open\")\n");

  const TRunResult Disable = Tool({"disable", ExtArg, "open"});
  ASSERT_EQ(Disable.Code, 0) << Disable.Err;
  EXPECT_EQ(Disable.Out, "set " + Key("open") + ": \"LegacyDisable\" = \"\"\n");
  const TRunResult Enable = Tool({"enable", ExtArg, "open"});
  ASSERT_EQ(Enable.Code, 0) << Enable.Err;
  EXPECT_EQ(Enable.Out, "deleted " + Key("open") + ": \"LegacyDisable\" (was \"\")\n");

  const TRunResult Quiet = Tool({"set", ExtArg, "open", "--caption", "Quiet", "-q"});
  ASSERT_EQ(Quiet.Code, 0) << Quiet.Err;
  EXPECT_EQ(Quiet.Out, "");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\open", u""), u"Quiet");
}

TEST_F(ShellVerbsChangesTest, ASetThatChangesNothingWritesNothingAndSaysSo) {
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Set =
      Tool({"set", ExtArg, "OPEN", "--caption", "Old open", "--command", "open.exe \"%1\""});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(Set.Out, "Nothing to change.\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

TEST_F(ShellVerbsChangesTest, RemoveDeletesTheOneVerbWithItsSubkeys) {
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Remove = Tool({"remove", ExtArg, "print"});
  ASSERT_EQ(Remove.Code, 0) << Remove.Err;
  EXPECT_EQ(Remove.Out, "deleted " + Key("print") + " with its subkeys\n");

  // Everything but the verb's key and what is below it is as it was.
  std::vector<std::string> Expected = Before;
  const std::string Print = U8(UserShell) + "\\print";
  std::erase_if(Expected, [&](const std::string& Line) { return SnapshotLineIn(Line, Print); });
  ASSERT_NE(Expected, Before);
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Expected);

  const TRunResult Again = Tool({"remove", ExtArg, "print"});
  EXPECT_EQ(Again.Code, 1);
  EXPECT_EQ(Again.Err, "No verb \"print\" in " + Key("").substr(0, Key("").size() - 1) + ".\n");
  EXPECT_EQ(Again.Out, "");
}

struct DryRunCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" the test's extension, "FILE" a .reg file
};

void PrintTo(const DryRunCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsDryRunTest : public ShellVerbsChangesTest,
                             public ::testing::WithParamInterface<DryRunCase> {};

// A dry run prints what the command would write, and writes nothing, no backup either.
TEST_P(ShellVerbsDryRunTest, WritesNothingAndPrintsEachWriteItWouldMake) {
  const TempFolder Temp("shellverbs-dry-" + ExtArg);
  const std::filesystem::path& Folder = Temp.Path();
  // A file that the import would change everything with: the keys as they are, a verb added.
  const std::string File = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                           U8(UserShell) + "\\added\\command]\r\n@=\"added.exe\"\r\n";
  const std::string Before = Exported();
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    if (Arg == "EXT") Arg = ExtArg;
    if (Arg == "FILE") Arg = "-";
  }
  Args.insert(Args.end(), {"--dry-run", "--backup-folder", Folder.string()});
  const TRunResult Run = Tool(Args, File);
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  EXPECT_EQ(Run.Err, "");

  EXPECT_EQ(Exported(), Before);
  EXPECT_TRUE(std::filesystem::is_empty(Folder));
  const std::vector<std::string> Lines = LinesOf(Run.Out);
  ASSERT_FALSE(Lines.empty());
  for (const std::string& Line : Lines) {
    EXPECT_EQ(Line.rfind("would ", 0), 0u) << Line;
    EXPECT_NE(Line.find("HKEY_CURRENT_USER\\" + U8(UserShell)), std::string::npos) << Line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsDryRunTest,
    ::testing::Values(DryRunCase{"SetOfANewVerb", {"set", "EXT", "edit", "--command", "edit.exe"}},
                      DryRunCase{"SetOfAVerb",
                                 {"set", "EXT", "open", "--caption", "New", "--extended"}},
                      DryRunCase{"Disable", {"disable", "EXT", "open"}},
                      DryRunCase{"Remove", {"remove", "EXT", "print"}},
                      DryRunCase{"Import", {"import", "EXT", "FILE"}},
                      DryRunCase{"ImportReplacing", {"import", "EXT", "FILE", "--replace"}}),
    [](const ::testing::TestParamInfo<DryRunCase>& Info) { return Info.param.Label; });

TEST_F(ShellVerbsChangesTest, ADryRunOfEnableOnAnEnabledVerbSaysNothingWouldChange) {
  const TRunResult Run = Tool({"enable", ExtArg, "open", "--dry-run"});
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  EXPECT_EQ(Run.Out, "Nothing to change.\n");
}

// A submenu and a COM verb of the test's own extension, as list reads them and as set leaves
// them: on the store and under Wine alike.
TEST_F(ShellVerbsChangesTest, ASubmenuAndACOMVerbAreListedByKindAndKeptAsTheyAre) {
  const WideString Menu = UserShell + u"\\menu";
  PutString(HKEY_CURRENT_USER, Menu, u"MUIVerb", u"Menu");
  PutString(HKEY_CURRENT_USER, Menu + u"\\ExtendedSubCommandsKey\\shell\\sub", u"", u"Sub");
  PutString(HKEY_CURRENT_USER, Menu + u"\\ExtendedSubCommandsKey\\shell\\sub\\command", u"",
            u"sub.exe");
  const WideString Com = UserShell + u"\\com";
  PutString(HKEY_CURRENT_USER, Com + u"\\command", u"DelegateExecute",
            u"{4ED3A719-CEA8-4BD9-910D-E252F997AFC2}");

  const nlohmann::json List = ListJson();
  const nlohmann::json* Listed = FindVerb(List, "menu");
  ASSERT_NE(Listed, nullptr) << List.dump();
  EXPECT_EQ(Listed->at("kind"), "submenu");
  EXPECT_EQ(Listed->at("shownCaption"), "Menu");
  ASSERT_EQ(Listed->at("subverbs").size(), 1u);
  EXPECT_EQ(Listed->at("subverbs")[0].at("name"), "sub");
  EXPECT_EQ(Listed->at("subverbs")[0].at("command"), "sub.exe");
  ASSERT_NE(FindVerb(List, "com"), nullptr);
  EXPECT_EQ(FindVerb(List, "com")->at("kind"), "handler");
  EXPECT_EQ(FindVerb(List, "open")->at("kind"), "command");

  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  for (const char* Verb : {"menu", "com"}) {
    const TRunResult Set = Tool({"set", ExtArg, Verb, "--extended"});
    ASSERT_EQ(Set.Code, 0) << Set.Err;
    EXPECT_EQ(Set.Out, "set " + Key(Verb) + ": \"Extended\" = \"\"\n");
    EXPECT_EQ(Tool({"set", ExtArg, Verb, "--command", "x.exe"}).Code, 1);
  }
  // Beyond the two options, nothing changed.
  std::vector<std::string> After = Snapshot(HKEY_CURRENT_USER, UserExt);
  std::erase_if(After, [](const std::string& Line) {
    return Line.find(" | Extended | ") != std::string::npos;
  });
  EXPECT_EQ(After, Before);
#ifdef _WIN32
  const TRunResult Reg = RunProgram("reg.exe", {"query", "HKCU\\" + U8(Menu)});
  ASSERT_EQ(Reg.Code, 0) << Reg.Err;
  EXPECT_NE(Reg.Out.find("Extended"), std::string::npos) << Reg.Out;
  EXPECT_EQ(Reg.Out.find("icon"), std::string::npos) << Reg.Out;
#endif
}

// Makes the registry refuse every write into the key and its delete, readable as before, as it
// refuses a key its user may not write: through the registry's own security on Windows; on the
// store with SQLite itself, on the test's own store file, for every key of that name.
class TRefusedKey {
 public:
  TRefusedKey(const TestRegistry& ARegistry, const WideString& AKey) : FKey(AKey) {
#ifdef _WIN32
    static_cast<void>(ARegistry);
    // Everyone may read it, so that an export or a backup still can.
    FRefused = SetKeyAllowed(AKey, KEY_READ);
#else
    FStore = ARegistry.StorePath();
    // Folded names are stored as UTF-16BE; the name goes in as a bound parameter.
    std::string Folded;
    for (const char16_t C : WideFoldCase(AKey.substr(AKey.rfind(u'\\') + 1))) {
      Folded += static_cast<char>(C >> 8);
      Folded += static_cast<char>(C & 0xFF);
    }
    // The keys of that name, and the keys right below them.
    const std::string Named =
        "(SELECT id FROM registry_keys WHERE folded IN (SELECT folded FROM qv_refused))";
    const std::string Below = "(SELECT id FROM registry_keys WHERE parent IN " + Named + ")";
    const std::string Refuse = " BEGIN SELECT RAISE(ABORT, 'access refused'); END;";
    // Their values' writes, and the deletes of them and all they hold.
    std::string Sql = "CREATE TABLE qv_refused(folded BLOB);";
    Sql += "CREATE TRIGGER qv_refuse BEFORE INSERT ON registry_values WHEN NEW.key IN " + Named;
    Sql += Refuse;
    Sql += "CREATE TRIGGER qv_refuse_keys BEFORE DELETE ON registry_keys WHEN OLD.id IN " + Named;
    Sql += " OR OLD.id IN " + Below + Refuse;
    Sql += "CREATE TRIGGER qv_refuse_values BEFORE DELETE ON registry_values WHEN OLD.key IN ";
    Sql += Named + " OR OLD.key IN " + Below + Refuse;
    FRefused = Execute(Sql, &Folded);
#endif
  }
  TRefusedKey(const TRefusedKey&) = delete;
  TRefusedKey& operator=(const TRefusedKey&) = delete;
  ~TRefusedKey() { Allow(); }

  [[nodiscard]] bool Refused() const noexcept { return FRefused; }
  // Writable again, so that what the registry holds can be read back.
  void Allow() {
    if (!FRefused) return;
#ifdef _WIN32
    FRefused = !SetKeyRefused(FKey, false);
#else
    FRefused = !Execute(
        "DROP TRIGGER qv_refuse; DROP TRIGGER qv_refuse_keys; DROP TRIGGER qv_refuse_values;"
        "DROP TABLE qv_refused");
#endif
  }

 private:
#ifndef _WIN32
  // Runs ASql and, with AFolded, records that name as refused.
  [[nodiscard]] bool Execute(const std::string& ASql, const std::string* AFolded = nullptr) const {
    sqlite3* Db = nullptr;
    bool Done = sqlite3_open(FStore.c_str(), &Db) == SQLITE_OK &&
                sqlite3_exec(Db, ASql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (Done && AFolded) {
      sqlite3_stmt* Insert = nullptr;
      Done = sqlite3_prepare_v2(Db, "INSERT INTO qv_refused(folded) VALUES (?1)", -1, &Insert,
                                nullptr) == SQLITE_OK &&
             sqlite3_bind_blob(Insert, 1, AFolded->data(), static_cast<int>(AFolded->size()),
                               SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(Insert) == SQLITE_DONE;
      sqlite3_finalize(Insert);
    }
    sqlite3_close(Db);
    return Done;
  }
  std::filesystem::path FStore;
#endif
  WideString FKey;
  bool FRefused = false;
};

// A write refused part way: the tool prints the changes that were made, as after a success,
// then the error, and exits with 1; what it printed is what the registry holds.
TEST_F(ShellVerbsChangesTest, AWriteRefusedPartWayPrintsWhatWasWrittenThenTheError) {
  const WideString ExtKey = u"." + Ext;
  const WideString Verb = ExtKey + u"\\shell\\new";
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(Reg.OpenKey(Verb + u"\\command", true));
  }
  const std::vector<std::string> Before = Snapshot(HKEY_CLASSES_ROOT, ExtKey);
  TRefusedKey Refused(Registry, Verb + u"\\command");
  ASSERT_TRUE(Refused.Refused());
  // The verb key's caption, icon and Extended are written; the command key refuses.
  const TRunResult Set = Tool({"set", ExtArg, "new", "--caption", "New", "--icon", "", "--extended",
                               "--command", "new.exe", "--scope", "classes"});
  // A second run, quiet: its caption is written, and nothing printed but the error.
  const TRunResult Quiet = Tool({"set", ExtArg, "new", "--caption", "Other", "--command",
                                 "other.exe", "--scope", "classes", "-q"});
  Refused.Allow();
  ASSERT_FALSE(Refused.Refused());

  EXPECT_EQ(Set.Code, 1) << Set.Out;
  EXPECT_FALSE(Set.Err.empty());
  const std::string Key = "HKEY_CLASSES_ROOT\\" + U8(Verb);
  EXPECT_EQ(Set.Out, "set " + Key + ": the default value = \"New\"\n" + "set " + Key +
                         ": \"icon\" = \"\"\n" + "set " + Key + ": \"Extended\" = \"\"\n");
  EXPECT_EQ(Quiet.Code, 1);
  EXPECT_EQ(Quiet.Out, "");
  EXPECT_FALSE(Quiet.Err.empty());
  // Exactly the values printed, and the quiet run's caption, are in the registry.
  std::vector<std::string> Added;
  for (const std::string& Line : Snapshot(HKEY_CLASSES_ROOT, ExtKey)) {
    if (std::find(Before.begin(), Before.end(), Line) == Before.end()) {
      Added.push_back(Line.substr(0, Line.rfind('|')));
    }
  }
  const std::string At = U8(Verb);
  std::vector<std::string> Printed{At + " |  | type 1 ", At + " | icon | type 1 ",
                                   At + " | Extended | type 1 "};
  std::sort(Added.begin(), Added.end());
  std::sort(Printed.begin(), Printed.end());
  EXPECT_EQ(Added, Printed);
  EXPECT_EQ(GetString(HKEY_CLASSES_ROOT, Verb, u""), u"Other");
  EXPECT_FALSE(HasValue(HKEY_CLASSES_ROOT, Verb + u"\\command", u""));
}

// A repair refused part way: the removal made before the refused one is printed with the
// report, the refusal among its errors, exit 1; the registry holds what it says.
TEST_F(ShellVerbsTest, ADoctorFixRefusedPartWayPrintsTheRemovalMadeThenTheError) {
  const TempFolder Temp("shellverbs-refused-fix-" + ExtArg);
  const std::string Gone = U8((Temp.Path() / "gone" / "tool.exe").u16string());
  const WideString Shell = u"." + Ext + u"\\shell\\";
  for (const char16_t* Name : {u"a", u"b"}) {
    PutString(HKEY_CLASSES_ROOT, Shell + Name + u"\\command", u"",
              Utf8ToWide("\"" + Gone + "\" \"%1\""));
  }
  const std::filesystem::path Backups = Temp.Path() / "backups";
  std::filesystem::create_directories(Backups);
  TRefusedKey Refused(Registry, Shell + u"b");
  ASSERT_TRUE(Refused.Refused());
  const TRunResult Fix = Tool({"doctor", ExtArg, "--fix", "--scope", "classes", "--backup-folder",
                               U8(Backups.u16string())});
  Refused.Allow();
  ASSERT_FALSE(Refused.Refused());

  EXPECT_EQ(Fix.Code, 1) << Fix.Out;
  EXPECT_NE(Fix.Out.find("backed up to "), std::string::npos) << Fix.Out;
  const std::string Deleted = "deleted HKEY_CLASSES_ROOT\\" + U8(Shell);
  EXPECT_NE(Fix.Out.find(Deleted + "a with its subkeys\n"), std::string::npos) << Fix.Out;
  EXPECT_EQ(Fix.Out.find(Deleted + "b"), std::string::npos) << Fix.Out;
  EXPECT_NE(Fix.Err.find("shellverbs doctor: " + ExtArg + ": "), std::string::npos) << Fix.Err;
  EXPECT_FALSE(HasKey(HKEY_CLASSES_ROOT, Shell + u"a"));
  EXPECT_TRUE(HasKey(HKEY_CLASSES_ROOT, Shell + u"b\\command"));
}

}  // namespace
}  // namespace quorvane::test
