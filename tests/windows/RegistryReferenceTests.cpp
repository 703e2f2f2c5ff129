// Behaviour of the real registry, as Wine's implementation of it shows, in which the embedded
// store differs: Wine goes beyond the documented limits of key names and depth, which the store
// keeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"

namespace {

class RegistryReference : public ::testing::Test {
 protected:
  static std::unique_ptr<TRegistry> Accessor(std::uint32_t Access = KEY_ALL_ACCESS) {
    auto Reg = std::make_unique<TRegistry>(Access);
    Reg->SetRootKey(HKEY_CLASSES_ROOT);
    return Reg;
  }
  void Create(const WideString& Path) { ASSERT_TRUE(Accessor()->OpenKey(Path, true)); }
  TStringList KeyNames(const WideString& Path) {
    auto Reg = Accessor(KEY_READ);
    TStringList Names;
    if (Reg->OpenKeyReadOnly(Path)) Reg->GetKeyNames(Names);
    return Names;
  }

  TestRegistry Store;
  WideString Base = Store.UniqueName(u"ref");
};

TEST_F(RegistryReference, KeyNamesUpTo256Characters) {
  EXPECT_TRUE(Accessor()->OpenKey(Base + u"\\" + WideString(256, u'k'), true));
  EXPECT_TRUE(Accessor()->KeyExists(Base + u"\\" + WideString(256, u'K')));
  EXPECT_FALSE(Accessor()->OpenKey(Base + u"\\" + WideString(257, u'k'), true));
  EXPECT_EQ(KeyNames(Base).size(), 1u);
}

TEST_F(RegistryReference, KeysNestDeeperThan512Levels) {
  WideString Path = Base;
  auto Reg = Accessor();
  for (int Level = 2; Level <= 600; ++Level) {
    Path += u"\\k";
    if (Level % 16 == 0 || Level == 600) {
      ASSERT_TRUE(Reg->OpenKey(Path, true)) << Level;
    }
  }
  EXPECT_TRUE(Reg->KeyExists(Path));
  EXPECT_TRUE(Reg->DeleteKey(Base));
  EXPECT_FALSE(Reg->KeyExists(Base));
}

}  // namespace
