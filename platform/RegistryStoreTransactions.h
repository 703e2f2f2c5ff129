#pragma once
// Which connection an accessor of the store works through, and which transaction its writes
// belong to.

#include <filesystem>
#include <memory>

#include "platform/RegistryStoreConnection.h"

namespace quorvane::registry::store {

// One accessor's share of the thread's connection to a store file.
class Participant {
 public:
  Participant(std::filesystem::path APath, const Schema& ASchema)
      : FPath(std::move(APath)), FSchema(ASchema) {}
  Participant(const Participant&) = delete;
  Participant& operator=(const Participant&) = delete;
  ~Participant();

  // The connection, opened at the first use.
  [[nodiscard]] Connection& Conn();
  // For a read: inside the open write transaction, if any.
  [[nodiscard]] Connection& ForReading();
  // For a write: the write transaction is open.
  [[nodiscard]] Connection& ForWriting();
  // The accessor is released: what it wrote is committed. Raises ERegistryException when that
  // fails.
  void Release();

 private:
  std::filesystem::path FPath;
  const Schema& FSchema;
  std::shared_ptr<Connection> FConn;
};

}  // namespace quorvane::registry::store
