// The desktop follows an import and a RemoveVerb as it follows a save; a dry run leaves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "component/DesktopProjection.h"
#include "component/uFileCtrls.h"
#include "tests/desktop/DesktopFixture.h"

namespace {

namespace fs = std::filesystem;

class DesktopChanges : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    // The base SetUp comes first, since it points the XDG variables at this test's folders before
    // the menu writes anything. A unique extension keeps the verbs apart from other keys in the
    // store.
    Ext = Registry.UniqueName();
    Menu.SetExt(ShortString(Ext));
  }
  // Hides the base's two-argument form and passes the extension as its stem, so Nemo("open") ends
  // in quorvane-<Ext>-open.nemo_action.
  [[nodiscard]] fs::path Nemo(const std::string& Id) const {
    return DesktopFixture::Nemo(WideToUtf8(Ext), Id);
  }
  [[nodiscard]] std::string File() const {
    return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\." + WideToUtf8(Ext) +
           "\\shell\\open\\command]\r\n@=\"cat %1\"\r\n";
  }

  WideString Ext;
  TContextMenu Menu{nullptr};
};

TEST_F(DesktopChanges, AnImportAndARemovalReachTheDesktopAndADryRunDoesNot) {
  Menu.SetDryRun(true);
  Menu.ImportFromBytes(File());
  EXPECT_FALSE(fs::exists(Nemo("open")));
  Menu.SetDryRun(false);
  Menu.ImportFromBytes(File());
  EXPECT_TRUE(fs::exists(Nemo("open")));

  Menu.SetDryRun(true);
  // RemoveVerb returns true in a dry run too, so only the file on disk tells the two removals
  // apart.
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_TRUE(fs::exists(Nemo("open")));
  Menu.SetDryRun(false);
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_FALSE(fs::exists(Nemo("open")));
}

}  // namespace
