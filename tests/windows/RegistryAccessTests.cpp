// Keys that exist but refuse access, made with the registry's own security: what the accessor
// and the component make of them on the real registry.
#include <gtest/gtest.h>

#include <memory>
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

class RefusedKeys : public ::testing::Test {
 protected:
  // Refuses every access to Path from now until the test ends.
  void Deny(const WideString& Path) {
    ASSERT_TRUE(SetKeyRefused(Path, true)) << WideToUtf8(Path);
    FDenied.push_back(Path);
  }
  // Lets the store's cleanup delete what the test refused.
  void TearDown() override {
    for (const auto& Path : FDenied) static_cast<void>(SetKeyRefused(Path, false));
  }
  static std::unique_ptr<TRegistry> Accessor(std::uint32_t Access) {
    auto Reg = std::make_unique<TRegistry>(Access);
    Reg->SetRootKey(HKEY_CLASSES_ROOT);
    return Reg;
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"acl");
  WideString ExtKey = u"." + Ext;
  std::vector<WideString> FDenied;
};

TEST_F(RefusedKeys, TheAccessorNeitherFindsNorOpensThem) {
  Put(ExtKey, u"", u"alias");
  Deny(ExtKey);
  auto Reader = Accessor(KEY_READ);
  EXPECT_FALSE(Reader->KeyExists(ExtKey));
  EXPECT_FALSE(Reader->OpenKeyReadOnly(ExtKey));
  EXPECT_FALSE(Reader->HasCurrentKey());
  auto Writer = Accessor(KEY_WRITE);
  EXPECT_FALSE(Writer->OpenKey(ExtKey, true));
  EXPECT_FALSE(Writer->OpenKey(ExtKey, false));
  EXPECT_FALSE(Writer->DeleteKey(ExtKey));
}

// The registry deletes a tree key by key: a refused key deep inside must stop the deletion
// before the keys enumerated ahead of it are gone.
TEST_F(RefusedKeys, DeleteKeyLeavesATreeWithARefusedKeyWhole) {
  Put(ExtKey + u"\\a", u"v", u"x");
  Put(ExtKey + u"\\b\\c", u"", u"y");
  Put(ExtKey + u"\\d", u"", u"z");
  Deny(ExtKey + u"\\b\\c");
  auto Reg = Accessor(KEY_ALL_ACCESS);
  EXPECT_FALSE(Reg->DeleteKey(ExtKey));
  for (const WideString& Key : {ExtKey, ExtKey + u"\\a", ExtKey + u"\\b", ExtKey + u"\\d"}) {
    EXPECT_TRUE(Reg->KeyExists(Key)) << WideToUtf8(Key);
  }
  ASSERT_TRUE(Reg->OpenKeyReadOnly(ExtKey + u"\\a"));
  EXPECT_EQ(Reg->ReadString(u"v"), u"x");
}

TEST_F(RefusedKeys, ASaveWhoseExtensionKeyIsRefusedFailsItsFirstWrite) {
  Put(ExtKey, u"", u"old");
  Deny(ExtKey);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  int Fired = 0;
  Menu.SetOnCreateEntry([&](TObject*) { ++Fired; });
  EXPECT_EQ(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }),
            WideString(u"Fehler beim Setzen der Daten f\u00fcr ''"));
  EXPECT_EQ(Fired, 0);
}

// The real registry keeps what a save wrote before a refused write: Changes() lists exactly
// those writes, never the refused one.
TEST_F(RefusedKeys, AFailedSaveRecordsOnlyTheWritesItMade) {
  const WideString Entry = ExtKey + u"\\shell\\open";
  Put(Entry + u"\\command", u"", u"old.exe");
  Deny(Entry + u"\\command");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetCaption(ShortString(u"Open"));
  Item->SetCommand(AnsiString(u"new.exe"));
  EXPECT_TRUE(MessageOf<ERegistryException>([&] { Menu.SaveToRegistry(); }).has_value());
  std::vector<std::string> Recorded;
  for (const TRegChange& Change : Menu.Changes()) {
    Recorded.push_back(WideToUtf8(Change.Key) + "|" + WideToUtf8(Change.ValueName));
  }
  const std::string Root = "HKEY_CLASSES_ROOT\\";
  EXPECT_EQ(Recorded, (std::vector<std::string>{Root + WideToUtf8(ExtKey) + "|",
                                                Root + WideToUtf8(Entry) + "|",
                                                Root + WideToUtf8(Entry) + "|icon"}));
  auto Reader = Accessor(KEY_READ);
  ASSERT_TRUE(Reader->OpenKeyReadOnly(Entry));
  EXPECT_EQ(Reader->ReadString(u""), u"Open");
  EXPECT_TRUE(Reader->ValueExists(u"icon"));
}

