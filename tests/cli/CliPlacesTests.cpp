// shellverbs on the shell's own places (":background" and the others) in place of EXT: each
// command reaches the place's own key, and JSON gives the place as written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// Takes one verb through set, list, export, remove, import and doctor at each of six shell places,
// and checks after the writing steps that the place's own key was reached. The steps depend on
// their order: the export must hold the verb before remove deletes it, and doctor needs the verb
// that import brings back. A PlaceCase pairs the argument given to the tool with the registry key
// expected for it, and the fixture derives the verb's key and a temporary folder from that pair.
struct PlaceCase {
  const char* Argument;  // as written on the command line
  const char16_t* Key;   // below the classes
};

// GoogleTest finds this overload through the argument's namespace and prints the place in its
// messages instead of the struct's raw bytes.
void PrintTo(const PlaceCase& Case, std::ostream* Os) { *Os << Case.Argument; }

class ShellVerbsPlaceTest : public ShellVerbsTest, public ::testing::WithParamInterface<PlaceCase> {
 protected:
  ShellVerbsPlaceTest() {
    // The verb's name is the test's own: the place's key is shared.
    FCreated.push_back(VerbKey);
    fs::create_directories(Folder);
  }
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  ~ShellVerbsPlaceTest() override {
    std::error_code Ignored;
    fs::remove_all(Folder, Ignored);
  }

  // These initializers run before the constructor's body, which already uses VerbKey and Folder.
  std::string Place = GetParam().Argument;
  WideString VerbKey = kUserClasses + (GetParam().Key + (u"\\shell\\" + Ext));
  fs::path Folder = fs::temp_directory_path() / ("shellverbs-place-" + ExtArg);
};

TEST_P(ShellVerbsPlaceTest, SetListExportRemoveImportAndDoctorReachThePlacesKey) {
  // The program name is made up for this test, so that doctor has a missing program to report at
  // the end.
  const std::string Command = "qvmissing" + ExtArg + ".exe -d \"%V\"";
  const TRunResult Set =
      Tool({"set", Place, ExtArg, "--caption", "Open a terminal here", "--command", Command});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, VerbKey, u""), u"Open a terminal here");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, VerbKey + u"\\command", u""), Utf8ToWide(Command));

  const TRunResult List = Tool({"list", Place, "--scope", "user", "--json"});
  ASSERT_EQ(List.Code, 0) << List.Err;
  const nlohmann::json Json = nlohmann::json::parse(List.Out);
  EXPECT_EQ(Json.at("ext"), Place);
  EXPECT_EQ(Json.at("explorerKey"), U8(GetParam().Key));
  const nlohmann::json* Verb = FindVerb(Json, ExtArg);
  ASSERT_NE(Verb, nullptr) << List.Out;
  EXPECT_EQ(Verb->at("command"), Command);

  const std::string File = U8((Folder / "place.reg").u16string());
  const TRunResult Export = Tool({"export", Place, File});
  ASSERT_EQ(Export.Code, 0) << Export.Err;
  const TRunResult Remove = Tool({"remove", Place, ExtArg});
  ASSERT_EQ(Remove.Code, 0) << Remove.Err;
  EXPECT_EQ(Remove.Out, "deleted HKEY_CURRENT_USER\\" + U8(VerbKey) + " with its subkeys\n");
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, VerbKey));

  // The verb is gone by now, so the command read back can only come from the exported file.
  const TRunResult Import = Tool({"import", Place, File});
  ASSERT_EQ(Import.Code, 0) << Import.Err;
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, VerbKey + u"\\command", u""), Utf8ToWide(Command));

  // A finding makes doctor exit with 1; the report names the verb, its full key and the program it
  // looked for.
  const TRunResult Doctor = Tool({"doctor", Place, "--scope", "user"});
  EXPECT_EQ(Doctor.Code, 1) << Doctor.Err;
  EXPECT_NE(Doctor.Out.find(ExtArg + " (HKEY_CURRENT_USER\\" + U8(VerbKey) +
                            "): program not found: qvmissing" + ExtArg + ".exe\n"),
            std::string::npos)
      << Doctor.Out;
  ASSERT_EQ(Tool({"remove", Place, ExtArg, "-q"}).Code, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, ShellVerbsPlaceTest,
                         ::testing::Values(PlaceCase{":directory", u"Directory"},
                                           PlaceCase{":background", u"Directory\\Background"},
                                           PlaceCase{":drive", u"Drive"},
                                           PlaceCase{":folder", u"Folder"},
                                           PlaceCase{":allobjects", u"AllFilesystemObjects"},
                                           PlaceCase{":desktop", u"DesktopBackground"}),
                         [](const ::testing::TestParamInfo<PlaceCase>& Info) {
                           // Skips the colon, which GoogleTest does not allow in a test name:
                           // ":drive" becomes "drive".
                           return std::string(Info.param.Argument + 1);
                         });

}  // namespace
}  // namespace quorvane::test
