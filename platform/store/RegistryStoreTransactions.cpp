#include "platform/store/RegistryStoreTransactions.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/registry/RegistryBackend.h"

namespace quorvane::registry::store {

// The thread's connection to one store file, and whose transaction is open on it.
struct SharedConnection {
  SharedConnection(const std::filesystem::path& Path, const std::filesystem::path& Real,
                   const Schema& S)
      : Conn(Path, Real, S) {}

  Connection Conn;
  // The unit whose write transaction is open, when one is.
  std::uint64_t Owner = 0;
  // Units that wrote into the open write transaction of a group as guests.
  std::vector<std::uint64_t> Guests;
  // The read group whose snapshot is open, when one is.
  std::uint64_t Snapshot = 0;
  // The write group that tried to take the write lock for its reads.
  std::uint64_t Tried = 0;
  // Failures of units' writes, raised by their release.
  std::vector<std::pair<std::uint64_t, std::exception_ptr>> Failures;

  void Keep(std::uint64_t Unit, const std::exception_ptr& Failure) {
    if (std::none_of(Failures.begin(), Failures.end(),
                     [Unit](const auto& F) { return F.first == Unit; })) {
      Failures.emplace_back(Unit, Failure);
    }
  }
  std::exception_ptr Take(std::uint64_t Unit) {
    const auto It = std::find_if(Failures.begin(), Failures.end(),
                                 [Unit](const auto& F) { return F.first == Unit; });
    if (It == Failures.end()) return nullptr;
    std::exception_ptr Failure = It->second;
    Failures.erase(It);
    return Failure;
  }
  void AddGuest(std::uint64_t Unit) {
    if (std::find(Guests.begin(), Guests.end(), Unit) == Guests.end()) Guests.push_back(Unit);
  }
  void EndSnapshot() noexcept {
    Snapshot = 0;
    Conn.EndRead();
  }
  // Commits the open write transaction on behalf of its owner, whose release raises a failure;
  // the call that commits goes on.
  void CommitForOwner() {
    const std::uint64_t Unit = Owner;
    Owner = 0;
    try {
      Conn.Commit();
      Guests.clear();
    } catch (...) {
      Keep(Unit, std::current_exception());
      KeepForGuests(std::current_exception());
    }
  }
  // The failure of the transaction's writes, for its guests.
  void KeepForGuests(const std::exception_ptr& Failure) {
    for (const std::uint64_t Guest : Guests) Keep(Guest, Failure);
    Guests.clear();
  }
};

namespace {

// Units of groups are odd, those of single accessors even.
std::uint64_t GroupUnit(std::uint64_t Group) { return Group << 1 | 1; }

std::uint64_t NewOwnUnit() {
  thread_local std::uint64_t Last = 0;
  return ++Last << 1;
}

bool OfRunningGroup(std::uint64_t Unit) {
  const std::uint64_t Group = CurrentGroups().Write;
  return Group && Unit == GroupUnit(Group);
}

std::vector<std::weak_ptr<SharedConnection>>& LiveConnections() {
  thread_local std::vector<std::weak_ptr<SharedConnection>> Live;
  return Live;
}

// The connections on which a running group began a transaction, kept open until it ends.
std::vector<std::pair<std::uint64_t, std::shared_ptr<SharedConnection>>>& Pinned() {
  thread_local std::vector<std::pair<std::uint64_t, std::shared_ptr<SharedConnection>>> Pins;
  return Pins;
}

void Pin(std::uint64_t Group, const std::shared_ptr<SharedConnection>& Shared) {
  auto& Pins = Pinned();
  if (std::none_of(Pins.begin(), Pins.end(),
                   [&](const auto& P) { return P.first == Group && P.second == Shared; })) {
    Pins.emplace_back(Group, Shared);
  }
}

// The thread's connection to the store named Path: one per file, also for two names of it.
std::shared_ptr<SharedConnection> FindOrOpen(const std::filesystem::path& Path, const Schema& S) {
  auto& Live = LiveConnections();
  std::erase_if(Live, [](const auto& Weak) {
    const auto Shared = Weak.lock();
    return !Shared || !Shared->Conn.OfThisProcess();
  });
  const auto Find = [&Live](const auto& Matches) -> std::shared_ptr<SharedConnection> {
    for (const auto& Weak : Live) {
      if (auto Shared = Weak.lock(); Shared && Matches(Shared->Conn)) return Shared;
    }
    return nullptr;
  };
  if (auto Shared = Find([&](const Connection& C) { return C.Path() == Path; })) return Shared;
  if (Path.empty()) RaiseNoHomeFolder();
  const std::filesystem::path Real = CreateStoreFile(Path);
  if (auto Shared = Find([&](const Connection& C) { return C.Real() == Real; })) return Shared;
  auto Shared = std::make_shared<SharedConnection>(Path, Real, S);
  Live.push_back(Shared);
  return Shared;
}

// The connection this thread used last, kept open between its operations so that each does
// not open the file, read its schema and rebuild the log's index anew; only one that holds
// the store's files against closes elsewhere in the process (Connection::Keepable).
std::shared_ptr<SharedConnection>& Kept() {
  thread_local std::shared_ptr<SharedConnection> Last;
  return Last;
}

// SQLite keeps per-file lock state in the process, which a fork copies: a child that opens the
// store would take the parent's locks for its own. So a thread that forks gives up its kept
// connection first when nothing else holds it, as if its last accessor had closed it.
void DropKeptBeforeFork() {
  auto& Keep = Kept();
  if (Keep && Keep.use_count() == 1 && Keep->Conn.OfThisProcess()) Keep.reset();
}

void Keep(const std::shared_ptr<SharedConnection>& Shared) {
  static std::once_flag Registered;
  std::call_once(Registered, [] { ::pthread_atfork(DropKeptBeforeFork, nullptr, nullptr); });
  Kept() = Shared;
}

// Nothing of this thread but the kept slot and OtherHolders hold the connection any more: it
// closes when it may not be kept (found damaged, say). A kept one folds its log when it closes:
// while it is open, its hold keeps the log's index for every other connection, which so never
// reads the whole log to rebuild it.
void Settle(const std::shared_ptr<SharedConnection>& Shared, long OtherHolders) {
  auto& Keep = Kept();
  if (Shared && Shared == Keep && Shared.use_count() == OtherHolders + 1 &&
      !Keep->Conn.Keepable()) {
    Keep.reset();
  }
}

// The connection for an accessor of the store named Path.
std::shared_ptr<SharedConnection> Acquire(const std::filesystem::path& Path, const Schema& S) {
  auto& Last = Kept();
  // A kept connection that no accessor holds is used only while its name still leads to its
  // file; one that a child inherited is left as it is.
  if (Last && Last.use_count() == 1 &&
      (!Last->Conn.OfThisProcess() || !Last->Conn.StillTheFile())) {
    Last.reset();
  }
  auto Shared = FindOrOpen(Path, S);
  if (Shared->Conn.Keepable() && Shared != Last) Keep(Shared);
  return Shared;
}

}  // namespace

Participant::Participant(std::filesystem::path APath, const Schema& ASchema)
    : FPath(std::move(APath)), FSchema(ASchema), FOwn(NewOwnUnit()) {
  const Groups Running = CurrentGroups();
  FWriteGroup = Running.Write;
  FReadGroup = Running.Write ? 0 : Running.Read;
}

Participant::~Participant() {
  // Release commits; this only covers an accessor dropped without it.
  try {
    Release();
  } catch (...) {
  }
}

std::uint64_t Participant::Unit() const noexcept {
  return FWriteGroup && FWriteGroup == CurrentGroups().Write ? GroupUnit(FWriteGroup) : FOwn;
}

Connection& Participant::Conn() {
  if (!FShared) FShared = Acquire(FPath, FSchema);
  return FShared->Conn;
}

Connection& Participant::ForReading() {
  Connection& C = Conn();
  SharedConnection& S = *FShared;
  const Groups Running = CurrentGroups();
  if (FWriteGroup && FWriteGroup == Running.Write) {
    const std::uint64_t Group = GroupUnit(FWriteGroup);
    if (S.Owner == Group || S.Tried == FWriteGroup) return C;
    // The group's first read: under the write lock if it is free at once, so that its reads
    // are fresh without a transaction each.
    S.Tried = FWriteGroup;
    if (S.Snapshot) S.EndSnapshot();
    if (C.Writing()) S.CommitForOwner();
    if (C.TryBeginWrite()) {
      S.Owner = Group;
      Pin(FWriteGroup, FShared);
    }
    return C;
  }
  // A read group reads in a snapshot of its own, or inside the write transaction that is open:
  // it neither waits for the writer nor splits its writes.
  if (FReadGroup && FReadGroup == Running.Read && !C.InTransaction()) {
    C.BeginRead();
    S.Snapshot = FReadGroup;
    Pin(FReadGroup, FShared);
  }
  return C;
}

Connection& Participant::ForWriting() {
  Connection& C = Conn();
  SharedConnection& S = *FShared;
  const std::uint64_t Writer = Unit();
  // A write ends a read group's snapshot: the group's later reads see it.
  if (S.Snapshot) S.EndSnapshot();
  if (C.Writing()) {
    if (S.Owner == Writer) return C;
    if (OfRunningGroup(S.Owner)) {
      // What a transaction rolls back would be gone after this accessor's release.
      if (CurrentGroups().Transaction) Raise(C.Path(), Action::Write, CauseOfForeignWrite());
      S.AddGuest(Writer);
      return C;
    }
    // Another unit's writes: committed now rather than waited for.
    S.CommitForOwner();
  }
  C.BeginWrite();
  S.Owner = Writer;
  if (Writer != FOwn) Pin(FWriteGroup, FShared);
  return C;
}

void Participant::Release() {
  if (!FShared) return;
  const std::shared_ptr<SharedConnection> S = std::move(FShared);
  std::exception_ptr Failure = S->Take(FOwn);
  // A guest's writes are the group's now; its failure can no longer be raised here.
  std::erase(S->Guests, FOwn);
  if (S->Owner == FOwn) {
    S->Owner = 0;
    try {
      S->Conn.Commit();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
    }
  }
  Settle(S, 1);
  if (Failure) std::rethrow_exception(Failure);
}

}  // namespace quorvane::registry::store

