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

}  // namespace
}  // namespace quorvane::test
