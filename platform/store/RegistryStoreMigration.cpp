// The store's move from a classes hive of its own to the merged classes root.
#include "platform/store/RegistryStoreMigration.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/RegistryNames.h"
#include "platform/store/RegistryStoreNames.h"
#include "platform/text/Text.h"

namespace quorvane::registry {
namespace {

constexpr std::int64_t kOldClassesRoot = HKEY_CLASSES_ROOT;
constexpr std::int64_t kLocalMachine = HKEY_LOCAL_MACHINE;
// The hive rows of kCreateSchema.
constexpr std::int64_t kOldClassesHiveId = 1;
constexpr std::int64_t kLocalMachineHiveId = 3;

using store::Bytes;
using store::Folded;
using store::LittleEndian;

// The separator of a folded path.
const Bytes kSeparator(store::kFoldedSeparator);

// One statement, run step by step; any failure is kept in Rc and ends every later call.
class Step {
 public:
  Step(sqlite3* Db, const char* Sql, int& ARc) : FRc(ARc) {
    if (FRc == SQLITE_OK) FRc = sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  ~Step() { sqlite3_finalize(FStmt); }

  Step& Bind(int Index, std::int64_t Value) {
    if (FRc == SQLITE_OK) FRc = sqlite3_bind_int64(FStmt, Index, Value);
    return *this;
  }
  Step& Bind(int Index, const Bytes& Value) {
    static const char kEmpty = 0;
    if (FRc == SQLITE_OK) {
      FRc = sqlite3_bind_blob64(FStmt, Index, Value.empty() ? &kEmpty : Value.data(), Value.size(),
                                SQLITE_TRANSIENT);
    }
    return *this;
  }
  // True for a row.
  bool Next() {
    if (FRc != SQLITE_OK) return false;
    const int Rc = sqlite3_step(FStmt);
    if (Rc == SQLITE_ROW) return true;
    if (Rc != SQLITE_DONE) FRc = Rc;
    return false;
  }
  // Runs it again with new bindings.
  void Reset() { sqlite3_reset(FStmt); }
  [[nodiscard]] std::int64_t Int(int Col) const { return sqlite3_column_int64(FStmt, Col); }
  [[nodiscard]] Bytes Blob(int Col) const {
    const auto* Data = static_cast<const char*>(sqlite3_column_blob(FStmt, Col));
    return Bytes(Data ? Data : "", static_cast<std::size_t>(sqlite3_column_bytes(FStmt, Col)));
  }

 private:
  int& FRc;
  sqlite3_stmt* FStmt = nullptr;
};

bool FindKey(sqlite3* Db, std::int64_t Root, const Bytes& Path, std::int64_t& Id, int& Rc) {
  Step Find(Db, "SELECT id FROM registry_keys WHERE root = ?1 AND path = ?2", Rc);
  Find.Bind(1, Root).Bind(2, Path);
  if (!Find.Next()) return false;
  Id = Find.Int(0);
  return true;
}

// The key of the machine's hive at Path below Parent, made when missing.
std::int64_t EnsureKey(sqlite3* Db, std::int64_t Parent, const Bytes& Path,
                       std::u16string_view Name, int& Rc) {
  std::int64_t Id = 0;
  if (FindKey(Db, kLocalMachine, Path, Id, Rc) || Rc != SQLITE_OK) return Id;
  Step Insert(Db,
              "INSERT INTO registry_keys(parent, root, path, name, folded)"
              " VALUES (?1, ?2, ?3, ?4, ?5)",
              Rc);
  Insert.Bind(1, Parent).Bind(2, kLocalMachine).Bind(3, Path);
  Insert.Bind(4, LittleEndian(Name)).Bind(5, Folded(Name));
  Insert.Next();
  return sqlite3_last_insert_rowid(Db);
}

// Moves the values of key From onto key To; where both have a value of the same name, From's
// replaces To's.
void MoveValues(sqlite3* Db, std::int64_t From, std::int64_t To, int& Rc) {
  Step Drop(Db,
            "DELETE FROM registry_values WHERE key = ?2 AND folded IN"
            " (SELECT folded FROM registry_values WHERE key = ?1)",
            Rc);
  Drop.Bind(1, From).Bind(2, To);
  Drop.Next();
  Step Rekey(Db, "UPDATE registry_values SET key = ?2 WHERE key = ?1", Rc);
  Rekey.Bind(1, From).Bind(2, To);
  Rekey.Next();
}

struct OldKey {
  std::int64_t Id;
  std::int64_t Parent;
  Bytes Path;
};

int Move(sqlite3* Db) {
  int Rc = SQLITE_OK;
  {
    Step Version(Db, "SELECT user_version FROM pragma_user_version", Rc);
    // Another process migrated the file while this one waited for the write lock.
    if (!Version.Next() || Version.Int(0) != kClassesHiveFormat) return Rc;
  }
  const Bytes Software = Folded(kSoftwareKeyName);
  const std::int64_t SoftwareId =
      EnsureKey(Db, kLocalMachineHiveId, Software, kSoftwareKeyName, Rc);
  const Bytes Classes = Software + kSeparator + Folded(kClassesKeyName);
  const std::int64_t ClassesId = EnsureKey(Db, SoftwareId, Classes, kClassesKeyName, Rc);
  // The values of the old hive's own key (the classes root's default value, say) are the
  // Classes key's now, as its subkeys are its subkeys.
  MoveValues(Db, kOldClassesHiveId, ClassesId, Rc);

  // Parents before their subkeys: a parent's path is a prefix of its subkeys' paths.
  std::vector<OldKey> Old;
  {
    Step List(Db,
              "SELECT id, parent, path FROM registry_keys WHERE root = ?1 AND parent IS NOT NULL"
              " ORDER BY path",
              Rc);
    List.Bind(1, kOldClassesRoot);
    while (List.Next()) Old.push_back({List.Int(0), List.Int(1), List.Blob(2)});
  }
  // Old keys that joined a key the machine's classes had already.
  std::unordered_map<std::int64_t, std::int64_t> Joined;
  Step Relocate(Db, "UPDATE registry_keys SET root = ?2, path = ?3, parent = ?4 WHERE id = ?1", Rc);
  for (const OldKey& K : Old) {
    if (Rc != SQLITE_OK) break;
    const Bytes NewPath = Classes + kSeparator + K.Path;
    std::int64_t Parent = ClassesId;
    if (K.Parent != kOldClassesHiveId) {
      const auto It = Joined.find(K.Parent);
      Parent = It == Joined.end() ? K.Parent : It->second;
    }
    std::int64_t Existing = 0;
    if (FindKey(Db, kLocalMachine, NewPath, Existing, Rc)) {
      // Values first, then subkeys, so that deleting the old row cascades to nothing.
      MoveValues(Db, K.Id, Existing, Rc);
      Step Join(Db, "UPDATE registry_keys SET parent = ?2 WHERE parent = ?1", Rc);
      Join.Bind(1, K.Id).Bind(2, Existing);
      Join.Next();
      Step Remove(Db, "DELETE FROM registry_keys WHERE id = ?1", Rc);
      Remove.Bind(1, K.Id);
      Remove.Next();
      Joined[K.Id] = Existing;
      continue;
    }
    Relocate.Reset();
    Relocate.Bind(1, K.Id).Bind(2, kLocalMachine).Bind(3, NewPath).Bind(4, Parent);
    Relocate.Next();
  }
  if (Rc != SQLITE_OK) return Rc;
  return sqlite3_exec(Db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
}

// Ids are never given twice: the next one follows the largest the earlier format ever gave.
constexpr char kToKeyedTables[] = R"sql(
CREATE TABLE registry_keys_keyed(
  parent INTEGER NOT NULL,
  folded BLOB NOT NULL,
  id INTEGER NOT NULL,
  name BLOB NOT NULL,
  PRIMARY KEY(parent, folded)) WITHOUT ROWID;
CREATE TABLE registry_values_keyed(
  key INTEGER NOT NULL,
  folded BLOB NOT NULL,
  name BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, folded)) WITHOUT ROWID;
INSERT INTO registry_keys_keyed(parent, folded, id, name)
  SELECT parent, folded, id, name FROM registry_keys WHERE parent IS NOT NULL;
INSERT INTO registry_values_keyed(key, folded, name, type, data)
  SELECT key, folded, name, type, data FROM registry_values;
CREATE TABLE registry_ids(next INTEGER NOT NULL);
INSERT INTO registry_ids SELECT max(5,
  coalesce((SELECT max(id) FROM registry_keys), 0) + 1,
  coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'registry_keys'), 0) + 1);
DELETE FROM sqlite_sequence WHERE name = 'registry_keys';
DROP TABLE registry_values;
DROP TABLE registry_keys;
ALTER TABLE registry_keys_keyed RENAME TO registry_keys;
ALTER TABLE registry_values_keyed RENAME TO registry_values;
PRAGMA user_version = 3;
)sql";

