#pragma once
// The SQLite connection to the store's file: opening and checking the database, its statements,
// its transactions and what a failure means. It knows the database's identity and schema as the
// registry hands them over, and nothing of keys or values.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/file/RegistryStoreErrors.h"
#include "platform/store/file/RegistryStoreFile.h"
#include "platform/store/file/RegistryStoreHold.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorvane::registry::store {

class Connection;

// What the registry keeps in the database, as far as the connection needs to know it.
struct Schema {
  Identity Id;
  // Makes an empty database the store; run in one transaction.
  const char* Create;
  // The tables and indexes a usable store has.
  std::span<const char* const> Objects;
  // Run by every connection before anything else.
  const char* Setup;
  // Brings a database of a version from Id.Upgradable up to Id.Version, in transactions of its
  // own; an SQLite result code, the file consistent on failure. Null when there is nothing to do.
  int (*Upgrade)(sqlite3* Db) = nullptr;
  // The tables and indexes a usable store of an earlier version has.
  std::span<const char* const> EarlierObjects = {};
};

// What the layer above learns within one transaction, forgotten whenever a transaction begins
// or ends: it is valid only inside it.
class TransactionMemo {
 public:
  virtual ~TransactionMemo() = default;
  virtual void Forget() noexcept = 0;
  // Writes what it keeps for the open write transaction, which is about to commit.
  virtual void BeforeCommit(Connection& C) = 0;
};

