#pragma once
// Which connection an accessor of the store works through, and which transaction its writes
// belong to.
//
// The accessors of one thread share one connection to a store file, open while any of them
// lives: a thread that waited for its own other connection's write lock would wait for ever, and
// no connection stays open across other code of the process, which may open and close the
// store's files and so drop this process's POSIX locks on them.
//
// Every accessor belongs to a unit: the component operation (TRegistryOperation) running when it
// was made, or else a unit of its own. The connection's write transaction belongs to the unit
// that began it and is committed when that unit's last accessor is released. A write by another
// unit first commits it, and so makes what that unit wrote visible before its release, unless
// the transaction belongs to the operation running now: then an accessor from before the
// operation writes into it, since it can neither wait for it nor split it. So the release of an
// accessor that belongs to no operation commits what it wrote, whatever other accessors are
// alive; an operation's writes, its event handlers' included, commit whole when its last
// accessor is released; and the pending writes of a host's accessor are committed, not waited
// for, when an operation begins.
//
// A read outside a write transaction reads in a transaction of its own, and so sees every commit
// made before it. An operation's first read takes the write lock when no other writer holds it,
// and the operation's reads then run under it: as fresh, since nobody else can commit meanwhile,
// without a transaction each. When another writer holds the lock, the operation reads call by
// call instead of waiting for it. Either way no lock is kept beyond the operation's accessors.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/RegistryStoreConnection.h"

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
  // For a read: inside the open write transaction, if any, whoever's it is.
  [[nodiscard]] Connection& ForReading();
  // For a write: the write transaction this accessor's writes belong to is open.
  [[nodiscard]] Connection& ForWriting();
  // The accessor is released: what its unit wrote is committed if it was the unit's last.
  // Raises ERegistryException when that fails.
  void Release();

 private:
  std::filesystem::path FPath;
  const Schema& FSchema;
  std::uint64_t FUnit;
  std::shared_ptr<SharedConnection> FShared;
};

}  // namespace quorvane::registry::store
