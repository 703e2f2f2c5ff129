// The store's backend takes key paths as the system does, as NUL-terminated strings: a path ends
// at its first NUL, whatever follows it, also when the same backend was given the path before
// with something else after the NUL, or without one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/TestRegistry.h"

namespace {

using namespace std::string_literals;
using quorvane::registry::Backend;
using quorvane::registry::CreateStoreBackend;
using quorvane::registry::KeyHandle;
using quorvane::registry::kFileNotFound;
using quorvane::registry::kSuccess;

TEST(StorePath, APathEndsAtItsFirstNul) {
  TestRegistry Registry;
  std::unique_ptr<Backend> B = CreateStoreBackend(Registry.StorePath());
  std::unique_ptr<KeyHandle> Key;
  ASSERT_EQ(B->CreateKey(HKEY_CURRENT_USER, u"Software\\Cut\0Rest\\More"s, KEY_ALL_ACCESS, Key),
            kSuccess);
  // The forms one after another, each against what the one before left behind.
  const std::vector<std::pair<std::u16string, quorvane::registry::Status>> Opens = {
      {u"Software\\Cut"s, kSuccess},
      {u"Software\\Cut\0Other"s, kSuccess},
      {u"Software\\Cut\0Rest\\More"s, kSuccess},
      {u"Software\\Cut\\Rest"s, kFileNotFound},
      {u"Software\\Cut\0Other"s, kSuccess},
      {u"Software\\Cut\\Rest\\More"s, kFileNotFound},
      {u"Software\\Other\0Cut"s, kFileNotFound},
      {u"\0Software\\Cut"s, kSuccess},
  };
  for (const auto& [Path, Expected] : Opens) {
    std::unique_ptr<KeyHandle> Opened;
    EXPECT_EQ(B->OpenKey(HKEY_CURRENT_USER, Path, KEY_READ, Opened), Expected)
        << WideToUtf8(WideString(Path.c_str()));
  }
  std::unique_ptr<KeyHandle> Cut;
  ASSERT_EQ(B->OpenKey(HKEY_CURRENT_USER, u"Software\\Cut"s, KEY_READ, Cut), kSuccess);
  std::vector<WideString> Names;
  EXPECT_EQ(B->EnumKeys(*Cut, Names), kSuccess);
  EXPECT_TRUE(Names.empty());
  EXPECT_EQ(B->DeleteKeyTree(HKEY_CURRENT_USER, u"Software\\Cut\0Rest"s), kSuccess);
  std::unique_ptr<KeyHandle> Gone;
  EXPECT_EQ(B->OpenKey(HKEY_CURRENT_USER, u"Software\\Cut"s, KEY_READ, Gone), kFileNotFound);
  B->Release();
}

}  // namespace
