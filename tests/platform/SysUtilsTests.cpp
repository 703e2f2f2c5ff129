/*
 * Checks number formatting, exception text, the file test and the expansion of environment names
 * against fixed expectations. Formatting and expansion are tables of cases run through one
 * parameterized test each. The file tests work on a real folder that is made and removed around
 * each test. Two pieces of process-wide state are touched, FormatSettings and one environment
 * variable, and both are put back or removed afterwards. The link and expansion tests are built
 * only where _WIN32 is not defined.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/SysUtils.h"

namespace {

struct FloatCase {
  const char* Label;
  long double Value;
  const char16_t* Point;
  const char16_t* Comma;
};

void PrintTo(const FloatCase& C, std::ostream* Os) { *Os << C.Label; }

class FloatFormat : public ::testing::TestWithParam<FloatCase> {};

// Both settings are passed explicitly, so the result does not hang on FormatSettings; the two
// expected texts differ at most in the separator.
TEST_P(FloatFormat, GeneralFormatWith15Digits) {
  TFormatSettings Point, Comma;
  Point.DecimalSeparator = u'.';
  Comma.DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(GetParam().Value, Point), GetParam().Point);
  EXPECT_EQ(FloatToStr(GetParam().Value, Comma), GetParam().Comma);
}

// The limit is 15 significant digits: 0.1234567890123456789 is cut after ...345, and the 6 that
// follows rounds it up to ...346. A number of 15 integer digits stays fixed while 1.5e20, with 21,
// turns scientific; on the small side 0.00012 stays fixed and 0.0000012 does not.
const FloatCase kFloatCases[] = {
    {"One", 1.0f, u"1", u"1"},
    {"OneAndAHalf", 1.5f, u"1.5", u"1,5"},
    // The float nearest to 1.1, widened exactly: its own digits, not the decimal 1.1.
    {"FloatOnePointOne", static_cast<long double>(1.1f), u"1.10000002384186", u"1,10000002384186"},
    {"DoubleOnePointOne", 1.1L, u"1.1", u"1,1"},
    {"Zero", 0.0L, u"0", u"0"},
    {"Negative", -2.25L, u"-2.25", u"-2,25"},
    {"Hundred", 100.0L, u"100", u"100"},
    {"SmallFixed", 0.00012L, u"0.00012", u"0,00012"},
    {"TinyScientific", 0.0000012L, u"1.2E-6", u"1,2E-6"},
    {"LargeScientific", 1.5e20L, u"1.5E20", u"1,5E20"},
    {"FifteenDigitsFixed", 123456789012345.0L, u"123456789012345", u"123456789012345"},
    {"RoundsTo15Digits", 0.1234567890123456789L, u"0.123456789012346", u"0,123456789012346"},
};

INSTANTIATE_TEST_SUITE_P(Table, FloatFormat, ::testing::ValuesIn(kFloatCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The overload without settings must read FormatSettings at each call. EXPECT_EQ does not leave
// the test on a mismatch, so the saved settings are restored even then.
TEST(FloatFormat, UsesTheProcessSettings) {
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(1.5L), u"1,5");
  FormatSettings.DecimalSeparator = u'.';
  EXPECT_EQ(FloatToStr(1.5L), u"1.5");
  FormatSettings = Saved;
}

TEST(Exception, WhatIsTheMessageInUtf8) {
  const Exception E(u"Gr\u00F6\u00DFe \u20AC");
  EXPECT_EQ(E.Message(), u"Gr\u00F6\u00DFe \u20AC");
  // The literal is split before the e, which would otherwise be read as another hex digit of \x9F.
  EXPECT_STREQ(E.what(),
               "Gr\xC3\xB6\xC3\x9F"
               "e \xE2\x82\xAC");
  const EFileNotFoundException F(u"x");
  // Read through the base, the message shows that the derived constructor hands its text on.
  const Exception& Base = F;
  EXPECT_EQ(Base.Message(), u"x");
}

class FileExistsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number makes it unlikely that two runs share a folder, which TearDown of one
    // would delete under the other.
    std::random_device Random;
    FDir = std::filesystem::temp_directory_path() / ("quorvane-fe-" + std::to_string(Random()));
    std::filesystem::create_directories(FDir / "folder");
    std::ofstream(FDir / "file.ico") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  WideString Path(const char* Name) const { return (FDir / Name).u16string(); }

  std::filesystem::path FDir;
};

TEST_F(FileExistsTest, FilesOnly) {
  EXPECT_TRUE(FileExists(Path("file.ico")));
  EXPECT_FALSE(FileExists(Path("folder")));
  EXPECT_FALSE(FileExists(Path("missing.ico")));
  // A suffix such as an icon index belongs to the name and is not stripped.
  EXPECT_FALSE(FileExists(Path("file.ico") + u",0"));
  EXPECT_FALSE(FileExists(u""));
  // Cut at the NUL, the name would be that of the existing file.ico.
  EXPECT_FALSE(FileExists(Path("file.ico") + WideString(1, u'\0') + u"junk"));
}

#ifndef _WIN32
TEST_F(FileExistsTest, LinkCountsByItsTarget) {
  std::filesystem::create_symlink(FDir / "file.ico", FDir / "to-file");
  std::filesystem::create_directory_symlink(FDir / "folder", FDir / "to-folder");
  // The link itself exists but its target is never made, so the answer must come from following
  // it.
  std::filesystem::create_symlink(FDir / "missing", FDir / "dangling");
  EXPECT_TRUE(FileExists(Path("to-file")));
  EXPECT_FALSE(FileExists(Path("to-folder")));
  EXPECT_FALSE(FileExists(Path("dangling")));
}

// The expansion that reports the names it leaves: each one as written, the scan going on from
// its second % as Windows does, and an answer of false ending the text there.
struct ExpandCase {
  // GoOn is what the callback answers for each name; OnlyLongNames decides whether a name filter
  // is passed at all. Reported lists the names in the order of the calls.
  const char* Label;
  const char16_t* Text;
  bool GoOn;
  bool OnlyLongNames;
  const char16_t* Expected;
  std::vector<WideString> Reported;
};

std::ostream& operator<<(std::ostream& Out, const ExpandCase& Case) { return Out << Case.Label; }

class ExpandReporting : public ::testing::TestWithParam<ExpandCase> {
 protected:
  // The cases also rely on QV_EXPAND_NONE not being set in the environment.
  void SetUp() override { ::setenv("QV_EXPAND_SET", "value", 1); }
  void TearDown() override { ::unsetenv("QV_EXPAND_SET"); }
};

TEST_P(ExpandReporting, ReportsEachNameItLeaves) {
  const ExpandCase& Case = GetParam();
  std::vector<WideString> Reported;
  const auto OnUnknown = [&](std::u16string_view Name) {
    Reported.emplace_back(Name);
    return Case.GoOn;
  };
  const auto LongNames = [](std::u16string_view Name) { return Name.size() > 1; };
  // The + makes the lambda a plain function pointer, so that nullptr can stand for no filter.
  EXPECT_EQ(ExpandEnvironmentText(Case.Text, OnUnknown, Case.OnlyLongNames ? +LongNames : nullptr),
            Case.Expected);
  EXPECT_EQ(Reported, Case.Reported);
  // The plain expansion is the one that goes on past every name.
  if (Case.GoOn && !Case.OnlyLongNames) {
    EXPECT_EQ(ExpandEnvironmentText(Case.Text), Case.Expected);
  }
}

// In UnknownOpensTheNext the % closing QV_EXPAND_NONE opens the name x, and the % closing x opens
// QV_EXPAND_SET, which is replaced. In EmptyNameIsNoName the pair %% reports nothing, but its
// second % opens a name of one space. In RefusedNamesStayUnreported the name 1 has one character,
// so the filter turns it down and it stays in the text unreported.
const ExpandCase kExpandCases[] = {
    {"Known", u"a %QV_EXPAND_SET% b", true, false, u"a value b", {}},
    {"UnknownOpensTheNext",
     u"%QV_EXPAND_NONE%x%QV_EXPAND_SET%",
     true,
     false,
     u"%QV_EXPAND_NONE%xvalue",
     {u"QV_EXPAND_NONE", u"x"}},
    {"EmptyNameIsNoName", u"100%% %QV_EXPAND_SET%", true, false, u"100%% value", {u" "}},
    {"FalseEndsTheText",
     u"pre %QV_EXPAND_NONE% %QV_EXPAND_SET%",
     false,
     false,
     u"pre ",
     {u"QV_EXPAND_NONE"}},
    {"RefusedNamesStayUnreported",
     u"%1% %QV_EXPAND_NONE%",
     true,
     true,
     u"%1% %QV_EXPAND_NONE%",
     {u"QV_EXPAND_NONE"}},
};
INSTANTIATE_TEST_SUITE_P(Table, ExpandReporting, ::testing::ValuesIn(kExpandCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });
#endif

}  // namespace
