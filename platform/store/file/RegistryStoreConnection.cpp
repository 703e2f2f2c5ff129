#include "platform/store/file/RegistryStoreConnection.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/store/file/RegistryStoreHold.h"

namespace quorvane::registry::store {
namespace {

// Takes the write lock at once, so that a writer waits for another (busy timeout) instead of
// failing when it upgrades a read.
constexpr char kBeginWrite[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kPageCount[] = "PRAGMA page_count";
constexpr char kJournalMode[] = "PRAGMA journal_mode";
constexpr char kUseWal[] = "PRAGMA journal_mode = WAL";

// Durability: WAL with synchronous=NORMAL keeps every commit across a crash of the process and
// leaves the store consistent after a power loss, which may drop the last commits, as the real
// registry may. A save of many entries in one transaction keeps its pages in memory instead of
// writing them to the log more than once (32 MiB at most).
constexpr char kSettings[] = "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768";
// The log's index in the connection's own memory: SQLite then holds the file to itself.
constexpr char kOwnIndex[] = "PRAGMA locking_mode = EXCLUSIVE";

// When the log is folded into the file. Folding syncs the log and the file; the first
// connection to open the store in a while reads the whole log. So the log stays beside the
// store when the last connection closes, and is folded by its length: a commit that leaves a
// long log folds what no reader needs any more, and the close of a connection (a thread's kept
// one when the thread ends, say) that leaves a log of some length folds all of it and empties
// the log, unless another connection is in the way.
constexpr int kFoldAtCommitFrames = 2000;
constexpr int kFoldAtCloseFrames = 256;

// Runs after each commit, once the write lock is given up. A failure to fold leaves the log as
// it was, with all that is committed in it: it is no failure of the commit.
int AfterCommit(void* Frames, sqlite3* Db, const char* Name, int LogFrames) {
  *static_cast<int*>(Frames) = LogFrames;
  if (LogFrames >= kFoldAtCommitFrames) {
    sqlite3_wal_checkpoint_v2(Db, Name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return SQLITE_OK;
}

// A write beyond the file-size limit (`ulimit -f`) raises SIGXFSZ, which ends the process
// unless it is handled. Where nothing handles it, the store holds it off while SQLite writes
// and takes back what a write raised, so that the write fails with EFBIG as an error of its
// own and the store rolls back.
bool FileSizeSignalEndsProcess() {
  rlimit Limit{};
  struct sigaction Current {};
  sigset_t Blocked;
  return ::getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY &&
         ::sigaction(SIGXFSZ, nullptr, &Current) == 0 && Current.sa_handler == SIG_DFL &&
         ::pthread_sigmask(SIG_BLOCK, nullptr, &Blocked) == 0 && !sigismember(&Blocked, SIGXFSZ);
}

class FileSizeSignalHeld {
 public:
  explicit FileSizeSignalHeld(bool Hold) : FHold(Hold) {
    if (!FHold) return;
    sigemptyset(&FSignal);
    sigaddset(&FSignal, SIGXFSZ);
    ::pthread_sigmask(SIG_BLOCK, &FSignal, &FOld);
  }
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
  ~FileSizeSignalHeld() {
    if (!FHold) return;
    sigset_t Pending;
    // Raised for this thread by its own write: taken back here, before it could be delivered.
    if (::sigpending(&Pending) == 0 && sigismember(&Pending, SIGXFSZ)) {
      const timespec Now{};
      ::sigtimedwait(&FSignal, nullptr, &Now);
    }
    ::pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }

 private:
  bool FHold;
  sigset_t FSignal;
  sigset_t FOld;
};

bool NoRoom(int Code, int SystemError) {
  return (Code & 0xFF) == SQLITE_FULL ||
         ((Code & 0xFF) == SQLITE_IOERR && (SystemError == ENOSPC || SystemError == EDQUOT));
}

// Runs a statement for its first row, which Take reads; SQLITE_OK when there was one, else the
// failing result code.
int ReadRow(sqlite3* Db, const char* Sql, const std::function<void(sqlite3_stmt*)>& Take) {
  sqlite3_stmt* S = nullptr;
  int Rc = sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr);
  if (Rc == SQLITE_OK) {
    Rc = sqlite3_step(S);
    if (Rc == SQLITE_ROW) {
      Take(S);
      Rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(S);
  return Rc;
}

// How many of the store's tables and indexes are there.
std::string ObjectCountSql(std::span<const char* const> Objects) {
  std::string Sql = "SELECT count(*) FROM sqlite_master WHERE name IN (";
  for (std::size_t I = 0; I < Objects.size(); ++I) {
    if (I > 0) Sql += ", ";
    Sql += '\'';
    Sql += Objects[I];
    Sql += '\'';
  }
  return Sql + ")";
}

// The URI that opens the file Real read-only as it lies: without locks, a log's index or any
// file beside it (SQLite's "immutable" parameter).
std::string AsItLiesUri(const std::filesystem::path& Real) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Uri = "file:";
  for (const char Ch : Real.string()) {
    const auto C = static_cast<unsigned char>(Ch);
    if ((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '/' ||
        C == '-' || C == '.' || C == '_' || C == '~') {
      Uri += Ch;
    } else {
      Uri += '%';
      Uri += kHex[C >> 4];
      Uri += kHex[C & 0xF];
    }
  }
  return Uri + "?mode=ro&immutable=1";
}

// What tells that the file or its log changed: identity, size and time of change of each.
std::vector<std::int64_t> Stamp(const std::filesystem::path& Real) {
  std::vector<std::int64_t> Out;
  for (const char* Suffix : {"", "-wal"}) {
    struct stat St {};
    if (::stat((Real.string() + Suffix).c_str(), &St) != 0) {
      Out.insert(Out.end(), {-1, -1, -1, -1, -1});
      continue;
    }
    Out.insert(Out.end(),
               {static_cast<std::int64_t>(St.st_dev), static_cast<std::int64_t>(St.st_ino),
                static_cast<std::int64_t>(St.st_size), static_cast<std::int64_t>(St.st_mtim.tv_sec),
                static_cast<std::int64_t>(St.st_mtim.tv_nsec)});
  }
  return Out;
}

// Where SQLite's header holds the file format's write and read versions, 2 for WAL.
constexpr std::size_t kWriteVersionAt = 18;

// The plain forms: their table-valued twins cost an open of the store far more to prepare.
constexpr char kApplicationId[] = "PRAGMA application_id";
constexpr char kUserVersion[] = "PRAGMA user_version";
constexpr char kBeginRead[] = "BEGIN";

// Inside a write transaction an empty file already counts one page: empty is what has no
// schema and no identity yet.
constexpr char kIsBlank[] =
    "SELECT NOT EXISTS (SELECT 1 FROM sqlite_master)"
    " AND (SELECT application_id FROM pragma_application_id) = 0"
    " AND (SELECT user_version FROM pragma_user_version) = 0";

}  // namespace

Connection::Connection(std::filesystem::path APath, std::filesystem::path AReal,
                       const Schema& ASchema)
    : FPath(std::move(APath)),
      FReal(std::move(AReal)),
      FSchema(ASchema),
      FPid(::getpid()),
      FHoldFileSizeSignal(FileSizeSignalEndsProcess()) {
  const FileSizeSignalHeld Held(FHoldFileSizeSignal);
  const StoreFile Kind = InspectStoreFile(FPath, FReal, FSchema.Id);
  std::error_code Ignored;
  FFoundFilesBeside = std::filesystem::exists(FReal.string() + "-wal", Ignored) ||
                      std::filesystem::exists(FReal.string() + "-shm", Ignored);
  // A store of the earlier format that cannot be brought up to date in its file is read from a
  // copy (ReadIntoCopy); with no journal to take in, the file is read as it lies. Where a log
  // lies beside it, SQLite reads that through the log's index as for any reader.
  FAsItLies = Kind == StoreFile::Earlier && !MayBeWritten(FReal) && !JournalBeside(FReal);
  try {
    if (!OpenDatabase(false)) {
      // The first connection in a while rebuilds the log's index in a file beside the store,
      // which a full disk cannot hold: this one reads with an index of its own instead.
      Abandon();
      OpenDatabase(true);
    }
    if (Kind == StoreFile::Empty) Initialise();
    if (!CheckIdentity()) {
      Initialise();
      CheckIdentity();
    }
    UseWal();
    if (FMadeStore && !FReadOnly) StartLog();
  } catch (...) {
    Abandon();
    throw;
  }
  if (!FReadOnly && !FCopy && !FOwnIndex && !FAsItLies) FHeld = HoldFiles();
}

Connection::~Connection() {
  // A child process must not touch its parent's connection: it is left as it is.
  if (!OfThisProcess()) return;
  const FileSizeSignalHeld Held(FHoldFileSizeSignal);
  if (FDamaged) {
    Abandon();
    return;
  }
  if (FLogFrames >= kFoldAtCloseFrames) FoldLog();
  Close();
}

// The first commit to an empty log writes the log's header and syncs it, and syncs the folder
// of a log file new to the connection: a store made here pays that with its making, by a
// commit that changes nothing, rather than with its first save. Nothing is lost when it fails.
void Connection::StartLog() noexcept {
  const FileSizeSignalHeld Held(FHoldFileSizeSignal);
  const std::string Touch = "PRAGMA user_version = " + std::to_string(FSchema.Id.Version);
  if (sqlite3_exec(FDb, kBeginWrite, nullptr, nullptr, nullptr) != SQLITE_OK) return;
  if (sqlite3_exec(FDb, Touch.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(FDb, kCommit, nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, kRollback, nullptr, nullptr, nullptr);
    return;
  }
  FCommitted = true;
}

void Connection::FoldLog() noexcept {
  const FileSizeSignalHeld Held(FHoldFileSizeSignal);
  // Without waiting for a reader or writer of another connection: the release waits for
  // nobody, and a later release folds it.
  sqlite3_busy_timeout(FDb, 0);
  if (sqlite3_wal_checkpoint_v2(FDb, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
      SQLITE_OK) {
    FLogFrames = 0;
  }
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
}

bool Connection::Keepable() const noexcept { return FHeld && !FDamaged && OfThisProcess(); }

bool Connection::StillTheFile() const {
  return Keepable() && IdOf(FPath) == FFile && StillHeld(FFile, FReal);
}

bool Connection::HoldFiles() noexcept { return FUser && Hold(FFile, FReal); }

bool Connection::OpenDatabase(bool OwnIndex) {
  // No SQLITE_OPEN_CREATE: the file exists now, and one that vanished is not made anew.
  int Rc = FAsItLies ? sqlite3_open_v2(AsItLiesUri(FReal).c_str(), &FDb,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                       nullptr)
                     : sqlite3_open_v2(FReal.c_str(), &FDb,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc != SQLITE_OK) Fail(Action::Open, Rc);
  if (!FAsItLies && !FUser) {
    FFile = IdOf(FReal);
    FUser = FFile.Inode >= 0;
    if (FUser) AddUser(FFile);
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_hook(FDb, AfterCommit, &FLogFrames);
  FReadOnly = sqlite3_db_readonly(FDb, "main") == 1;
  FOwnIndex = OwnIndex;
  // Before anything reads the file.
  if (OwnIndex) Execute(kOwnIndex, Action::Open);
  // The first to read the file, and so to set up the log's index.
  Rc = sqlite3_exec(FDb, kSettings, nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) {
    if (!OwnIndex && NoRoom(Rc, sqlite3_system_errno(FDb))) return false;
    Fail(Action::Open, Rc);
  }
  Execute(FSchema.Setup, Action::Open);
  return true;
}

bool Connection::OfThisProcess() const noexcept { return FPid == ::getpid(); }

bool Connection::InTransaction() const noexcept { return !sqlite3_get_autocommit(FDb); }

bool Connection::Writing() const noexcept { return FWriting && InTransaction(); }

void Connection::Close() noexcept {
  for (auto& [Sql, S] : FStatements) sqlite3_finalize(S);
  FStatements.clear();
  sqlite3_close_v2(FDb);
  FDb = nullptr;
  FHeld = false;
  if (!FUser) return;
  FUser = false;
  RemoveUser(FFile);
}

void Connection::Abandon() noexcept {
  // The close below may delete what SQLite made beside the file only under the exclusive
  // lock, which the hold would keep from it.
  if (FUser) EndHoldIfAlone(FFile);
  if (FDb) {
    if (!sqlite3_get_autocommit(FDb)) sqlite3_exec(FDb, kRollback, nullptr, nullptr, nullptr);
    // Closing as the last connection folds the log into the file and deletes the log and its
    // index. Done only when both are this connection's own, made by SQLite when it opened the
    // file, and it committed nothing to them: then only the deletion happens.
    const bool Fold = !FFoundFilesBeside && !FCommitted;
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, Fold ? 0 : 1, nullptr);
  }
  Close();
}

void Connection::Fail(Action What, int Code) {
  const int SystemError = FDb ? sqlite3_system_errno(FDb) : errno;
  const int Primary = Code & 0xFF;
  if (Primary == SQLITE_CORRUPT || Primary == SQLITE_NOTADB) FDamaged = true;
  if (FDamaged) {
    // Whatever this transaction wrote is dropped: a damaged store is never made worse.
    if (FDb && !sqlite3_get_autocommit(FDb)) {
      sqlite3_exec(FDb, kRollback, nullptr, nullptr, nullptr);
    }
    Raise(FPath, Refusal::Damaged);
  }
  Raise(FPath, What, CauseOfSqlite(Code, SystemError, FReadOnly));
}

void Connection::Execute(const char* Sql, Action What) {
  const int Rc = sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) Fail(What, Rc);
}

std::int64_t Connection::ReadNumber(const char* Sql, Action What) {
  std::int64_t Result = 0;
  const int Rc = ReadRow(FDb, Sql, [&](sqlite3_stmt* S) { Result = sqlite3_column_int64(S, 0); });
  if (Rc != SQLITE_OK) Fail(What, Rc);
  return Result;
}

// Makes an empty file a store, in one transaction that a creator in another process waits
// for; a file that another process filled meanwhile is left to the identity check.
void Connection::Initialise() {
  if (FReadOnly) Fail(Action::Open, SQLITE_READONLY);
  Execute(kBeginWrite, Action::Open);
  try {
    if (ReadNumber(kIsBlank, Action::Open) != 0) {
      Execute(FSchema.Create, Action::Open);
      FMadeStore = true;
    }
    Execute(kCommit, Action::Open);
  } catch (...) {
    sqlite3_exec(FDb, kRollback, nullptr, nullptr, nullptr);
    throw;
  }
}

bool Connection::CheckIdentity() {
  std::int64_t Id = 0, Version = 0, Objects = 0, EarlierObjects = 0, Pages = 1;
  // The store's identity, its format and how many of its objects are there, all read in one
  // transaction and so from one snapshot.
  Execute(kBeginRead, Action::Open);
  try {
    Id = ReadNumber(kApplicationId, Action::Open);
    Version = ReadNumber(kUserVersion, Action::Open);
    Objects = ReadNumber(ObjectCountSql(FSchema.Objects).c_str(), Action::Open);
    if (Version != FSchema.Id.Version && !FSchema.EarlierObjects.empty()) {
      EarlierObjects = ReadNumber(ObjectCountSql(FSchema.EarlierObjects).c_str(), Action::Open);
    }
    if (Id == 0 && Version == 0 && Objects == 0) Pages = ReadNumber(kPageCount, Action::Open);
    Execute(kCommit, Action::Open);
  } catch (...) {
    if (FDb && !sqlite3_get_autocommit(FDb)) {
      sqlite3_exec(FDb, kRollback, nullptr, nullptr, nullptr);
    }
    throw;
  }
  // A creation cut short by a crash: SQLite rolled the file back to empty.
  if (Id == 0 && Version == 0 && Objects == 0 && Pages == 0) return false;
  if (Id != FSchema.Id.ApplicationId) Raise(FPath, Refusal::NotAStore);
  if (Version < 0 || !KnownVersion(FSchema.Id, static_cast<std::uint32_t>(Version))) {
    Raise(FPath, Refusal::UnknownFormat);
  }
  const bool Earlier = Version != FSchema.Id.Version && !FSchema.EarlierObjects.empty();
  if (Earlier ? EarlierObjects != static_cast<std::int64_t>(FSchema.EarlierObjects.size())
              : Objects != static_cast<std::int64_t>(FSchema.Objects.size())) {
    Raise(FPath, Refusal::MissingTables);
  }
  if (Version != FSchema.Id.Version && FSchema.Upgrade) {
    if (FReadOnly) {
      ReadIntoCopy();
    } else if (const int Upgraded = FSchema.Upgrade(FDb); Upgraded != SQLITE_OK) {
      Fail(Action::Write, Upgraded);
    }
  }
  return true;
}

// The copy is the file's pages as SQLite reads them, its log's included, taken in one read
// transaction. It is made anew whenever the file or its log changed, so that a read still
// returns what the file holds when it is made, and stays read-only: a write fails as on the
// file itself.
void Connection::ReadIntoCopy() {
  FCopyOf = Stamp(FReal);
  sqlite3_int64 Size = 0;
  unsigned char* Image = sqlite3_serialize(FDb, "main", &Size, 0);
  if (!Image) {
    const int Rc = sqlite3_errcode(FDb);
    Fail(Action::Read, Rc == SQLITE_OK ? SQLITE_NOMEM : Rc);
  }
  // SQLite's header marks a file in WAL mode (its read and write versions); a database in
  // memory keeps no log, and reads the copy only as one of the legacy mode.
  if (Size > static_cast<sqlite3_int64>(kWriteVersionAt + 1)) {
    Image[kWriteVersionAt] = Image[kWriteVersionAt + 1] = 1;
  }
  Close();
  int Rc = sqlite3_open_v2(":memory:", &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc == SQLITE_OK) {
    Rc = sqlite3_deserialize(FDb, "main", Image, Size, Size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  } else {
    sqlite3_free(Image);
  }
  if (Rc != SQLITE_OK) Fail(Action::Open, Rc);
  FCopy = true;
  // Whoever may write the file meanwhile: what is written to the copy would never reach it.
  FReadOnly = true;
  sqlite3_extended_result_codes(FDb, 1);
  Execute(FSchema.Setup, Action::Open);
  if (const int Upgraded = FSchema.Upgrade(FDb); Upgraded != SQLITE_OK) {
    Fail(Action::Read, Upgraded);
  }
}

void Connection::RefreshCopy() {
  // A snapshot stays one.
  if (InTransaction() || Stamp(FReal) == FCopyOf) return;
  for (sqlite3_stmt* S = sqlite3_next_stmt(FDb, nullptr); S; S = sqlite3_next_stmt(FDb, S)) {
    if (sqlite3_stmt_busy(S)) return;
  }
  for (auto& [Sql, S] : FStatements) sqlite3_finalize(S);
  FStatements.clear();
  Close();
  FCopy = false;
  FAsItLies = !JournalBeside(FReal);
  OpenDatabase(false);
  ReadIntoCopy();
  // A file replaced meanwhile by one that is no store, or no longer of a known format.
  if (!CheckIdentity()) Raise(FPath, Refusal::NotAStore);
}

// A new store is made in rollback mode, so that it is whole in its file; then it switches to
// WAL. The switch needs the file to itself and answers busy at once while another process
// reads: it is tried again until the busy timeout is over.
void Connection::UseWal() {
  std::string Mode;
  const auto Query = [&](const char* Sql) {
    Mode.clear();
    return ReadRow(FDb, Sql, [&](sqlite3_stmt* S) {
      if (const auto* Text = sqlite3_column_text(S, 0)) Mode = reinterpret_cast<const char*>(Text);
    });
  };
  int Rc = Query(kJournalMode);
  if (Rc != SQLITE_OK) Fail(Action::Open, Rc);
  if (Mode == "wal" || FReadOnly) return;
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while ((Rc = Query(kUseWal)) != SQLITE_OK || Mode != "wal") {
    const bool Busy = (Rc & 0xFF) == SQLITE_BUSY || (Rc & 0xFF) == SQLITE_LOCKED ||
                      (Rc == SQLITE_OK && Mode != "wal");
    if (!Busy || std::chrono::steady_clock::now() >= Deadline) {
      Fail(Action::Open, Rc == SQLITE_OK ? SQLITE_BUSY : Rc);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Connection::BeginRead() {
  if (InTransaction()) return;
  Forget();
  Query Begin(*this, kBeginRead, Action::Read);
  Begin.Step();
  FWriting = false;
}

void Connection::EndRead() noexcept {
  if (!InTransaction() || FWriting) return;
  Forget();
  // Nothing to undo: the end of a read.
  Run(kRollback);
}

void Connection::BeginWrite() {
  if (FReadOnly) Fail(Action::Write, SQLITE_READONLY);
  if (Writing()) return;
  EndRead();
  Forget();
  Query Begin(*this, kBeginWrite, Action::Write);
  Begin.Step();
  FWriting = true;
}

bool Connection::TryBeginWrite() {
  if (Writing()) return true;
  if (FReadOnly) return false;
  EndRead();
  Forget();
  sqlite3_busy_timeout(FDb, 0);
  const int Rc = Run(kBeginWrite);
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  if (Rc == SQLITE_OK) {
    FWriting = true;
    return true;
  }
  if ((Rc & 0xFF) == SQLITE_BUSY || (Rc & 0xFF) == SQLITE_READONLY) return false;
  Fail(Action::Read, Rc);
}

void Connection::Commit() {
  if (!Writing()) return;
  if (FMemo) {
    try {
      FMemo->BeforeCommit(*this);
    } catch (...) {
      Rollback();
      throw;
    }
  }
  Forget();
  const FileSizeSignalHeld Held(FHoldFileSizeSignal);
  const int Rc = Run(kCommit);
  if (Rc != SQLITE_OK) {
    // A failed commit must not leave half of it for a later one.
    if (!sqlite3_get_autocommit(FDb)) Run(kRollback);
    Fail(Action::Write, Rc);
  }
  FCommitted = true;
}

void Connection::Rollback() noexcept {
  if (!InTransaction()) return;
  Forget();
  Run(kRollback);
}

// Every transaction ends with one of these: prepared once per connection rather than per call.
int Connection::Run(const char* Sql) noexcept {
  sqlite3_stmt* S = nullptr;
  for (const auto& [Text, Stmt] : FStatements) {
    if (Text == Sql) S = Stmt;
  }
  if (!S) {
    const int Rc = sqlite3_prepare_v3(FDb, Sql, -1, SQLITE_PREPARE_PERSISTENT, &S, nullptr);
    if (Rc != SQLITE_OK) return Rc;
    try {
      FStatements.emplace_back(Sql, S);
    } catch (...) {
      sqlite3_finalize(S);
      return SQLITE_NOMEM;
    }
  }
  const int Rc = sqlite3_step(S);
  sqlite3_reset(S);
  return Rc == SQLITE_DONE || Rc == SQLITE_ROW ? SQLITE_OK : Rc;
}

void Connection::Forget() noexcept {
  if (FMemo) FMemo->Forget();
}

sqlite3_stmt* Connection::Statement(const char* Sql, Action What) {
  if (FDamaged) Fail(What, SQLITE_CORRUPT);
  if (FCopy) RefreshCopy();
  for (const auto& [Text, S] : FStatements) {
    if (Text == Sql) return S;
  }
  sqlite3_stmt* S = nullptr;
  const int Rc = sqlite3_prepare_v3(FDb, Sql, -1, SQLITE_PREPARE_PERSISTENT, &S, nullptr);
  if (Rc != SQLITE_OK) Fail(What, Rc);
  FStatements.emplace_back(Sql, S);
  return S;
}

std::int64_t Connection::LastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(FDb); }

int Connection::Changes() const noexcept { return sqlite3_changes(FDb); }

Query::~Query() { sqlite3_reset(FStmt); }

Query& Query::Bind(int Index, std::int64_t Value) {
  Check(sqlite3_bind_int64(FStmt, Index, Value));
  return *this;
}

Query& Query::Bind(int Index, std::string_view Data) {
  static const char kEmpty = 0;
  Check(sqlite3_bind_blob64(FStmt, Index, Data.empty() ? &kEmpty : Data.data(), Data.size(),
                            SQLITE_STATIC));
  return *this;
}

bool Query::Step() {
  // A write may spill pages to the log.
  const FileSizeSignalHeld Held(FConn.FHoldFileSizeSignal && FConn.Writing());
  const int Rc = sqlite3_step(FStmt);
  if (Rc == SQLITE_ROW) return true;
  if (Rc == SQLITE_DONE) return false;
  FConn.Fail(FWhat, Rc);
}

bool Query::Change() {
  const FileSizeSignalHeld Held(FConn.FHoldFileSizeSignal && FConn.Writing());
  const int Rc = sqlite3_step(FStmt);
  if (Rc == SQLITE_DONE || Rc == SQLITE_ROW) return true;
  if (Rc == SQLITE_CONSTRAINT_FOREIGNKEY) return false;
  FConn.Fail(FWhat, Rc);
}

std::int64_t Query::Int(int Col) const { return sqlite3_column_int64(FStmt, Col); }

std::string_view Query::Bytes(int Col) const {
  const auto* Data = static_cast<const char*>(sqlite3_column_blob(FStmt, Col));
  const int Size = sqlite3_column_bytes(FStmt, Col);
  return Data ? std::string_view(Data, static_cast<std::size_t>(Size)) : std::string_view();
}

bool Query::IsNull(int Col) const { return sqlite3_column_type(FStmt, Col) == SQLITE_NULL; }

void Query::Check(int Rc) {
  if (Rc != SQLITE_OK) FConn.Fail(FWhat, Rc);
}

}  // namespace quorvane::registry::store
