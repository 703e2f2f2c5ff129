// shellverbs on the verbs a real registry holds for all files (tests/support/VerbFixture.h):
// what `list` shows of them, and that the commands that write touch nothing but what they name.
// On Windows the all-files key is every program's: the tests look at the fixture's own verbs
// (and the verbs they add are the fixture's too), one test at a time.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"
#include "tests/support/VerbFixture.h"

namespace quorvane::test {
namespace {

class ShellVerbsStarTest : public ShellVerbsTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Folder);
    std::ofstream(Icon) << "icon";
    Planted.Plant(Utf8ToWide(Icon.string()), Utf8ToWide((Folder / "missing.ico").string()));
  }
  void TearDown() override {
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  // Every key and value of the user's all-files key, and of the menu its verbs share. On
  // Windows, where other programs and tests use the all-files key meanwhile, the fixture's verbs
  // and shared menu, and where a write meant for a verb would land when its path lost the
  // verb's name: the values of * but its default value (an alias other tests save and put
  // back), and the default value of its shell key.
  static std::vector<std::string> Keys() {
#ifdef _WIN32
    const WideString Star(kAllFilesUserKey);
    const WideString Shell = Star + u"\\shell";
    std::vector<std::string> Lines;
    for (const std::string& Line : Snapshot(HKEY_CURRENT_USER, Star)) {
      if (Line.rfind(U8(Star) + " | ", 0) == 0 && Line.rfind(U8(Star) + " |  | ", 0) != 0) {
        Lines.push_back(Line);
      }
      if (Line.rfind(U8(Shell) + " |  | ", 0) == 0) Lines.push_back(Line);
    }
    for (const char16_t* Name : kFixtureVerbs) {
      for (auto& Line : Snapshot(HKEY_CURRENT_USER, Shell + u"\\" + Name)) Lines.push_back(Line);
    }
#else
    std::vector<std::string> Lines = Snapshot(HKEY_CURRENT_USER, kAllFilesUserKey);
#endif
    for (auto& Line : Snapshot(HKEY_CURRENT_USER, WideString(kUserClasses) + kSharedMenuKey)) {
      Lines.push_back(Line);
    }
    return Lines;
  }
  std::string Exported() {
    const TRunResult Run = Tool({"export", "*", "-"});
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    return Run.Out;
  }

  TAllFilesVerbs Planted;
  std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("shellverbs-star-" + ExtArg);
  std::filesystem::path Icon = Folder / "tool.ico";
};

constexpr char16_t kShell[] = u"Software\\Classes\\*\\shell\\";

// The lines of a snapshot that are not in or below the key.
std::vector<std::string> Without(std::vector<std::string> Lines, const WideString& Key) {
  const std::string Path = U8(Key);
  std::erase_if(Lines, [&](const std::string& Line) { return SnapshotLineIn(Line, Path); });
  return Lines;
}

const nlohmann::json& Named(const nlohmann::json& Verbs, const std::string& Name) {
  for (const auto& Verb : Verbs) {
    if (Verb.at("name") == Name) return Verb;
  }
  throw std::runtime_error("no verb " + Name);
}

struct Listed {
  const char* Name;
  const char* Kind;
  const char* ShownCaption;
  std::vector<std::string> SubVerbs;
};

