// Where the store's file puts what the registry is given: the hives are the ids the format gives
// them, whatever spelling of their numbers reaches the store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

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

}  // namespace
