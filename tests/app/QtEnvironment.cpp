/*
 * Creates the QApplication once before the first test and destroys it after the last, as a global
 * environment that registers itself during static initialisation.
 */
#include "tests/app/QtEnvironment.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

class QtEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    // The platform and directory variables must be set before QApplication is constructed; a
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The file dialog keeps its history in the toolkit's settings: never in the user's.
    FHome = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FHome->isValid());
    for (const char* Name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      qputenv(Name, FHome->filePath(QLatin1String(Name)).toLocal8Bit());
    }
    QStandardPaths::setTestModeEnabled(true);
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
  }
  void TearDown() override {
    FApp.reset();
    FHome.reset();
  }

 private:
  // QApplication keeps references to argc and argv, so they are members that outlive FApp.
  int FArgc = 1;
  char FName[10] = "app_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QTemporaryDir> FHome;
  std::unique_ptr<QApplication> FApp;
};

// googletest takes ownership of the environment and deletes it.
[[maybe_unused]] testing::Environment* const GQtEnvironment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