int InTransaction(sqlite3* Db, std::int64_t From, const std::function<int(sqlite3*)>& Move) {
  int Rc = sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) return Rc;
  bool Due = false;
  {
    // Another process migrated the file while this one waited for the write lock. Ended
    // before the move: a table is not dropped under a running statement.
    Step Version(Db, "SELECT user_version FROM pragma_user_version", Rc);
    Due = Version.Next() && Version.Int(0) == From;
  }
  if (Due) Rc = Move(Db);
  if (Rc == SQLITE_OK) Rc = sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK && !sqlite3_get_autocommit(Db)) {
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return Rc;
}

}  // namespace

int MigrateToKeyedTables(sqlite3* Db) {
  static_assert(kKeyedTablesFormat == 3, "the PRAGMA in kToKeyedTables sets this format");
  return InTransaction(Db, kMergedClassesFormat, [](sqlite3* D) {
    return sqlite3_exec(D, kToKeyedTables, nullptr, nullptr, nullptr);
  });
}

int UpgradeStore(sqlite3* Db) {
  int Rc = MigrateClassesHive(Db);
  if (Rc == SQLITE_OK) Rc = MigrateToKeyedTables(Db);
  return Rc;
}

int MigrateClassesHive(sqlite3* Db) {
  static_assert(kMergedClassesFormat == 2, "the PRAGMA in Move sets this format");
  int Rc = sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) return Rc;
  Rc = Move(Db);
  if (Rc == SQLITE_OK) Rc = sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK && !sqlite3_get_autocommit(Db)) {
    sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  return Rc;
}

}  // namespace quorvane::registry
