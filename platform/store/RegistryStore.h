#pragma once
// The embedded registry store: where its file lies, and a backend over a given file.

#include <filesystem>
#include <memory>

#include "platform/registry/RegistryBackend.h"

namespace quorvane::registry {

// QUORVANE_REGISTRY when set, else $XDG_DATA_HOME/quorvane/registry.db (an absolute
// XDG_DATA_HOME only), else ~/.local/share/quorvane/registry.db; empty when no home folder is
// known (the backend then refuses to open).
[[nodiscard]] std::filesystem::path DefaultStorePath();

// A backend over the store file at Path, symbolic links followed. The file (and its folder) is
// created on first use, readable by its owner only; an existing file is used as it is, never
// overwritten, and only an empty one becomes a store, or one whose making was cut short, which
// SQLite rolls back to empty first. Each thread keeps its connection to the store it used last
// open between its operations, holding the store's files with locks of its own that no close
// elsewhere in the process drops (RegistryStoreHold.h); it gives it up when the name leads to
// another file, when the thread ends, and before the thread forks. The log SQLite keeps beside
// the file stays there, and is folded into the file once it has grown and when a connection
// closes. Its HKEY_CLASSES_ROOT is the merged view of the user's and the machine's classes
// (RegistryMerged.h), as on Windows. A store of an earlier format (a classes root that was a
// hive of its own; keys found by their full path) is brought up to date at its first open
// (RegistryStoreMigration.h); one that this process may not write (the file, or the folder for
// the journals) is read from a copy in memory brought up to date there, made anew whenever the
// file changes, and nothing is written to the file or beside it; its writes fail as on any
// read-only store.
[[nodiscard]] std::unique_ptr<Backend> CreateStoreBackend(const std::filesystem::path& Path);

// Whether a backend made while its store file is missing makes it (the default). Off, for a
// program that only reads: such a backend reads an empty registry, refuses every write (access
// denied) and creates neither the file nor its folder. For the backends made from then on.
void SetCreateMissingStore(bool AValue) noexcept;

}  // namespace quorvane::registry