namespace quorvane::registry {

void EndGroup(std::uint64_t Group, bool Commit) {
  auto& Pins = store::Pinned();
  std::vector<std::shared_ptr<store::SharedConnection>> Ended;
  for (auto It = Pins.begin(); It != Pins.end();) {
    if (It->first == Group) {
      Ended.push_back(std::move(It->second));
      It = Pins.erase(It);
    } else {
      ++It;
    }
  }
  std::exception_ptr Failure;
  const std::uint64_t Unit = store::GroupUnit(Group);
  for (const auto& S : Ended) {
    // A child that a fork made inside the group leaves its parent's connection alone.
    if (!S->Conn.OfThisProcess()) continue;
    if (S->Snapshot == Group) S->EndSnapshot();
    if (S->Owner != Unit) continue;
    S->Owner = 0;
    if (!Commit) {
      S->Conn.Rollback();
      continue;
    }
    try {
      S->Conn.Commit();
      S->Guests.clear();
    } catch (...) {
      if (!Failure) Failure = std::current_exception();
      S->KeepForGuests(Failure);
    }
  }
  // Connections no accessor holds any more close here, but the kept one.
  for (const auto& S : Ended) store::Settle(S, 1);
  Ended.clear();
  if (Failure) std::rethrow_exception(Failure);
}

bool GroupsRollBack() noexcept { return true; }

}  // namespace quorvane::registry
