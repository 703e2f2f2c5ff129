// Which transaction an accessor's writes belong to, and when it is committed; and what the store
// remembers within one transaction (keys it found or created, the value it read last) never
// outlives what it describes: a deletion, a write or another's commit.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;

WideString Number(int I) { return Utf8ToWide(std::to_string(I)); }

struct Accessor {
  explicit Accessor(const fs::path& Path) : Reg(CreateStoreBackend(Path)) {
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
  }
  TRegistry Reg;
};

// On a thread of its own the store is another connection, as another process would be.
void OnOtherThread(const std::function<void()>& Body) { std::thread(Body).join(); }

class StoreTransaction : public ::testing::Test {
 protected:
  TestRegistry Registry;
  fs::path Path = Registry.StorePath();
};

// Each step runs in one writing accessor: what it finds must be the store's state after
// every step before it, whatever the store remembered of earlier steps.
struct Sequence {
  const char* Label;
  std::function<void(TRegistry&, const fs::path&)> Steps;
  std::function<void(TRegistry&)> Check;  // in a new accessor, after the release
};

void PrintTo(const Sequence& S, std::ostream* Out) { *Out << S.Label; }

class WithinOneWrite : public StoreTransaction, public ::testing::WithParamInterface<Sequence> {};

TEST_P(WithinOneWrite, SeesItsOwnChanges) {
  {
    Accessor A(Path);
    GetParam().Steps(A.Reg, Path);
  }
  Accessor B(Path);
  GetParam().Check(B.Reg);
}

