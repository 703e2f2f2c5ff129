// The program's main block, run whole in this test program (which therefore has no
// QApplication of its own): a start-up function looks at the running program and closes its
// window, which ends the loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "app/qt/QtProgram.h"
#include "tests/support/TestRegistry.h"

namespace {

struct Seen {
  bool Ran = false;
  QStringList Arguments;  // what remains once Qt has taken its own options
  Qt::LayoutDirection Direction = Qt::LeftToRight;
  QString Title;
  QString StyleSheet;
};
Seen GSeen;

QWidget* MainWindow() {
  for (QWidget* Window : QApplication::topLevelWidgets()) {
    if (Window->objectName() == QLatin1String("fmMain")) return Window;
  }
  return nullptr;
}

// Runs in every QApplication's constructor; the look happens once the loop runs.
void LookAtTheProgram() {
  QTimer::singleShot(0, [] {
    GSeen.Ran = true;
    GSeen.Arguments = QApplication::arguments();
    GSeen.Direction = QGuiApplication::layoutDirection();
    GSeen.StyleSheet = qApp->styleSheet();
    if (QWidget* Window = MainWindow()) {
      GSeen.Title = Window->windowTitle();
      Window->close();
    } else {
      QApplication::exit(2);
    }
  });
}
Q_COREAPP_STARTUP_FUNCTION(LookAtTheProgram)

// Qt's own options on the command line change nothing: the program takes none.
TEST(ProgramTest, GivesQtNoneOfItsCommandLine) {
  TestRegistry Registry;
  std::vector<std::string> Words = {"ContextMenu", "-reverse",    "-qwindowtitle",
                                    "Other",       "-style",      "windows",
                                    "-stylesheet", "missing.qss", "extra"};
  std::vector<char*> Argv;
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);

  EXPECT_EQ(quorvane::app::RunProgram(static_cast<int>(Words.size()), Argv.data()), 0);
  ASSERT_TRUE(GSeen.Ran);
  EXPECT_EQ(GSeen.Arguments.join(QLatin1Char(' ')).toStdString(), "ContextMenu");
  EXPECT_EQ(GSeen.Direction, Qt::LeftToRight);
  EXPECT_EQ(GSeen.Title, QStringLiteral("Quorvane \"TContextMenu\" Example"));
  EXPECT_TRUE(GSeen.StyleSheet.isEmpty());
}

}  // namespace
