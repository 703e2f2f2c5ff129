// The window's Apply, like every save off Windows, puts the verbs into the desktop's menus: here
// Dolphin's service menu, in XDG folders of the test's own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/qt/uMain.h"
#include "tests/app/Entries.h"
#include "tests/app/QtEnvironment.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;

// Whether the process has GIO, the projection's MIME look-up, mapped.
bool GioMapped() {
  std::ifstream Maps("/proc/self/maps");
  const std::string Text((std::istreambuf_iterator<char>(Maps)), std::istreambuf_iterator<char>());
  return Text.find("/libgio-2.0.so") != std::string::npos;
}

// Before any test: a program that links GIO has it mapped already.
const bool GGioAtStart = GioMapped();

// The projection over XDG folders of the test's own, on.
fs::path ProjectInto(const TestRegistry& ARegistry) {
  const fs::path Root = ARegistry.StorePath().parent_path() / "xdg";
  ::setenv("XDG_DATA_HOME", (Root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (Root / "system").c_str(), 1);
  ::setenv("QUORVANE_DESKTOP", "on", 1);
  return Root;
}

TEST(DesktopWindowTest, ApplyProjectsTheVerbsIntoDolphinsMenu) {
  TestRegistry Registry;
  quorvane::test::Seed({{u"Open", u"Open", u"cat \"%1\"", u""}});
  const fs::path Root = ProjectInto(Registry);
  {
    TfmMain Form;
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    QTreeWidget* List = Form.lwMenuItems;
    List->setCurrentItem(List->topLevelItem(0), 2);
    QTest::keyClick(List, Qt::Key_F2);
    QLineEdit* Editor = nullptr;
    for (QLineEdit* Candidate : List->viewport()->findChildren<QLineEdit*>()) {
      if (Candidate->isVisible()) Editor = Candidate;
    }
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClicks(Editor, QStringLiteral("view"));
    QTest::keyClick(Editor, Qt::Key_Return);
    // The editor goes once the list has taken the name.
    ASSERT_TRUE(quorvane::test::WaitFor([List] {
      for (QLineEdit* Candidate : List->viewport()->findChildren<QLineEdit*>()) {
        if (Candidate->isVisible()) return false;
      }
      return true;
    }));
    Form.btApply->click();
  }
  ::setenv("QUORVANE_DESKTOP", "off", 1);
  std::ifstream In(Root / "data/kio/servicemenus/quorvane-pas.desktop");
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ASSERT_EQ(quorvane::test::Stored().size(), 2u);
  EXPECT_NE(Text.find("[Desktop Action view]"), std::string::npos) << Text;
  EXPECT_NE(Text.find("\nExec=cat %f\n"), std::string::npos) << Text;
}

// The window's start loads and draws the list, which needs no GIO: it is opened by the first
// projection, the one Apply makes.
TEST(DesktopWindowTest, GioIsOpenedByTheFirstProjectionNotByTheStart) {
  EXPECT_FALSE(GGioAtStart);
  if (GioMapped()) GTEST_SKIP() << "an earlier test in this process has projected";
  TestRegistry Registry;
  quorvane::test::Seed({{u"Open", u"Open", u"cat \"%1\"", u""}});
  const fs::path Root = ProjectInto(Registry);
  {
    TfmMain Form;
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
    ASSERT_EQ(Form.lwMenuItems->topLevelItemCount(), 1);
    EXPECT_FALSE(GioMapped());
    // A save that writes projects; the change enables Apply.
    Form.lwMenuItems->topLevelItem(0)->setText(lcCaption, QStringLiteral("Open it"));
    ASSERT_TRUE(Form.btApply->isEnabled());
    Form.btApply->click();
    EXPECT_TRUE(GioMapped());
  }
  ::setenv("QUORVANE_DESKTOP", "off", 1);
  EXPECT_TRUE(fs::exists(Root / "data/kio/servicemenus/quorvane-pas.desktop"));
}

}  // namespace
