// Where the store's file puts what the registry is given: the hives are the ids the format gives
// them, whatever spelling of their numbers reaches the store; a subtree leaves the file whole or
// not at all.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::Backend;
using quorvane::registry::CreateStoreBackend;
using quorvane::registry::KeyHandle;
using quorvane::registry::kInvalidHandle;
using quorvane::registry::kSuccess;

// A name as the store keeps it as given: UTF-16LE.
std::string LittleEndian(const WideString& Name) {
  std::string Bytes;
  for (const char16_t C : Name) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  return Bytes;
}

// The parent id of every row named Name, "," between them; "cannot open" and the like when the
// file cannot be read.
std::string ParentsOf(const fs::path& Path, const WideString& Name) {
  sqlite3* Db = nullptr;
  std::string Result;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(Db);
    return "cannot open";
  }
  sqlite3_stmt* S = nullptr;
  if (sqlite3_prepare_v2(Db, "SELECT parent FROM registry_keys WHERE name = ?1 ORDER BY parent",
                         -1, &S, nullptr) != SQLITE_OK) {
    Result = sqlite3_errmsg(Db);
  } else {
    const std::string Bytes = LittleEndian(Name);
    sqlite3_bind_blob(S, 1, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(S) == SQLITE_ROW) {
      if (!Result.empty()) Result += ",";
      Result += std::to_string(sqlite3_column_int64(S, 0));
    }
  }
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return Result;
}

struct HiveCase {
  const char* Label;
  TRootKey Root;
  // The hive's id in the file, as text; empty: the store has no such hive.
  const char* Id;
};

void PrintTo(const HiveCase& C, std::ostream* Os) { *Os << C.Label; }

class Hive : public ::testing::TestWithParam<HiveCase> {};

TEST_P(Hive, IsTheIdTheFormatGivesIt) {
  const HiveCase& C = GetParam();
  TestRegistry Registry;
  const WideString Name = Registry.UniqueName(u"hive");
  {
    std::unique_ptr<Backend> B = CreateStoreBackend(Registry.StorePath());
    std::unique_ptr<KeyHandle> Key;
    // The file is made, whatever the case.
    ASSERT_EQ(B->CreateKey(HKEY_CURRENT_USER, u"Software", KEY_ALL_ACCESS, Key), kSuccess);
    const auto Status = B->CreateKey(C.Root, Name, KEY_ALL_ACCESS, Key);
    EXPECT_EQ(Status, *C.Id ? kSuccess : kInvalidHandle);
    B->Release();
  }
  EXPECT_EQ(ParentsOf(Registry.StorePath(), Name), C.Id);
}

const HiveCase kHiveCases[] = {
    {"CurrentUser", HKEY_CURRENT_USER, "2"},
    {"LocalMachine", HKEY_LOCAL_MACHINE, "3"},
    {"Users", HKEY_USERS, "4"},
    {"CurrentConfigIsNone", HKEY_CURRENT_CONFIG, ""},
    {"NoRoot", 0x80000007u, ""},
};

INSTANTIATE_TEST_SUITE_P(Store, Hive, ::testing::ValuesIn(kHiveCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Runs Sql on the store file with Name bound to ?1 as the store keeps names; SQLite's message
// when that fails, else empty.
std::string RunSql(const fs::path& Path, const char* Sql, const WideString& Name = u"") {
  sqlite3* Db = nullptr;
  std::string Error;
  if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) {
    sqlite3_close(Db);
    return "cannot open";
  }
  sqlite3_stmt* S = nullptr;
  if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) != SQLITE_OK) {
    Error = sqlite3_errmsg(Db);
  } else {
    const std::string Bytes = LittleEndian(Name);
    if (sqlite3_bind_parameter_count(S) > 0) {
      sqlite3_bind_blob(S, 1, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(S) != SQLITE_DONE) Error = sqlite3_errmsg(Db);
  }
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return Error;
}

