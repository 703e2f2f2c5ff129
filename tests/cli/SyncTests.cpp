// shellverbs sync and list's "desktop" off Windows: the built program with the projection on,
// over XDG folders of the test's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/Text.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/TestRegistry.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// Drives the built program as a child process and checks how verbs in the registry relate to the
// desktop menu files under the XDG data folder. The tests save verbs, switch the projection
// through QUORVANE_DESKTOP, then compare list's "desktop" text, sync's output and the files on
// disk. These settings are environment variables of the test process, so their order relative to
// each run matters, and the first test counts on the projection being off at its start.
TRunResult Tool(const std::vector<std::string>& Args) {
  return RunProgram(QUORVANE_SHELLVERBS_PATH, Args);
}

class SyncTest : public ::testing::Test {
 protected:
  // Keeps the runs away from the user's own menus. Running it before each test also undoes the
  // changed XDG_DATA_HOME of the last test.
  void SetUp() override {
    Root = Registry.StorePath().parent_path() / "xdg";
    ::setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (Root / "system").c_str(), 1);
  }
  void TearDown() override { ::setenv("QUORVANE_DESKTOP", "off", 1); }

  // Returns list's "desktop" text for one verb, or a marker naming the missing verb, so a failed
  // comparison shows what went wrong.
  std::string Desktop(const std::string& Verb) {
    const TRunResult Run = Tool({"list", Ext, "--json", "--scope", "user"});
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    const nlohmann::json List = nlohmann::json::parse(Run.Out);
    for (const auto& V : List.at("verbs")) {
      if (V.at("name") == Verb) return V.at("desktop").get<std::string>();
    }
    return "<no verb " + Verb + ">";
  }

  // Declared before Ext, whose initializer calls it.
  TestRegistry Registry;
  std::string Ext = WideToUtf8(Registry.UniqueName());
  fs::path Root;
};

TEST_F(SyncTest, ListSaysWhatTheMenusHoldAndSyncBringsThemUpToDate) {
  // Saved with the projection off: the menus do not hold the verb yet.
  ASSERT_EQ(Tool({"set", Ext, "open", "--caption", "Open", "--command", "cat \"%1\""}).Code, 0);
  ASSERT_EQ(Tool({"set", Ext, "win", "--caption", "Win", "--command", "C:\\e.exe \"%1\""}).Code, 0);
  EXPECT_NE(Desktop("open").find("QUORVANE_DESKTOP=off"), std::string::npos);
  ::setenv("QUORVANE_DESKTOP", "on", 1);
  EXPECT_NE(Desktop("open").find("shellverbs sync " + Ext), std::string::npos);

  const TRunResult Sync = Tool({"sync", Ext});
  // A verb that cannot be projected is reported but does not fail the sync.
  EXPECT_EQ(Sync.Code, 0) << Sync.Err;
  EXPECT_NE(Sync.Out.find(Ext + ": win: not projected: the program"), std::string::npos)
      << Sync.Out;
  EXPECT_NE(Sync.Out.find("is a Windows path"), std::string::npos) << Sync.Out;
  EXPECT_EQ(Desktop("open"), "projected");
  EXPECT_NE(Desktop("win").find("Windows path"), std::string::npos);
  EXPECT_TRUE(fs::exists(Root / "data/kio/servicemenus" / ("quorvane-" + Ext + ".desktop")));

  // The whole store: the files of an extension that is gone go too.
  const fs::path Stale = Root / "data/nemo/actions/quorvane-gone-open.nemo_action";
  // An output stream does not create missing folders.
  fs::create_directories(Stale.parent_path());
  { std::ofstream(Stale) << "[Nemo Action]\n"; }
  const TRunResult All = Tool({"sync"});
  EXPECT_EQ(All.Code, 0) << All.Err;
  EXPECT_FALSE(fs::exists(Stale));
  EXPECT_TRUE(fs::exists(Root / "data/nemo/actions" / ("quorvane-" + Ext + "-open.nemo_action")));
}

TEST_F(SyncTest, AFileThatCannotBeWrittenEndsWithOne) {
  ASSERT_EQ(Tool({"set", Ext, "open", "--caption", "Open", "--command", "cat \"%1\""}).Code, 0);
  // Root/file is made an ordinary file, so no folder can be created below it, whatever the user's
  // rights.
  fs::create_directories(Root);
  { std::ofstream(Root / "file") << ""; }
  ::setenv("XDG_DATA_HOME", (Root / "file/data").c_str(), 1);
  const TRunResult Sync = Tool({"sync", Ext});
  EXPECT_EQ(Sync.Code, 1);
  EXPECT_NE(Sync.Err.find("cannot create the folder"), std::string::npos) << Sync.Err;
  // A save that cannot be projected keeps the registry's and says so.
  ::setenv("QUORVANE_DESKTOP", "on", 1);
  const TRunResult Set = Tool({"set", Ext, "view", "--caption", "View", "--command", "cat %1"});
  EXPECT_EQ(Set.Code, 1);
  EXPECT_NE(Set.Err.find("saved in the registry"), std::string::npos) << Set.Err;
  // The verb is listed although set ended with 1: that code reports the menus, not a lost save.
  EXPECT_NE(Tool({"list", Ext, "--scope", "user"}).Out.find("view"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::test
