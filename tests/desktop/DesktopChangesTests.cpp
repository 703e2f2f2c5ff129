// The desktop follows an import and a RemoveVerb as it follows a save; a dry run leaves it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "component/DesktopProjection.h"
#include "component/uFileCtrls.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;

class DesktopChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = fs::temp_directory_path() / ("qv-desktop-changes-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root);
    Set("QUORVANE_DESKTOP", "on");
    Set("XDG_DATA_HOME", (Root / "data").string());
    Set("XDG_CONFIG_HOME", (Root / "config").string());
    Set("XDG_CONFIG_DIRS", (Root / "system").string());
    Ext = Registry.UniqueName();
    Menu.SetExt(ShortString(Ext));
  }
  void TearDown() override {
    for (const auto& [Name, Old] : Saved) {
      if (Old) {
        ::setenv(Name.c_str(), Old->c_str(), 1);
      } else {
        ::unsetenv(Name.c_str());
      }
    }
    fs::remove_all(Root);
  }
  void Set(const std::string& Name, const std::string& Value) {
    const char* Old = std::getenv(Name.c_str());
    Saved.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
    ::setenv(Name.c_str(), Value.c_str(), 1);
  }
  [[nodiscard]] fs::path Nemo(const std::string& Id) const {
    return Root / "data/nemo/actions" / ("quorvane-" + WideToUtf8(Ext) + "-" + Id + ".nemo_action");
  }
  [[nodiscard]] std::string File() const {
    return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\." + WideToUtf8(Ext) +
           "\\shell\\open\\command]\r\n@=\"cat %1\"\r\n";
  }

  TestRegistry Registry;
  fs::path Root;
  WideString Ext;
  TContextMenu Menu{nullptr};
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

TEST_F(DesktopChanges, AnImportAndARemovalReachTheDesktopAndADryRunDoesNot) {
  Menu.SetDryRun(true);
  Menu.ImportFromBytes(File());
  EXPECT_FALSE(fs::exists(Nemo("open")));
  Menu.SetDryRun(false);
  Menu.ImportFromBytes(File());
  EXPECT_TRUE(fs::exists(Nemo("open")));

  Menu.SetDryRun(true);
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_TRUE(fs::exists(Nemo("open")));
  Menu.SetDryRun(false);
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_FALSE(fs::exists(Nemo("open")));
}

}  // namespace