class Connection {
 public:
  // Opens the store file Real, which CreateStoreFile made or found for the store named Path.
  Connection(std::filesystem::path APath, std::filesystem::path AReal, const Schema& ASchema);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }
  [[nodiscard]] const std::filesystem::path& Real() const noexcept { return FReal; }
  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  // The connection of this process, not one a child inherited.
  [[nodiscard]] bool OfThisProcess() const noexcept;
  // Whether the connection may stay open between operations of the process: it works on the
  // file itself in WAL mode, may write it, and this process holds the store's files with
  // locks of its own (HoldFiles), which no close elsewhere in the process drops.
  [[nodiscard]] bool Keepable() const noexcept;
  // Whether Path still leads to the file this connection opened, and nothing found it
  // damaged: else a kept connection is given up and the file opened anew, checked first.
  [[nodiscard]] bool StillTheFile() const;
  // In a transaction, a read or a write one. Outside one, each statement reads in a transaction
  // of its own, so that it sees every commit made before it began.
  [[nodiscard]] bool InTransaction() const noexcept;
  // In a write transaction.
  [[nodiscard]] bool Writing() const noexcept;
  // Begins a read transaction: its reads see one snapshot, taken at the first, and it takes no
  // write lock. Nothing is done in a transaction.
  void BeginRead();
  // Ends a read transaction; nothing else.
  void EndRead() noexcept;
  // Takes the write lock, waiting for another writer up to the busy timeout; a read transaction
  // ends first.
  void BeginWrite();
  // Takes the write lock if no other writer holds it and the store may be written; false, with
  // nothing begun, otherwise. A read transaction ends first.
  [[nodiscard]] bool TryBeginWrite();
  // Commits the open write transaction; raises when that fails, after rolling it back.
  void Commit();
  // Rolls the open transaction back.
  void Rollback() noexcept;

  // The statement for Sql, prepared once per connection; Sql must stay alive as long.
  [[nodiscard]] sqlite3_stmt* Statement(const char* Sql, Action What);
  [[nodiscard]] std::int64_t LastInsertRowId() const noexcept;
  [[nodiscard]] int Changes() const noexcept;
  // Raises the error of a failed call. A damaged store ends every later call of the
  // connection the same way, and nothing of its transaction is committed.
  [[noreturn]] void Fail(Action What, int Code);

  void SetMemo(std::unique_ptr<TransactionMemo> Memo) noexcept { FMemo = std::move(Memo); }
  [[nodiscard]] TransactionMemo* Memo() const noexcept { return FMemo.get(); }
  void Forget() noexcept;

 private:
  void Close() noexcept;
  // Closes a store that is refused, or found damaged, with nothing of this connection
  // committed: without folding the log into the file, and so that the folder is left as it was
  // found, without a log or an index of it that SQLite made beside the file.
  void Abandon() noexcept;
  // Opens the file and sets the connection up, with the log's index in the connection's own
  // memory when OwnIndex; false when there was no room on the disk for the index's file. With
  // FAsItLies, for reading only, taking no lock and making no file beside it.
  bool OpenDatabase(bool OwnIndex);
  // Replaces the connection to the file by one to a copy of it in memory, brought up to the
  // current format there: a store of the earlier format that this process may not write is
  // read so, and nothing is written to its file or beside it.
  void ReadIntoCopy();
  // Copies the file again when it changed since the copy was made, and no statement is running.
  void RefreshCopy();
  void Execute(const char* Sql, Action What);
  // Runs Sql to its end through a statement kept for it; the result code, SQLITE_OK when done.
  int Run(const char* Sql) noexcept;
  std::int64_t ReadNumber(const char* Sql, Action What);
  void Initialise();
  // False for a file that is empty again, where a creation cut short was rolled back; raises
  // for one that is no usable store.
  bool CheckIdentity();
  void UseWal();
  // Takes the process's own hold of the store's files (see the implementation); false when
  // that cannot be had, and the connection is then not kept.
  bool HoldFiles() noexcept;
  void FoldLog() noexcept;
  void StartLog() noexcept;

  friend class Query;

  std::filesystem::path FPath;
  std::filesystem::path FReal;
  const Schema& FSchema;
  sqlite3* FDb = nullptr;
  std::vector<std::pair<const char*, sqlite3_stmt*>> FStatements;
  int FPid;
  bool FReadOnly = false;
  bool FDamaged = false;
  // The log or its index lay beside the file before this connection opened it.
  bool FFoundFilesBeside = false;
  bool FCommitted = false;
  bool FOwnIndex = false;
  // The open transaction, if any, is a write transaction.
  bool FWriting = false;
  // The file is read as it lies (SQLite's immutable open), for a copy of it.
  bool FAsItLies = false;
  // The connection works on a copy of the file in memory (ReadIntoCopy).
  bool FCopy = false;
  // What the file and its log were when the copy was made.
  std::vector<std::int64_t> FCopyOf;
  // Whether SQLite's writes hold off SIGXFSZ (see the implementation).
  bool FHoldFileSizeSignal;
  // The log's length in frames after this connection's last commit.
  int FLogFrames = 0;
  // The file as it was opened, and whether this connection counts among the process's users
  // of it (RegistryStoreHold.h).
  FileId FFile;
  bool FUser = false;
  bool FHeld = false;
  // This connection made the store in an empty file.
  bool FMadeStore = false;
  std::unique_ptr<TransactionMemo> FMemo;
};

// One run of a prepared statement; resetting it at the end ends its read of the store.
class Query {
 public:
  Query(Connection& C, const char* Sql, Action What)
      : FConn(C), FStmt(C.Statement(Sql, What)), FWhat(What) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query();

  Query& Bind(int Index, std::int64_t Value);
  // A zero-length BLOB, not NULL, for empty data; Data must stay alive while the query runs.
  Query& Bind(int Index, std::string_view Data);
  // True for a row, false at the end; any error raises.
  bool Step();
  // Runs a change that names a row of another table (a value its key): false when that row is
  // gone; any other error raises.
  [[nodiscard]] bool Change();
  [[nodiscard]] std::int64_t Int(int Col) const;
  [[nodiscard]] std::string_view Bytes(int Col) const;
  [[nodiscard]] bool IsNull(int Col) const;

 private:
  void Check(int Rc);

  Connection& FConn;
  sqlite3_stmt* FStmt;
  Action FWhat;
};

}  // namespace quorvane::registry::store
