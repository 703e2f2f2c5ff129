#pragma once
// The embedded store's failures in the platform's words: the German causes of what went wrong
// with the store's file or with SQLite, and the messages that name the store.

#include <filesystem>

#include "platform/text/Text.h"

namespace quorvane::registry::store {

// What the store was doing when it failed; each has a message of its own.
enum class Action { Open, Read, Write };

// Why a file that opens is still no store to use.
enum class Refusal {
  NotADatabase,   // not an SQLite database at all
  Damaged,        // an SQLite database whose pages are not whole
  NotAStore,      // another program's database
  UnknownFormat,  // a store of a format this program does not know
  MissingTables,  // a store without all of its tables and indexes
  NotAFile,       // a device, a socket or the like
  DanglingLink,   // a symbolic link to a file that does not exist
};

[[nodiscard]] WideString CauseOfErrno(int Error);
// The cause of a failed SQLite call, by its extended result code; the system's error refines an
// I/O error, and a store that could only be opened for reading explains a refused write.
[[nodiscard]] WideString CauseOfSqlite(int Code, int SystemError, bool ReadOnly);
[[nodiscard]] WideString CauseOf(Refusal Why);
// For a write of an accessor from outside the transaction (TRegistryTransaction) that is open on
// its thread's connection.
[[nodiscard]] WideString CauseOfForeignWrite();

// Raises ERegistryException naming the store at Path, what failed and the cause.
[[noreturn]] void Raise(const std::filesystem::path& Path, Action What, const WideString& Cause);
[[noreturn]] void Raise(const std::filesystem::path& Path, Refusal Why);
// For a store that has no place: no home folder is known.
[[noreturn]] void RaiseNoHomeFolder();

}  // namespace quorvane::registry::store
