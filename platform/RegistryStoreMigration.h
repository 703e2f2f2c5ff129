#pragma once
// Brings a store file of an earlier layout up to the current one, inside the store's own
// connection. Knows the store's tables (RegistryStore.cpp, kCreateSchema) and nothing else.

#include <cstdint>

struct sqlite3;

namespace quorvane::registry {

// The store's format (PRAGMA user_version) whose HKEY_CLASSES_ROOT was a hive of its own.
inline constexpr std::int64_t kClassesHiveFormat = 1;
// The format whose HKEY_CLASSES_ROOT is the merged view of HKEY_CURRENT_USER\Software\Classes
// over HKEY_LOCAL_MACHINE\Software\Classes.
inline constexpr std::int64_t kMergedClassesFormat = 2;

// Moves everything below the old classes hive to HKEY_LOCAL_MACHINE\Software\Classes (creating
// Software and Classes when missing), keeping each key's id and values, and the values of the
// hive's own key onto the Classes key, and sets the format to kMergedClassesFormat: all in one
// transaction, which waits for another writer. A key that the machine's classes already hold
// (the Classes key too) takes the old hive's values over its own where both have one, and its
// subkeys join. Does nothing to a file that another process migrated meanwhile. The
// SQLite result code; on failure nothing has changed.
[[nodiscard]] int MigrateClassesHive(sqlite3* Db);

}  // namespace quorvane::registry
