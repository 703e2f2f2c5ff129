#include "platform/RegistryStoreTransactions.h"

#include <vector>

namespace quorvane::registry::store {
namespace {

// The connections that live accessors of this thread hold. A connection lives only as long as
// an accessor holds it: no connection stays open across other code of the process, which may
// open and close the store's files and so drop this process's locks on them.
std::vector<std::weak_ptr<Connection>>& LiveConnections() {
  thread_local std::vector<std::weak_ptr<Connection>> Live;
  return Live;
}

// Accessors alive at the same time in one thread share one connection and so one transaction.
std::shared_ptr<Connection> AcquireConnection(const std::filesystem::path& Path, const Schema& S) {
  auto& Live = LiveConnections();
  for (auto It = Live.begin(); It != Live.end();) {
    auto C = It->lock();
    if (!C) {
      It = Live.erase(It);
      continue;
    }
    if (C->Path() == Path && C->OfThisProcess()) return C;
    ++It;
  }
  auto C = std::make_shared<Connection>(Path, S);
  Live.push_back(C);
  return C;
}

}  // namespace

Participant::~Participant() {
  // Release commits; this only covers an accessor dropped without it.
  try {
    Release();
  } catch (...) {
  }
}

Connection& Participant::Conn() {
  if (!FConn) FConn = AcquireConnection(FPath, FSchema);
  return *FConn;
}

Connection& Participant::ForReading() { return Conn(); }

Connection& Participant::ForWriting() {
  // Accessors of one thread share the connection and so its transaction, which the last of
  // them to be released commits.
  Conn().BeginWrite();
  return *FConn;
}

void Participant::Release() {
  if (!FConn) return;
  const std::shared_ptr<Connection> C = std::move(FConn);
  // Another live accessor of this thread holds the connection: it commits for both.
  if (C.use_count() > 1) return;
  C->Commit();
}

}  // namespace quorvane::registry::store
