// shellverbs order, and list in the order Explorer shows the verbs: the verb order first, the
// default verb its first, then Position's top and bottom.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Plants four verbs for the test's extension under the current user, runs the order command on
// them and checks the shell key's default value, the printed text and the sequence that list gives
// back. The constructor sets up the same starting registry for each test. ListedNames reduces the
// JSON to its verb names, so that a whole sequence is compared at once. Where nothing may be
// written, snapshots from before and after the runs are compared.
class ShellVerbsOrderTest : public ShellVerbsTest {
 protected:
  ShellVerbsOrderTest() {
    for (const WideString Name : {u"open", u"print", u"edit", u"top"}) {
      PlantVerb(Name, Name, Name + u".exe \"%1\"");
    }
    // Position Top keeps this verb at the head of the listing although no test names it in an
    // order.
    PutString(HKEY_CURRENT_USER, UserShell + u"\\top", u"Position", u"Top");
  }

  std::vector<std::string> ListedNames(const nlohmann::json& List) {
    std::vector<std::string> Names;
    for (const auto& Verb : List.at("verbs")) Names.push_back(Verb.at("name"));
    return Names;
  }
};

TEST_F(ShellVerbsOrderTest, WritesTheOrderOnlyWhenItChanges) {
  // PRINT finds the verb planted as print, and the value stores the planted spelling, not the
  // typed one.
  const TRunResult Run = Tool({"order", ExtArg, "PRINT", "edit"});
  ASSERT_EQ(Run.Code, 0) << Run.Err;
  EXPECT_EQ(Run.Out,
            "set HKEY_CURRENT_USER\\" + U8(UserShell) + ": the default value = \"print,edit\"\n");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell, u""), u"print,edit");

  // The order asked for next is the stored one, so the run must report no change and leave the
  // snapshot equal.
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Again = Tool({"order", ExtArg, "print", "edit"});
  ASSERT_EQ(Again.Code, 0) << Again.Err;
  EXPECT_EQ(Again.Out, "Nothing to change.\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

TEST_F(ShellVerbsOrderTest, ListShowsTheVerbsInExplorersOrderWithTheDefaultVerbFirst) {
  ASSERT_EQ(Tool({"order", ExtArg, "print", "edit", "-q"}).Code, 0);
  const nlohmann::json List = ListJson();
  EXPECT_EQ(List.at("order"), nlohmann::json::array({"print", "edit"}));
  // The named verbs first, the default verb ahead; the one at the top moves there.
  EXPECT_EQ(ListedNames(List), (std::vector<std::string>{"top", "print", "edit", "open"}));

  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("Order: print, edit (the first is the default verb)\n"),
            std::string::npos)
      << Text.Out;
  EXPECT_LT(Text.Out.find("\nprint\n"), Text.Out.find("\nedit\n"));
  EXPECT_LT(Text.Out.find("\nedit\n"), Text.Out.find("\nopen\n"));

  // A new default verb goes first; the others keep the places named.
  ASSERT_EQ(Tool({"order", ExtArg, "open", "print", "edit", "-q"}).Code, 0);
  // Unnamed, open came last; named first, it becomes the default verb, yet top is still listed
  // ahead of it.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell, u""), u"open,print,edit");
  EXPECT_EQ(ListedNames(ListJson()), (std::vector<std::string>{"top", "open", "print", "edit"}));
}

TEST_F(ShellVerbsOrderTest, AnUnknownOrTwiceNamedVerbWritesNothing) {
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Unknown = Tool({"order", ExtArg, "print", "nothere"});
  EXPECT_EQ(Unknown.Code, 1);
  EXPECT_NE(Unknown.Err.find("No verb \"nothere\""), std::string::npos) << Unknown.Err;
  // Names are compared without regard to case, so print and Print are one verb. This is a usage
  // error with exit code 2, while an unknown verb gives 1.
  const TRunResult Twice = Tool({"order", ExtArg, "print", "Print"});
  EXPECT_EQ(Twice.Code, 2);
  EXPECT_EQ(Twice.Err,
            "shellverbs order: the verb \"Print\" is named twice; see shellverbs order --help\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

}  // namespace
}  // namespace quorvane::test
