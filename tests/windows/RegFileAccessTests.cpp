// Export, import and backups over keys that refuse access, made with the registry's own
// security: a failure is raised, never taken for success.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"
#include "tests/windows/KeySecurity.h"

namespace {

using quorvane::test::SetKeyRefused;

void Put(const WideString& Key, const WideString& Name, const WideString& Value) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(Name, Value);
}

std::optional<WideString> Get(const WideString& Key, const WideString& Name) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return std::nullopt;
  return Reg.ReadString(Name);
}

class RefusedRegFile : public ::testing::Test {
 protected:
  RefusedRegFile() { Menu.SetExt(ShortString(Ext)); }
  void Deny(const WideString& Path) {
    ASSERT_TRUE(SetKeyRefused(Path, true)) << WideToUtf8(Path);
    FDenied.push_back(Path);
  }
  void TearDown() override {
    for (const auto& Path : FDenied) static_cast<void>(SetKeyRefused(Path, false));
  }
  // A version 5.00 file of Body, "{ext}" standing for the extension's key.
  [[nodiscard]] std::string File(std::string Body) const {
    const std::string Key = WideToUtf8(ExtKey);
    for (auto At = Body.find("{ext}"); At != std::string::npos; At = Body.find("{ext}")) {
      Body.replace(At, 5, Key);
    }
    return "Windows Registry Editor Version 5.00\r\n\r\n" + Body;
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"aclreg");
  WideString ExtKey = u"." + Ext;
  TContextMenu Menu{nullptr};
  std::vector<WideString> FDenied;
};

TEST_F(RefusedRegFile, AnImportIntoARefusedKeyRaises) {
  Put(ExtKey + u"\\shell\\open", u"", u"Stored");
  Deny(ExtKey + u"\\shell\\open");
  const auto Message = MessageOf<ERegistryException>([&] {
    Menu.ImportFromBytes(
        File("[HKEY_CLASSES_ROOT\\{ext}]\r\n@=\"Alias\"\r\n\r\n"
             "[HKEY_CLASSES_ROOT\\{ext}\\shell\\open]\r\n@=\"Open\"\r\n"));
  });
  ASSERT_TRUE(Message.has_value());
  EXPECT_NE(Message->find(u"shell\\open"), WideString::npos) << WideToUtf8(*Message);
  // The real registry cannot undo the first key's write: the message names it.
  EXPECT_EQ(Get(ExtKey, u""), WideString(u"Alias"));
  EXPECT_NE(Message->find(u"written \"HKEY_CLASSES_ROOT\\" + ExtKey + u"\""), WideString::npos)
      << WideToUtf8(*Message);
}

// A key whose values can be read but whose subkeys cannot be listed: a backup of it would lack
// them without a word.
TEST_F(RefusedRegFile, AKeyThatCannotBeListedEndsTheExport) {
  Put(ExtKey, u"", u"Stored");
  Put(ExtKey + u"\\shell\\open\\command", u"", u"tool.exe");
  ASSERT_TRUE(
      quorvane::test::SetKeyAllowed(ExtKey + u"\\shell", KEY_QUERY_VALUE | STANDARD_RIGHTS_READ));
  FDenied.push_back(ExtKey + u"\\shell");
  const auto Message =
      MessageOf<ERegistryException>([&] { static_cast<void>(Menu.ExportToBytes()); });
  ASSERT_TRUE(Message.has_value());
  EXPECT_NE(Message->find(ExtKey + u"\\shell"), WideString::npos) << WideToUtf8(*Message);
}

// A top key of the export that refuses to be read is no missing key: the export raises,
// naming it, as for a key below the top, and a save whose backup it is writes nothing.
struct RefusedTop {
  const char* Label;
  const char16_t* Denied;  // below the classes root, "{ext}" the extension's key
  TContextMenuTarget Target;
};

void PrintTo(const RefusedTop& Case, std::ostream* Os) { *Os << Case.Label; }

class RefusedTopKey : public RefusedRegFile, public ::testing::WithParamInterface<RefusedTop> {};

TEST_P(RefusedTopKey, EndsTheExportAndTheSave) {
  const RefusedTop& Case = GetParam();
  WideString Denied(Case.Denied);
  Denied.replace(Denied.find(u"{ext}"), 5, ExtKey);
  Put(ExtKey, u"", u"Stored");
  Put(ExtKey + u"\\shell\\open\\command", u"", u"tool.exe");
  Put(u"SystemFileAssociations\\" + ExtKey + u"\\shell\\view\\command", u"", u"view.exe");
  Deny(Denied);
  Menu.SetTarget(Case.Target);
  const auto Message =
      MessageOf<ERegistryException>([&] { static_cast<void>(Menu.ExportToBytes()); });
  ASSERT_TRUE(Message.has_value()) << "read as missing";
  EXPECT_NE(Message->find(u"HKEY_CLASSES_ROOT\\" + Denied + u"\""), WideString::npos)
      << WideToUtf8(*Message);

  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("qv-refused-" + WideToUtf8(Ext));
  std::filesystem::create_directories(Folder);
  Menu.SetBackupFolder(Folder.u16string());
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"print");
  Item->SetCommand(AnsiString(u"print.exe"));
  EXPECT_TRUE(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }).has_value());
  EXPECT_TRUE(std::filesystem::is_empty(Folder)) << "a backup lacking the key was written";
  std::filesystem::remove_all(Folder);
  // Readable again, so that a write the save made would show.
  ASSERT_TRUE(SetKeyRefused(Denied, false));
  EXPECT_EQ(Get(ExtKey + u"\\shell\\print\\command", u""), std::nullopt);
  EXPECT_EQ(Get(u"SystemFileAssociations\\" + ExtKey + u"\\shell\\print\\command", u""),
            std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Tops, RefusedTopKey,
    ::testing::Values(RefusedTop{"TheExtensionKey", u"{ext}", TContextMenuTarget::Extension},
                      RefusedTop{"TheSystemShellKey", u"SystemFileAssociations\\{ext}\\shell",
                                 TContextMenuTarget::System}),
    [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
