// The information record: what its constructor stores, its text, and the box that shows it.
#include <gtest/gtest.h>

#include <ostream>

#include "component/uBase.h"
#include "component/uFileCtrls.h"
#include "platform/classes/SysUtils.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/FakeDialogs.h"

namespace {

// Sets the decimal separator for one test and puts the old one back.
class DecimalSeparatorScope {
 public:
  // Keeps the whole global settings record, though just the separator changes, so the destructor
  // can restore it in one assignment.
  explicit DecimalSeparatorScope(WideChar Separator) : FOld(FormatSettings) {
    FormatSettings.DecimalSeparator = Separator;
  }
  // A copy would put the old settings back a second time, possibly over those of a later scope.
  DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
  DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;
  ~DecimalSeparatorScope() { FormatSettings = FOld; }

 private:
  TFormatSettings FOld;
};

// The texts all differ, so two swapped fields would show. 2.25 is exact in a float, which makes
// the plain comparison sound.
TEST(ComponentAbout, StoresTheArgumentsInTheirFieldsDespiteTheDifferentOrder) {
  const TComponentAbout About(ShortString(u"Name"), 2.25f, ShortString(u"The copyright"),
                              ShortString(u"The author"), ShortString(u"https://example.org"));
  EXPECT_EQ(About.Component(), ShortString(u"Name"));
  EXPECT_EQ(About.Version(), 2.25f);
  EXPECT_EQ(About.Copyright(), ShortString(u"The copyright"));
  EXPECT_EQ(About.Author(), ShortString(u"The author"));
  EXPECT_EQ(About.Homepage(), ShortString(u"https://example.org"));
}

// One row of the table: the inputs that vary and the full text expected. Label also becomes part
// of the test's name, so it must be unique and hold just letters, digits and underscores.
struct AboutCase {
  const char* Label;
  // GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
  // instead of the struct's raw bytes.
  friend void PrintTo(const AboutCase& C, std::ostream* Os) { *Os << C.Label; }
  float Version;
  WideChar Separator;
  const char16_t* Homepage;
  const char16_t* Want;
};

class AboutTextTest : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutTextTest, JoinsTheEightPiecesWithLfCrBreaks) {
  const AboutCase& C = GetParam();
  // Must be in force while AboutText runs, since the version's separator follows the global
  // settings: 1.5 reads "v1.5" or "v1,5".
  const DecimalSeparatorScope Scope(C.Separator);
  const TComponentAbout About(ShortString(u"Probe"), C.Version, ShortString(u"(c) 2026 Probe"),
                              ShortString(u"A. Author"), ShortString(C.Homepage));
  EXPECT_EQ(About.AboutText(), WideString(C.Want));
}

// A whole version shows no separator, so both 1.0 rows expect "v1". 1.1f is exactly
// 1.10000002384185791015625, which 15 significant digits round to 1.10000002384186. The breaks are
// LF before CR, the reverse of the usual Windows order.
INSTANTIATE_TEST_SUITE_P(
    Versions, AboutTextTest,
    ::testing::Values(
        AboutCase{"One_Point", 1.0f, u'.', u"h", u"Probe v1\n\r(c) 2026 Probe A. Author\n\rh"},
        AboutCase{"One_Comma", 1.0f, u',', u"h", u"Probe v1\n\r(c) 2026 Probe A. Author\n\rh"},
        AboutCase{"OneAndHalf_Point", 1.5f, u'.', u"h",
                  u"Probe v1.5\n\r(c) 2026 Probe A. Author\n\rh"},
        AboutCase{"OneAndHalf_Comma", 1.5f, u',', u"h",
                  u"Probe v1,5\n\r(c) 2026 Probe A. Author\n\rh"},
        // The nearest float to 1.1, widened exactly, printed with 15 digits.
        AboutCase{"OnePointOne_Point", 1.1f, u'.', u"h",
                  u"Probe v1.10000002384186\n\r(c) 2026 Probe A. Author\n\rh"},
        AboutCase{"OnePointOne_Comma", 1.1f, u',', u"h",
                  u"Probe v1,10000002384186\n\r(c) 2026 Probe A. Author\n\rh"},
        // The second break stays when there is no home page.
        AboutCase{"EmptyHomepage", 1.5f, u'.', u"", u"Probe v1.5\n\r(c) 2026 Probe A. Author\n\r"}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(ComponentAbout, AboutDlgShowsTheTextInAnInformationTaskDialog) {
  // Must exist before AboutDlg is called, so that the request lands in its list.
  FakeDialogs Dialogs;
  const TComponentAbout About(ShortString(u"Probe"), 1.5f, ShortString(u"Copy"),
                              ShortString(u"Auth"), ShortString(u"Home"));
  About.AboutDlg();
  // Fatal on failure, because front() on an empty list is undefined; the button check below does
  // the same.
  ASSERT_EQ(Dialogs.TaskDialogs.size(), 1u);
  const TTaskDialogRequest& Shown = Dialogs.TaskDialogs.front();
  EXPECT_EQ(Shown.Caption, WideString(u"Informationen"));
  EXPECT_EQ(Shown.Title, WideString(u"About..."));
  // Both texts are made under the same settings, so this test needs no separator scope.
  EXPECT_EQ(Shown.Text, About.AboutText());
  EXPECT_EQ(Shown.Icon, TMsgDlgType::mtInformation);
  ASSERT_EQ(Shown.Buttons.size(), 1u);
  EXPECT_EQ(Shown.Buttons.front(), WideString(u"S&chlie\u00dfen"));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST(ComponentAbout, TheComponentsRecordNamesItselfVersionOneWithoutHomepage) {
  const DecimalSeparatorScope Scope(u'.');
  const TContextMenu Menu(nullptr);
  const TComponentAbout& About = Menu.About();
  EXPECT_EQ(About.Component(), ShortString(u"ContextMenu"));
  EXPECT_EQ(About.Version(), 1.0f);
  EXPECT_EQ(About.Copyright(), ShortString(ContextMenuComponent_Copyright));
  EXPECT_EQ(About.Author(), ShortString(ContextMenuComponent_Author));
  EXPECT_TRUE(About.Homepage().IsEmpty());
  const WideString Want = u"ContextMenu v1\n\r" + WideString(ContextMenuComponent_Copyright) +
                          u" " + WideString(ContextMenuComponent_Author) + u"\n\r";
  EXPECT_EQ(About.AboutText(), Want);
}

}  // namespace
