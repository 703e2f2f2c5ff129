#pragma once
// The process's own hold of a store file, which keeps a connection left open between
// operations safe from closes elsewhere in the process (see RegistryStoreHold.cpp).

#include <cstdint>
#include <filesystem>

namespace quorvane::registry::store {

// A file by device and inode; -1 for one that could not be told.
struct FileId {
  std::int64_t Device = -1;
  std::int64_t Inode = -1;
  friend bool operator==(const FileId&, const FileId&) = default;
};
[[nodiscard]] FileId IdOf(const std::filesystem::path& Path) noexcept;

// A connection of the process opened the file, or closed it. When the last one closes, the
// hold ends and its descriptors close: only then does that drop no lock of the process.
void AddUser(const FileId& File);
void RemoveUser(const FileId& File) noexcept;
// Takes the hold of File, at Real, which a connection of this process has open in WAL mode
// (its log's index lies beside it); false when it cannot be had.
[[nodiscard]] bool Hold(const FileId& File, const std::filesystem::path& Real) noexcept;
// Whether the hold is taken and the index beside Real is still the one it holds: one deleted
// beside a kept connection would be shared with nobody.
[[nodiscard]] bool StillHeld(const FileId& File, const std::filesystem::path& Real) noexcept;
// Ends the hold's locks, keeping its descriptors, when only one connection uses the file, so
// that it may take the exclusive lock when it closes.
void EndHoldIfAlone(const FileId& File) noexcept;

}  // namespace quorvane::registry::store