// A verb key that refuses to be read is there: its removal is refused, never reported as the
// removal of a verb that does not exist.
TEST_F(RefusedKeys, RemoveVerbOfARefusedVerbKeyRaisesAndLeavesIt) {
  const WideString Verb = ExtKey + u"\\shell\\open";
  Put(Verb + u"\\command", u"", u"tool.exe");
  Deny(Verb);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  EXPECT_TRUE(MessageOf<ERegistryException>([&] {
                static_cast<void>(Menu.RemoveVerb(u"open"));
              }).has_value());
  EXPECT_TRUE(Menu.Changes().empty());
  ASSERT_TRUE(SetKeyRefused(Verb, false));
  EXPECT_TRUE(Accessor(KEY_READ)->KeyExists(Verb + u"\\command"));
}

TEST_F(RefusedKeys, ALoadTakesARefusedExtensionKeyForOneWithoutValues) {
  Put(ExtKey, u"", u"Stored");
  Deny(ExtKey);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetAlias(ShortString(u"Kept"));
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.Alias().Bytes(), "Kept");
  EXPECT_EQ(Menu.Items().Count(), 0);
}

// The entry key is refused, its command key is not: the entry loads with no caption and no icon,
// and never with the values of the key opened before it.
TEST_F(RefusedKeys, ALoadReadsARefusedEntryKeyAsHavingNoValues) {
  const WideString Shell = ExtKey + u"\\shell";
  Put(Shell, u"", u"the shell key's own");
  Put(Shell + u"\\a", u"", u"Caption of a");
  Put(Shell + u"\\a\\command", u"", u"a.exe");
  Put(Shell + u"\\b", u"", u"Caption of b");
  Put(Shell + u"\\b\\command", u"", u"b.exe");
  Deny(Shell + u"\\a");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 2);
  const TContextMenuItem& A = *Menu.Items().Items(0);
  EXPECT_EQ(A.Name(), u"a");
  EXPECT_EQ(A.Caption().Bytes(), "");
  EXPECT_EQ(A.Icon(), u"");
  EXPECT_EQ(A.Command().Bytes(), "a.exe");
  EXPECT_EQ(Menu.Items().Items(1)->Caption().Bytes(), "Caption of b");
}

// The same in the AllVerbs load, whose verb keys are listed to find their command keys: one
// that cannot be listed still finds its command.
TEST_F(RefusedKeys, AnAllVerbsLoadFindsTheCommandBelowARefusedOrUnlistableVerbKey) {
  const WideString Shell = ExtKey + u"\\shell";
  Put(Shell + u"\\a\\command", u"", u"a.exe");
  Put(Shell + u"\\b\\command", u"", u"b.exe");
  Put(Shell + u"\\b", u"", u"Caption of b");
  Deny(Shell + u"\\a");
  ASSERT_TRUE(
      quorvane::test::SetKeyAllowed(Shell + u"\\b", KEY_QUERY_VALUE | STANDARD_RIGHTS_READ));
  FDenied.push_back(Shell + u"\\b");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 2);
  const struct {
    const char16_t* Command;
    const char16_t* Shown;
  } Rows[] = {{u"a.exe", u"a"}, {u"b.exe", u"Caption of b"}};
  for (int I = 0; I < 2; ++I) {
    const TContextMenuItem& Item = *Menu.Items().Items(I);
    SCOPED_TRACE(WideToUtf8(Item.Name()));
    EXPECT_EQ(Item.Kind(), TContextMenuVerbKind::Command);
    EXPECT_TRUE(Item.HasCommand());
    EXPECT_EQ(Item.WideCommand(), Rows[I].Command);
    EXPECT_EQ(Item.ShownCaption(), Rows[I].Shown);
  }
}

TEST_F(RefusedKeys, ALoadFindsNoEntriesBelowARefusedShellKey) {
  const WideString Shell = ExtKey + u"\\shell";
  Put(Shell + u"\\a\\command", u"", u"a.exe");
  Deny(Shell);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.Items().Count(), 0);
}

}  // namespace