const Sequence kSequences[] = {
    {"a deleted tree made anew has none of its old keys or values",
     [](TRegistry& R, const fs::path&) {
       ASSERT_TRUE(R.OpenKey(u".t\\a\\b", true));
       R.WriteString(u"old", u"1");
       ASSERT_TRUE(R.OpenKey(u".t\\a\\b\\c", true));
       ASSERT_TRUE(R.DeleteKey(u".t\\a"));
       EXPECT_FALSE(R.KeyExists(u".t\\a\\b"));
       ASSERT_TRUE(R.OpenKey(u".t\\a\\b\\c", true));
       R.WriteString(u"new", u"2");
       ASSERT_TRUE(R.OpenKey(u".t\\a\\b", true));
       EXPECT_FALSE(R.ValueExists(u"old"));
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\a\\b\\c"));
       EXPECT_EQ(R.ReadString(u"new"), u"2");
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\a\\b"));
       EXPECT_FALSE(R.ValueExists(u"old"));
     }},
    {"a value read is read anew after it was written or deleted",
     [](TRegistry& R, const fs::path&) {
       ASSERT_TRUE(R.OpenKey(u".t", true));
       R.WriteString(u"v", u"1");
       EXPECT_EQ(R.ReadString(u"V"), u"1");
       R.WriteString(u"V", u"2");
       EXPECT_EQ(R.ReadString(u"v"), u"2");
       R.WriteInteger(u"v", 7);
       EXPECT_EQ(R.GetDataType(u"v"), TRegDataType::Integer);
       EXPECT_EQ(R.ReadInteger(u"v"), 7);
       EXPECT_TRUE(R.DeleteValue(u"v"));
       EXPECT_FALSE(R.ValueExists(u"v"));
       R.WriteString(u"w", u"3");
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t"));
       EXPECT_FALSE(R.ValueExists(u"v"));
       EXPECT_EQ(R.ReadString(u"w"), u"3");
     }},
    {"a large value is read whole each time",
     [](TRegistry& R, const fs::path&) {
       ASSERT_TRUE(R.OpenKey(u".t", true));
       const std::vector<std::uint8_t> First(20000, 0x5A), Second(30000, 0xA5);
       R.WriteBinaryData(u"blob", First.data(), First.size());
       EXPECT_TRUE(R.ValueExists(u"blob"));
       EXPECT_EQ(R.ReadBinaryData(u"blob"), First);
       R.WriteBinaryData(u"blob", Second.data(), Second.size());
       EXPECT_EQ(R.ReadBinaryData(u"BLOB"), Second);
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t"));
       EXPECT_EQ(R.ReadBinaryData(u"blob"), std::vector<std::uint8_t>(30000, 0xA5));
     }},
    {"the same name in two keys is two values",
     [](TRegistry& R, const fs::path&) {
       ASSERT_TRUE(R.OpenKey(u".t\\x", true));
       R.WriteString(u"", u"x");
       ASSERT_TRUE(R.OpenKey(u".t\\y", true));
       R.WriteString(u"", u"y");
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\x"));
       EXPECT_EQ(R.ReadString(u""), u"x");
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\y"));
       EXPECT_EQ(R.ReadString(u""), u"y");
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\x"));
       EXPECT_EQ(R.ReadString(u""), u"x");
     }},
    {"more keys than the store keeps in mind are each made once",
     [](TRegistry& R, const fs::path&) {
       for (int I = 0; I < 5000; ++I) ASSERT_TRUE(R.OpenKey(u".t\\k" + Number(I), true));
       // Made again, in another case: they are found, not made twice.
       for (int I = 0; I < 5000; I += 7)
         ASSERT_TRUE(R.OpenKey(u".T\\K" + Number(I) + u"\\c", true));
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t"));
       TStringList Names;
       R.GetKeyNames(Names);
       EXPECT_EQ(Names.size(), 5000u);
       EXPECT_TRUE(R.KeyExists(u".t\\k0\\c"));
       EXPECT_TRUE(R.KeyExists(u".t\\k4998\\c"));
       EXPECT_FALSE(R.KeyExists(u".t\\k1\\c"));
     }},
    {"keys found missing, then made, are found",
     [](TRegistry& R, const fs::path&) {
       ASSERT_TRUE(R.OpenKey(u".t", true));
       EXPECT_FALSE(R.KeyExists(u".t\\a\\b\\c"));
       EXPECT_FALSE(R.KeyExists(u".t\\a\\x"));
       ASSERT_TRUE(R.OpenKey(u".t\\a\\b\\c\\d", true));
       for (const char16_t* Key : {u".t\\a", u".t\\a\\b", u".t\\a\\b\\c", u".t\\a\\b\\c\\d"}) {
         EXPECT_TRUE(R.KeyExists(Key)) << WideToUtf8(Key);
       }
       EXPECT_FALSE(R.KeyExists(u".t\\a\\x"));
       EXPECT_FALSE(R.KeyExists(u".t\\a\\b\\y"));
       ASSERT_TRUE(R.OpenKey(u".t\\a\\x", true));
       EXPECT_TRUE(R.KeyExists(u".t\\a\\x"));
     },
     [](TRegistry& R) {
       EXPECT_TRUE(R.KeyExists(u".t\\a\\b\\c\\d"));
       EXPECT_TRUE(R.KeyExists(u".t\\a\\x"));
       EXPECT_FALSE(R.KeyExists(u".t\\a\\b\\y"));
     }},
    {"a key another accessor of the thread made meanwhile is found",
     [](TRegistry& R, const fs::path& Path) {
       ASSERT_TRUE(R.OpenKey(u".t", true));
       {
         TRegistry Other(CreateStoreBackend(Path));
         Other.SetRootKey(HKEY_CLASSES_ROOT);
         ASSERT_TRUE(Other.OpenKey(u".t\\shared", true));
         Other.WriteString(u"", u"other");
       }
       ASSERT_TRUE(R.OpenKey(u".t\\shared", true));
       EXPECT_EQ(R.ReadString(u""), u"other");
       R.WriteString(u"mine", u"1");
     },
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t"));
       TStringList Names;
       R.GetKeyNames(Names);
       EXPECT_EQ(Names, TStringList{u"shared"});
       ASSERT_TRUE(R.OpenKeyReadOnly(u".t\\shared"));
       EXPECT_EQ(R.ReadString(u"mine"), u"1");
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, WithinOneWrite, ::testing::ValuesIn(kSequences),
                         [](const auto& Info) {
                           std::string Name;
                           for (const char* C = Info.param.Label; *C; ++C) {
                             if (std::isalnum(static_cast<unsigned char>(*C))) Name += *C;
                           }
                           return Name;
                         });

// A reader that keeps what it found must still see a commit made after it looked.
TEST_F(StoreTransaction, AReaderSeesKeysAndValuesChangedByAnotherSinceItLooked) {
  {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.OpenKey(u".t\\a\\b", true));
    W.Reg.WriteString(u"v", u"1");
  }
  Accessor Reader(Path);
  ASSERT_TRUE(Reader.Reg.KeyExists(u".t\\a\\b"));
  ASSERT_TRUE(Reader.Reg.OpenKeyReadOnly(u".t\\a\\b"));
  ASSERT_TRUE(Reader.Reg.ValueExists(u"v"));
  EXPECT_EQ(Reader.Reg.ReadString(u"v"), u"1");

  OnOtherThread([&] {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.OpenKey(u".t\\a\\b", true));
    W.Reg.WriteString(u"v", u"2");
  });
  EXPECT_EQ(Reader.Reg.ReadString(u"v"), u"2");

  OnOtherThread([&] {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.DeleteKey(u".t\\a"));
  });
  EXPECT_FALSE(Reader.Reg.KeyExists(u".t\\a\\b"));
  EXPECT_FALSE(Reader.Reg.OpenKeyReadOnly(u".t\\a\\b"));

  OnOtherThread([&] {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.OpenKey(u".t\\a\\b", true));
    W.Reg.WriteString(u"v", u"3");
  });
  ASSERT_TRUE(Reader.Reg.OpenKeyReadOnly(u".t\\a\\b"));
  EXPECT_EQ(Reader.Reg.ReadString(u"v"), u"3");
}

