#pragma once
// Brings a store file of an earlier layout up to the current one, inside the store's own
// connection. Knows the store's tables (RegistryStore.cpp, kCreateSchema, and those of the
// earlier formats) and nothing else.

#include <cstdint>

struct sqlite3;

namespace quorvane::registry {

// The store's format (PRAGMA user_version) whose HKEY_CLASSES_ROOT was a hive of its own.
inline constexpr std::int64_t kClassesHiveFormat = 1;
// The format whose HKEY_CLASSES_ROOT is the merged view of HKEY_CURRENT_USER\Software\Classes
// over HKEY_LOCAL_MACHINE\Software\Classes, with keys found by their full path.
inline constexpr std::int64_t kMergedClassesFormat = 2;
// The format whose keys and values are tables keyed by their parent, or key, and folded name.
inline constexpr std::int64_t kKeyedTablesFormat = 3;

// The tables and indexes of a store of format 1 or 2.
inline constexpr const char* kEarlierSchemaObjects[] = {
    "registry_keys", "registry_values", "registry_keys_by_parent",
    "sqlite_autoindex_registry_keys_1", "sqlite_autoindex_registry_values_1"};

// Moves everything below the old classes hive to HKEY_LOCAL_MACHINE\Software\Classes (creating
// Software and Classes when missing), keeping each key's id and values, and the values of the
// hive's own key onto the Classes key, and sets the format to kMergedClassesFormat: all in one
// transaction, which waits for another writer. A key that the machine's classes already hold
// (the Classes key too) takes the old hive's values over its own where both have one, and its
// subkeys join. Does nothing to a file that another process migrated meanwhile. The
// SQLite result code; on failure nothing has changed.
[[nodiscard]] int MigrateClassesHive(sqlite3* Db);

// Moves the keys and values of format 2 into the tables of kKeyedTablesFormat, keeping each
// key's id, its name and its values, and sets the format: in one transaction, which waits for
// another writer. Does nothing to a file of another format. The SQLite result code; on
// failure nothing has changed.
[[nodiscard]] int MigrateToKeyedTables(sqlite3* Db);

// Every step from the file's format up to kKeyedTablesFormat, each in its own transaction.
[[nodiscard]] int UpgradeStore(sqlite3* Db);

}  // namespace quorvane::registry
