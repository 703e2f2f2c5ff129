#include "platform/RegistryStoreTransactions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/RegistryBackend.h"

namespace quorvane::registry::store {

// The thread's connection to one store file and the units of the accessors that hold it.
struct SharedConnection {
  SharedConnection(const std::filesystem::path& Path, const std::filesystem::path& Real,
                   const Schema& S)
      : Conn(Path, Real, S) {}

  Connection Conn;
  // The unit whose write transaction is open, when one is.
  std::uint64_t Owner = 0;
  // The operation that tried to take the write lock for its reads.
  std::uint64_t Tried = 0;

  void Join(std::uint64_t Unit) {
    const auto It = Find(Unit);
    if (It != Members.end()) {
      ++It->second;
    } else {
      Members.emplace_back(Unit, 1);
    }
  }
  // True when the unit's last live accessor left.
  bool Leave(std::uint64_t Unit) {
    const auto It = Find(Unit);
    if (--It->second > 0) return false;
    Members.erase(It);
    return true;
  }

 private:
  // The live accessors of each unit.
  std::vector<std::pair<std::uint64_t, int>> Members;

  std::vector<std::pair<std::uint64_t, int>>::iterator Find(std::uint64_t Unit) {
    return std::find_if(Members.begin(), Members.end(),
                        [Unit](const auto& M) { return M.first == Unit; });
  }
};

namespace {

// Units of operations are odd, those of single accessors even.
std::uint64_t OperationUnit(std::uint64_t Operation) { return Operation << 1 | 1; }

std::uint64_t NewUnit() {
  thread_local std::uint64_t Last = 0;
  const std::uint64_t Operation = CurrentOperation();
  return Operation ? OperationUnit(Operation) : ++Last << 1;
}

bool OfRunningOperation(std::uint64_t Unit) {
  const std::uint64_t Operation = CurrentOperation();
  return Operation && Unit == OperationUnit(Operation);
}

std::vector<std::weak_ptr<SharedConnection>>& LiveConnections() {
  thread_local std::vector<std::weak_ptr<SharedConnection>> Live;
  return Live;
}

// The thread's connection to the store named Path: one per file, also for two names of it.
std::shared_ptr<SharedConnection> Acquire(const std::filesystem::path& Path, const Schema& S) {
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

}  // namespace

Participant::Participant(std::filesystem::path APath, const Schema& ASchema)
    : FPath(std::move(APath)), FSchema(ASchema), FUnit(NewUnit()) {}

Participant::~Participant() {
  // Release commits; this only covers an accessor dropped without it.
  try {
    Release();
  } catch (...) {
  }
}

Connection& Participant::Conn() {
  if (!FShared) {
    FShared = Acquire(FPath, FSchema);
    FShared->Join(FUnit);
  }
  return FShared->Conn;
}

Connection& Participant::ForReading() {
  Connection& C = Conn();
  SharedConnection& S = *FShared;
  if (!OfRunningOperation(FUnit) || S.Owner == FUnit || S.Tried == FUnit) return C;
  // The operation's first read: under the write lock if it is free at once, so that its reads
  // are fresh without a transaction each. Another unit's pending writes are committed first,
  // as when the operation writes first.
  S.Tried = FUnit;
  if (C.Writing()) {
    S.Owner = 0;
    C.Commit();
  }
  if (C.TryBeginWrite()) S.Owner = FUnit;
  return C;
}

Connection& Participant::ForWriting() {
  Connection& C = Conn();
  SharedConnection& S = *FShared;
  if (C.Writing()) {
    if (S.Owner == FUnit || OfRunningOperation(S.Owner)) return C;
    // Another unit's writes: committed now rather than waited for.
    S.Owner = 0;
    C.Commit();
  }
  C.BeginWrite();
  S.Owner = FUnit;
  return C;
}

void Participant::Release() {
  if (!FShared) return;
  const std::shared_ptr<SharedConnection> S = std::move(FShared);
  if (!S->Leave(FUnit)) return;
  if (S->Tried == FUnit) S->Tried = 0;
  if (S->Owner != FUnit) return;
  S->Owner = 0;
  if (S->Conn.Writing()) S->Conn.Commit();
}

}  // namespace quorvane::registry::store
