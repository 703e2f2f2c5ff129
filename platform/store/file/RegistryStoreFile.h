#pragma once
// The store's file before SQLite works on it: where it lies, making it, and whether a file found
// there may be used, told from the documented fields of SQLite's file headers alone.

#include <cstdint>
#include <filesystem>

namespace quorvane::registry::store {

// How long the store waits for another process's lock before it gives up.
inline constexpr int kBusyTimeoutMs = 10000;

// How the registry marks its database: SQLite's application id and user version.
struct Identity {
  std::uint32_t ApplicationId;
  std::uint32_t Version;
  // The earliest version that is still opened, brought up to Version through every version
  // between; 0 for none.
  std::uint32_t Upgradable = 0;
};

// Whether a file of that user version may be opened as a store of this identity.
[[nodiscard]] inline bool KnownVersion(const Identity& Ours, std::uint32_t Version) noexcept {
  return Version == Ours.Version ||
         (Ours.Upgradable != 0 && Version >= Ours.Upgradable && Version < Ours.Version);
}

// Makes the store file, and its folders, readable by the owner only, unless it exists; never
// through a symbolic link to a missing file. Returns the file's own path, its links followed as
// SQLite follows them. Raises when that fails or when the path names no regular file.
[[nodiscard]] std::filesystem::path CreateStoreFile(const std::filesystem::path& Path);

enum class StoreFile {
  Empty,    // becomes a store; an interrupted first save is rolled back by SQLite first
  Ours,     // a store of this identity, to be opened by SQLite
  Earlier,  // a store of this identity's upgradable version, by its header
};

// Tells from the file's header, and from the headers of the journals beside it, whether the
// file may be used, before SQLite opens it: read under SQLite's own lock, so that a store being
// made or changed is seen whole. Raises for a file that is refused, which is left as it was.
// Path names the store in messages; Real is the file.
// Whether this process may write the file Real and make files in its folder.
[[nodiscard]] bool MayBeWritten(const std::filesystem::path& Real);
// Whether a journal with content (a log or a rollback journal) lies beside the file Real.
[[nodiscard]] bool JournalBeside(const std::filesystem::path& Real);

[[nodiscard]] StoreFile InspectStoreFile(const std::filesystem::path& Path,
                                         const std::filesystem::path& Real, const Identity& Ours);

}  // namespace quorvane::registry::store
