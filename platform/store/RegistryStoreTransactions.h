#pragma once
// Which connection an accessor of the store works through, and which transaction its writes
// belong to.
//
// The accessors of one thread share one connection to a store file: a thread that waited for
// its own other connection's write lock would wait for ever. It stays open between operations
// as the thread's kept connection, so that an operation does not open the file, read its schema
// and rebuild the log's index anew; other code of the process may open and close the store's
// files meanwhile and so drop this process's POSIX locks on them, which the connection's own
// hold of the files covers (Connection::Keepable).
//
// Every accessor writes as a unit: the write group (a write operation or a transaction, see
// Registry.h) it was made in while that runs, or else a unit of its own. The connection's write
// transaction belongs to the unit that began it. An accessor's own unit commits when it is
// released; a group's when it ends, whatever accessors made in it still live, and a
// transaction's group may roll back instead. A write by another unit first commits the open
// transaction, and so makes what its unit wrote visible before its release, unless the
// transaction is the running group's: then the writer, an accessor from before the group, writes
// into it as a guest, since it can neither wait for it nor split it; into a transaction's, which
// may be rolled back after the guest's release, it may not write at all. A commit made on behalf
// of a unit that fails, or a group's failed commit that took a guest's writes, is raised by the
// release of that unit's accessor.
//
// Reads run inside whatever transaction is open. A read outside one reads in a transaction of
// its own, and so sees every commit made before it. A write group's first read takes the write
// lock when no other writer holds it, and the group's reads then run under it: as fresh, since
// nobody else can commit meanwhile, without a transaction each. When another writer holds the
// lock, the group reads call by call instead of waiting for it; either way it commits the
// pending writes of another unit first. A read group's reads outside a transaction begin a read
// transaction, its snapshot, which takes no write lock and ends with the group or at the first
// write on the connection; inside another unit's write transaction they read in that.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/store/file/RegistryStoreConnection.h"

namespace quorvane::registry::store {

struct SharedConnection;

// One accessor's share of the thread's connection to a store file.
class Participant {
 public:
  Participant(std::filesystem::path APath, const Schema& ASchema);
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;
  ~Participant();

  // The connection, opened at the first use.
  [[nodiscard]] Connection& Conn();
  // For a read: inside the open transaction, if any, whoever's it is.
  [[nodiscard]] Connection& ForReading();
  // For a write: the write transaction this accessor's writes belong to is open.
  [[nodiscard]] Connection& ForWriting();
  // The accessor is released: what its own unit wrote is committed. Raises ERegistryException
  // when that fails, or when a failure of its writes was kept for it.
  void Release();

 private:
  // The unit this accessor writes as now.
  [[nodiscard]] std::uint64_t Unit() const noexcept;

  std::filesystem::path FPath;
  const Schema& FSchema;
  std::uint64_t FOwn;
  // The write or read group it was made in; 0 for none.
  std::uint64_t FWriteGroup;
  std::uint64_t FReadGroup;
  std::shared_ptr<SharedConnection> FShared;
};

}  // namespace quorvane::registry::store
