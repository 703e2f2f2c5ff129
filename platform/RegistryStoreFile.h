#pragma once
// The store's file before SQLite works on it: where it lies, making it, and whether a file found
// there may be used, told from the documented fields of SQLite's file headers alone.

#include <cstdint>
#include <filesystem>

namespace quorvane::registry::store {

// How the registry marks its database: SQLite's application id and user version.
struct Identity {
  std::uint32_t ApplicationId;
  std::uint32_t Version;
};

// Makes the store file, and its folders, readable by the owner only, unless it exists; never
// through a symbolic link to a missing file. Raises when that fails or when the path names no
// regular file.
void CreateStoreFile(const std::filesystem::path& Path);

enum class StoreFile {
  Empty,  // becomes a store
  Ours,   // a store of this identity, to be opened by SQLite
};

// Tells from the file's header, and its journals', whether the file at Path may be used, before
// SQLite opens it for writing; raises for one that is refused, which is then left as it was.
[[nodiscard]] StoreFile InspectStoreFile(const std::filesystem::path& Path, const Identity& Ours);

}  // namespace quorvane::registry::store