// Another accessor of the thread, alive before and after: what it did first.
struct AliveCase {
  const char* Label;
  std::function<void(TRegistry&)> Use;
};

void PrintTo(const AliveCase& C, std::ostream* Out) { *Out << C.Label; }

class AnotherAccessorAlive : public StoreTransaction,
                             public ::testing::WithParamInterface<AliveCase> {};

bool SeenElsewhere(const fs::path& Path, const WideString& Key, const WideString& Text) {
  bool Seen = false;
  OnOtherThread([&] {
    Accessor R(Path);
    Seen = R.Reg.OpenKeyReadOnly(Key) && R.Reg.ReadString(u"") == Text;
  });
  return Seen;
}

// Accessors that belong to no component operation: the release of one commits what it wrote,
// whatever other accessors of the thread are alive; the other commits its own at the latest when
// it is released in turn.
TEST_P(AnotherAccessorAlive, DoesNotHoldBackARelease) {
  auto Other = std::make_unique<Accessor>(Path);
  GetParam().Use(Other->Reg);
  {
    Accessor A(Path);
    ASSERT_TRUE(A.Reg.OpenKey(u".t\\released", true));
    A.Reg.WriteString(u"", u"mine");
  }
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\released", u"mine"));
  ASSERT_TRUE(Other->Reg.OpenKey(u".t\\other", true));
  Other->Reg.WriteString(u"", u"later");
  Other.reset();
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\other", u"later"));
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\released", u"mine"));
}

const AliveCase kAliveCases[] = {
    {"OnlyRead", [](TRegistry& R) { EXPECT_FALSE(R.KeyExists(u".t")); }},
    {"Wrote",
     [](TRegistry& R) {
       ASSERT_TRUE(R.OpenKey(u".t\\first", true));
       R.WriteString(u"", u"first");
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, AnotherAccessorAlive, ::testing::ValuesIn(kAliveCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// An accessor from before an operation that writes while the operation's transaction is open:
// it can neither wait for that transaction nor split it, so its write is committed with it;
// what it writes after the operation is its own again.
TEST_F(StoreTransaction, AnOlderAccessorWritingDuringAnOperationCommitsWithIt) {
  Accessor Host(Path);
  {
    const TRegistryOperation Operation;
    Accessor Save(Path);
    ASSERT_TRUE(Save.Reg.OpenKey(u".t\\saved", true));
    Save.Reg.WriteString(u"", u"saved");
    ASSERT_TRUE(Host.Reg.OpenKey(u".t\\host", true));
    Host.Reg.WriteString(u"", u"during");
    EXPECT_FALSE(SeenElsewhere(Path, u".t\\saved", u"saved"));
    EXPECT_FALSE(SeenElsewhere(Path, u".t\\host", u"during"));
  }
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\saved", u"saved"));
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\host", u"during"));
  Host.Reg.WriteString(u"", u"after");
  EXPECT_FALSE(SeenElsewhere(Path, u".t\\host", u"after"));
  {
    Accessor Other(Path);
    ASSERT_TRUE(Other.Reg.OpenKey(u".t\\other", true));
    Other.Reg.WriteString(u"", u"other");
  }
  // Another's write committed the host's pending one first.
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\host", u"after"));
  EXPECT_TRUE(SeenElsewhere(Path, u".t\\other", u"other"));
}

// A writer that found a key before another deleted it makes it anew once it writes.
TEST_F(StoreTransaction, AKeyFoundBeforeAnotherDeletedItIsMadeAnew) {
  {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.OpenKey(u".t\\a", true));
  }
  Accessor A(Path);
  ASSERT_TRUE(A.Reg.KeyExists(u".t\\a"));
  OnOtherThread([&] {
    Accessor W(Path);
    ASSERT_TRUE(W.Reg.DeleteKey(u".t"));
  });
  ASSERT_TRUE(A.Reg.OpenKey(u".t\\a\\b", true));
  A.Reg.WriteString(u"", u"x");
  A.Reg.CloseKey();
  EXPECT_TRUE(A.Reg.KeyExists(u".t\\a"));
  {
    Accessor Other(Path);
    ASSERT_TRUE(Other.Reg.OpenKeyReadOnly(u".t\\a\\b"));
    EXPECT_EQ(Other.Reg.ReadString(u""), u"x");
  }
}

}  // namespace