TEST_F(ShellVerbsStarTest, ListShowsEveryVerbWithItsKindCaptionAndSubVerbs) {
  const TRunResult Run = Tool({"list", "*", "--scope", "user", "--json"});
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  const nlohmann::json Json = nlohmann::json::parse(Run.Out);
  EXPECT_EQ(Json.at("explorerKey"), "*");
  // The fixture's verbs; on Windows other programs' for all files show beside them.
  nlohmann::json Verbs = nlohmann::json::array();
  for (const auto& Verb : Json.at("verbs")) {
    if (Verb.at("name").get<std::string>().rfind("Qv", 0) == 0) Verbs.push_back(Verb);
  }
  ASSERT_EQ(Verbs.size(), 6u) << Run.Out;
  const std::vector<Listed> Expected{
      {"QvArchive", "submenu", "Archive", {"pack", "unpack"}},
      {"QvEdit", "command", "Edit as text", {}},
      {"QvOpenHere", "command", "Open here", {}},
      {"QvPreview", "command", "Preview", {}},
      {"QvShare", "handler", "Share", {}},
      {"QvTools", "submenu", nullptr, {"hash", "sign"}},
  };
  for (const Listed& Want : Expected) {
    SCOPED_TRACE(Want.Name);
    const nlohmann::json& Verb = Named(Verbs, Want.Name);
    EXPECT_EQ(Verb.at("kind"), Want.Kind);
    // An indirect caption is resolved on Windows only.
    if (Want.ShownCaption) {
      EXPECT_EQ(Verb.at("shownCaption"), Want.ShownCaption);
    }
    std::vector<std::string> Subs;
    for (const auto& Sub : Verb.at("subverbs")) Subs.push_back(Sub.at("name"));
    std::sort(Subs.begin(), Subs.end());
    EXPECT_EQ(Subs, Want.SubVerbs);
  }
  const nlohmann::json& Edit = Named(Verbs, "QvEdit");
  EXPECT_EQ(Edit.at("caption"), "edit");
  EXPECT_EQ(Edit.at("iconFound"), true);
  EXPECT_EQ(Edit.at("shield"), true);
  EXPECT_EQ(Edit.at("separatorBefore"), true);
  EXPECT_EQ(Edit.at("programmaticOnly"), true);
  EXPECT_EQ(Edit.at("disabled"), true);
  EXPECT_EQ(Edit.at("shown"), false);
  EXPECT_EQ(Edit.at("appliesTo"), nullptr);
  const nlohmann::json& Open = Named(Verbs, "QvOpenHere");
  EXPECT_EQ(Open.at("appliesTo"), U8(kAppliesTo));
  EXPECT_EQ(Open.at("multiSelectModel"), "Single");
  EXPECT_EQ(Open.at("separatorAfter"), true);
  EXPECT_EQ(Open.at("shown"), true);
  // A missing icon is reported, never fatal.
  EXPECT_EQ(Named(Verbs, "QvPreview").at("iconFound"), false);
  EXPECT_EQ(Named(Verbs, "QvShare").at("neverDefault"), true);
  const nlohmann::json& Pack = Named(Named(Verbs, "QvArchive").at("subverbs"), "pack");
  EXPECT_EQ(Pack.at("kind"), "command");
  EXPECT_EQ(Pack.at("command"), "packer a \"%1\"");
  EXPECT_EQ(Named(Named(Verbs, "QvTools").at("subverbs"), "sign").at("kind"), "handler");

  const TRunResult Text = Tool({"list", "*", "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("\nQvArchive\n  caption  \n  shown as Archive\n  kind     submenu\n"),
            std::string::npos)
      << Text.Out;
  EXPECT_NE(Text.Out.find("  subverbs\n    pack\n      caption  Pack here\n"), std::string::npos)
      << Text.Out;
  EXPECT_NE(Text.Out.find("missing.ico,0 (not found)\n"), std::string::npos) << Text.Out;
}

TEST_F(ShellVerbsStarTest, SetOfAnotherVerbLeavesEveryOtherByteAsItWas) {
  const std::vector<std::string> Before = Keys();
  const TRunResult Set = Tool({"set", "*", "QvNew", "--command", "extra.exe \"%1\""});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  const WideString Extra = kShell + WideString(u"QvNew");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Extra + u"\\command", u""), u"extra.exe \"%1\"");
  EXPECT_EQ(Without(Keys(), Extra), Before);
}