struct Tree {
  bool Top = false;
  bool TopValue = false;
  bool Sub = false;
  bool SubValue = false;
  bool operator==(const Tree&) const = default;
};

std::ostream& operator<<(std::ostream& Os, const Tree& T) {
  return Os << "top " << T.Top << " (value " << T.TopValue << "), sub " << T.Sub << " (value "
            << T.SubValue << ")";
}

Tree Read(Backend& B, const WideString& Top) {
  Tree T;
  std::unique_ptr<KeyHandle> Key;
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  if (B.OpenKey(HKEY_CURRENT_USER, Top, KEY_READ, Key) == kSuccess) {
    T.Top = true;
    T.TopValue = B.QueryValue(*Key, u"v", Type, Data) == kSuccess;
  }
  if (B.OpenKey(HKEY_CURRENT_USER, Top + u"\\sub", KEY_READ, Key) == kSuccess) {
    T.Sub = true;
    T.SubValue = B.QueryValue(*Key, u"v", Type, Data) == kSuccess;
  }
  return T;
}

// The last of a subtree's deletions (the key itself) refused by a trigger: what the ones before
// removed comes back, the failure is raised, and the rest of the transaction still commits.
TEST(StoreDeleteTree, ThatFailsLeavesTheWholeSubtree) {
  TestRegistry Registry;
  const fs::path& Path = Registry.StorePath();
  const WideString Top = u"Software\\" + Registry.UniqueName(u"tree");
  const std::uint8_t Data[] = {'x', 0, 0, 0};
  {
    std::unique_ptr<Backend> B = CreateStoreBackend(Path);
    for (const WideString& Key : {Top, Top + u"\\sub"}) {
      std::unique_ptr<KeyHandle> K;
      ASSERT_EQ(B->CreateKey(HKEY_CURRENT_USER, Key, KEY_ALL_ACCESS, K), kSuccess);
      ASSERT_EQ(B->SetValue(*K, u"v", 1, Data, sizeof Data), kSuccess);
    }
    B->Release();
  }
  const WideString TopName = Top.substr(Top.rfind(u'\\') + 1);
  ASSERT_EQ(RunSql(Path, "CREATE TABLE kept(name BLOB)"), "");
  ASSERT_EQ(RunSql(Path, "INSERT INTO kept VALUES (?1)", TopName), "");
  ASSERT_EQ(RunSql(Path,
                "CREATE TRIGGER keep BEFORE DELETE ON registry_keys"
                " WHEN old.name IN (SELECT name FROM kept) BEGIN SELECT RAISE(ABORT, 'kept'); END"),
            "");
  {
    std::unique_ptr<Backend> B = CreateStoreBackend(Path);
    std::unique_ptr<KeyHandle> Other;
    ASSERT_EQ(B->CreateKey(HKEY_CURRENT_USER, u"Software\\other", KEY_ALL_ACCESS, Other),
              kSuccess);
    EXPECT_ANY_THROW(B->DeleteKeyTree(HKEY_CURRENT_USER, Top));
    EXPECT_EQ(Read(*B, Top), (Tree{true, true, true, true})) << "in the transaction";
    B->Release();
  }
  std::unique_ptr<Backend> B = CreateStoreBackend(Path);
  EXPECT_EQ(Read(*B, Top), (Tree{true, true, true, true})) << "committed";
  std::unique_ptr<KeyHandle> Other;
  EXPECT_EQ(B->OpenKey(HKEY_CURRENT_USER, u"Software\\other", KEY_READ, Other), kSuccess);
  // Without the trigger the same delete takes all of it.
  ASSERT_EQ(RunSql(Path, "DROP TRIGGER keep"), "");
  EXPECT_EQ(B->DeleteKeyTree(HKEY_CURRENT_USER, Top), kSuccess);
  EXPECT_EQ(Read(*B, Top), Tree{});
  B->Release();
}

}  // namespace
