// A program that only reads asks the store not to make a missing file: the registry then reads
// as empty, nothing is made, and a write is refused rather than lost.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;
using quorvane::registry::SetCreateMissingStore;

class MissingStore : public ::testing::Test {
 protected:
  MissingStore() { SetCreateMissingStore(false); }
  ~MissingStore() override { SetCreateMissingStore(true); }

  TestRegistry Registry;
  fs::path Folder = Registry.StorePath().parent_path() / "not-made";
  fs::path Path = Folder / "registry.db";
};

TEST_F(MissingStore, ReadsAsEmptyAndMakesNothing) {
  TRegistry Reg(CreateStoreBackend(Path));
  for (const TRootKey Root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    Reg.SetRootKey(Root);
    EXPECT_FALSE(Reg.KeyExists(u"Software\\Classes"));
    EXPECT_FALSE(Reg.OpenKeyReadOnly(u".pas"));
    ASSERT_TRUE(Reg.OpenKeyReadOnly(u""));
    TStringList Names;
    Reg.GetKeyNames(Names);
    EXPECT_TRUE(Names.empty());
    EXPECT_FALSE(Reg.HasSubKeys());
    EXPECT_FALSE(Reg.ValueExists(u""));
    Reg.CloseKey();
  }
  EXPECT_FALSE(fs::exists(Folder));
}

TEST_F(MissingStore, RefusesAWriteAndMakesNothing) {
  {
    TRegistry Reg(CreateStoreBackend(Path));
    Reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(Reg.OpenKey(u"Software\\Classes\\.pas", true));
    EXPECT_THROW(Reg.WriteString(u"", u"x"), ERegistryException);
  }
  EXPECT_FALSE(fs::exists(Folder));
}

// Made by another program meanwhile, the store is read as it is.
TEST_F(MissingStore, AStoreThatIsThereIsUsed) {
  SetCreateMissingStore(true);
  {
    TRegistry Reg(CreateStoreBackend(Path));
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(u"Software\\Classes\\.pas", true));
    Reg.WriteString(u"", u"Pascal");
  }
  SetCreateMissingStore(false);
  TRegistry Reg(CreateStoreBackend(Path));
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u".pas"));
  EXPECT_EQ(Reg.ReadString(u""), u"Pascal");
}

}  // namespace
