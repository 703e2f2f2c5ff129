// The Win32 side of the platform seams: the ANSI code page, the file test, the locale's decimal
// separator, the executable's name and the indirect strings of MUIVerb.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "platform/classes/Forms.h"
#include "platform/shell/Shell.h"
#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

namespace {

struct NarrowCase {
  const char* Label;
  WideString Wide;
  std::string Narrow;
};

class AnsiCodePage : public ::testing::TestWithParam<NarrowCase> {};

// The tests run with Windows-1252 as the ANSI code page, as a Western system has it.
TEST(AnsiCodePage, IsWindows1252HereSoTheTablesApply) { EXPECT_EQ(GetACP(), 1252u); }

TEST_P(AnsiCodePage, UnrepresentableGivesTheDefaultCharacter) {
  EXPECT_EQ(WideToNarrow(GetParam().Wide), GetParam().Narrow);
}

const NarrowCase kNarrowCases[] = {
    // The converter's best fit would give look-alikes: "A", "c", "1/2", "-".
    {"AWithMacronIsNoA", u"\u0100", "?"},
    {"CWithAcuteIsNoC", u"\u0107", "?"},
    {"FractionIsNotSpelled", u"\u00BD", "\xBD"},
    {"MinusSignIsNoHyphen", u"\u2212", "?"},
    {"TwoPairsTwoCharacters", u"\U0001F600\U0001F601", "??"},
    {"PairThenLoneLow", WideString(u"\U0001F600") + char16_t(0xDC00), "??"},
    {"LoneHighThenLetter", WideString(1, char16_t(0xD800)) + u"x", "?x"},
};

INSTANTIATE_TEST_SUITE_P(Table, AnsiCodePage, ::testing::ValuesIn(kNarrowCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(AnsiCodePage, LongTextsConvertWhole) {
  const WideString Wide(100000, u'\u00E4');
  EXPECT_EQ(WideToNarrow(Wide), std::string(100000, '\xE4'));
  EXPECT_EQ(NarrowToWide(std::string(100000, '\x80')), WideString(100000, u'\u20AC'));
}

class WinFileExists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device Random;
    FDir = std::filesystem::temp_directory_path() / ("quorvane-wfe-" + std::to_string(Random()));
    std::filesystem::create_directories(FDir / "folder");
    std::ofstream(FDir / "file.ico") << "x";
  }
  void TearDown() override {
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
  }
  WideString Path(const char* Name) const { return (FDir / Name).u16string(); }

  std::filesystem::path FDir;
};

TEST_F(WinFileExists, AFileHeldOpenWithoutSharingStillExists) {
  const std::wstring Name = (FDir / "file.ico").wstring();
  const HANDLE Held = CreateFileW(Name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(Held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileExists(Path("file.ico")));
  CloseHandle(Held);
}

TEST_F(WinFileExists, DirectoriesInAnySpellingAreNoFiles) {
  EXPECT_FALSE(FileExists(Path("folder")));
  EXPECT_FALSE(FileExists(Path("folder") + u"\\"));
  EXPECT_FALSE(FileExists(u"C:\\"));
  EXPECT_TRUE(FileExists(Path("FILE.ICO")));
  EXPECT_FALSE(FileExists(Path("*.ico")));
}

// Links made outside the program by the test's fixture, in "links" beside it: to a file, to a
// folder and to nothing.
TEST(WinFileLinks, ALinkCountsByItsTarget) {
  const WideString Exe = ExeFileName();
  const WideString Base = Exe.substr(0, Exe.rfind(u'\\') + 1) + u"links\\";
  ASSERT_TRUE(FileExists(Base + u"file")) << "the fixture that makes the links did not run";
  EXPECT_TRUE(FileExists(Base + u"to-file"));
  EXPECT_FALSE(FileExists(Base + u"to-folder"));
  EXPECT_FALSE(FileExists(Base + u"dangling"));
}

TEST(WinLocale, DecimalSeparatorIsTheUserLocales) {
  wchar_t Expected[8] = {};
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Expected, 8), 1);
  EXPECT_EQ(GetLocaleFormatSettings().DecimalSeparator, static_cast<WideChar>(Expected[0]));
  // Set by the test's environment to a locale that writes a comma.
  EXPECT_EQ(GetLocaleFormatSettings().DecimalSeparator, u',');
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
}

TEST(WinExeName, IsThisProgramsFullPath) {
  const WideString Name = ExeFileName();
  ASSERT_GE(Name.size(), 3u);
  EXPECT_EQ(Name[1], u':');
  EXPECT_TRUE(FileExists(Name));
  EXPECT_EQ(TitleFromExeName(Name), u"platform_win_tests");
}

// Through SHLoadIndirectString: a plain text is its own text, a resource that cannot be
// loaded resolves to nothing.
TEST(WinIndirectString, ResolvesThroughTheShellOrNotAtAll) {
  EXPECT_EQ(LoadIndirectString(u"Edit as text"), std::optional<WideString>(u"Edit as text"));
  EXPECT_EQ(LoadIndirectString(u"@qv-no-such-library.dll,-101"), std::nullopt);
}

}  // namespace