// A submenu is no command: an option set on it is all that is written.
TEST_F(ShellVerbsStarTest, SetOfAnOptionOnASubmenuWritesOnlyThatOption) {
  const WideString Archive = kShell + WideString(u"QvArchive");
  std::vector<std::string> Expected = Keys();
  const TRunResult Set = Tool({"set", "*", "qvarchive", "--extended"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(Set.Out, "set HKEY_CURRENT_USER\\" + U8(Archive) + ": \"Extended\" = \"\"\n");
  std::vector<std::string> After = Keys();
  const std::string Added = U8(Archive) + " | Extended | type 1 | 00 00";
  ASSERT_EQ(std::count(After.begin(), After.end(), Added), 1) << Set.Out;
  std::erase(After, Added);
  EXPECT_EQ(After, Expected);

  // Nor does it get a command line.
  const TRunResult Command = Tool({"set", "*", "QvArchive", "--command", "x.exe"});
  EXPECT_EQ(Command.Code, 1);
  EXPECT_EQ(Command.Err,
            "The verb \"QvArchive\" runs no command line (a submenu): --command is not set on "
            "it.\n");
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, Archive + u"\\command"));
}

TEST_F(ShellVerbsStarTest, RemoveRemovesExactlyOneKey) {
  const std::vector<std::string> Before = Keys();
  const TRunResult Remove = Tool({"remove", "*", "QvPreview"});
  ASSERT_EQ(Remove.Code, 0) << Remove.Err;
  const WideString Preview = kShell + WideString(u"QvPreview");
  EXPECT_EQ(Remove.Out, "deleted HKEY_CURRENT_USER\\" + U8(Preview) + " with its subkeys\n");
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, Preview));
  EXPECT_EQ(Keys(), Without(Before, Preview));
}

TEST_F(ShellVerbsStarTest, ADryRunOfEachWritingCommandWritesNothing) {
#ifndef _WIN32
  const std::string Before = Exported();
#endif
  const std::vector<std::string> SnapshotBefore = Keys();
  for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
           {"set", "*", "QvEdit", "--caption", "Changed", "--no-extended", "--dry-run"},
           {"set", "*", "QvNew", "--command", "new.exe", "--dry-run"},
           {"disable", "*", "QvOpenHere", "--dry-run"},
           {"enable", "*", "QvEdit", "--dry-run"},
           {"remove", "*", "QvTools", "--dry-run"},
           {"import", "*", "-", "--replace", "--dry-run"}}) {
    SCOPED_TRACE(Args[0] + " " + Args[2]);
    const std::string File = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                             U8(kAllFilesUserKey) + "\\shell\\QvStore]\r\n@=\"Only\"\r\n";
    const TRunResult Run = Tool(Args, File);
    ASSERT_EQ(Run.Code, 0) << Run.Err;
    EXPECT_EQ(Run.Out.rfind("would ", 0), 0u) << Run.Out;
#ifndef _WIN32
    // The whole key: on the store it is the test's own.
    EXPECT_EQ(Exported(), Before);
#endif
  }
  EXPECT_EQ(Keys(), SnapshotBefore);
}

// Text beyond the narrow code page is stored and listed exactly.
TEST_F(ShellVerbsStarTest, AWideCaptionAndCommandRoundTrip) {
  const WideString Caption = u"\u041e\u0442\u043a\u0440\u044b\u0442\u044c \u7de8\u96c6";
  const WideString Command = u"C:\\\u7de8\u96c6\\run.exe \"%1\"";
  const TRunResult Set =
      Tool({"set", "*", "QvStore", "--caption", U8(Caption), "--command", U8(Command)});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kShell + WideString(u"QvStore"), u""), Caption);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kShell + WideString(u"QvStore\\command"), u""), Command);

  const TRunResult Run = Tool({"list", "*", "--scope", "user", "--json"});
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  const nlohmann::json Json = nlohmann::json::parse(Run.Out);
  const nlohmann::json& Wide = Named(Json.at("verbs"), "QvStore");
  EXPECT_EQ(Wide.at("caption"), U8(Caption));
  EXPECT_EQ(Wide.at("shownCaption"), U8(Caption));
  EXPECT_EQ(Wide.at("command"), U8(Command));
  const TRunResult Text = Tool({"list", "*", "--scope", "user"});
  EXPECT_NE(Text.Out.find("  caption  " + U8(Caption) + "\n"), std::string::npos) << Text.Out;
  EXPECT_NE(Text.Out.find("  command  " + U8(Command) + "\n"), std::string::npos) << Text.Out;
}

}  // namespace
}  // namespace quorvane::test
