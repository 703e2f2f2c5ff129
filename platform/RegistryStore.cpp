// The embedded registry store: a registry tree in one SQLite database file.
#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/RegistryError.h"
#include "platform/RegistryMerged.h"
#include "platform/RegistryStoreMigration.h"

namespace quorvane::registry {
namespace {

// Access rights the store checks, with the values Windows gives them.
constexpr std::uint32_t kQueryValue = 0x0001;
constexpr std::uint32_t kSetValue = 0x0002;
constexpr std::uint32_t kEnumerateSubKeys = 0x0008;
constexpr std::uint32_t kKeyRead = 0x00020019;
constexpr std::uint32_t kKeyWrite = 0x00020006;
constexpr std::uint32_t kKeyAllAccess = 0x000F003F;
// The generic rights, which the real registry maps to key rights when it opens a key.
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericExecute = 0x20000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;

// The real registry's limits: a key name of at most 255 characters, 512 levels of keys, a
// value name of at most 16,383 characters.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;

// Marks a database as a registry store ("QRG1"), so that another program's database is
// recognised and left alone.
constexpr std::int64_t kApplicationId = 0x51524731;
constexpr std::int64_t kSchemaVersion = kMergedClassesFormat;
constexpr int kBusyTimeoutMs = 10000;
// Keys a connection remembers within one transaction; beyond this it forgets them all. A
// write needs the parents it created for long, a read only the last few keys.
constexpr std::size_t kKnownKeysLimit = 4096;
constexpr std::size_t kKnownKeysReadLimit = 64;
// The largest value a connection keeps a copy of for the next read.
constexpr std::size_t kLastValueLimit = 4096;
// The id of a key a connection found missing; no key has it.
constexpr std::int64_t kMissingKey = 0;

struct Hive {
  std::uint32_t Root;
  std::int64_t Id;
};
constexpr Hive kHives[] = {{0x80000000u, 1}, {0x80000001u, 2}, {0x80000002u, 3}, {0x80000003u, 4}};

// Names are stored twice: as given (UTF-16LE) and folded per UTF-16 unit (WideFoldChar) as
// UTF-16BE, so that the BLOB order of the folded name is the order in which the registry
// enumerates subkeys and values. A key's path is the folded names from the root down, joined
// by backslashes.
constexpr char kCreateSchema[] = R"sql(
CREATE TABLE registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  root INTEGER NOT NULL,
  path BLOB NOT NULL,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  UNIQUE(root, path));
CREATE INDEX registry_keys_by_parent ON registry_keys(parent, folded);
CREATE TABLE registry_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO registry_keys(id, parent, root, path, name, folded) VALUES
  (1, NULL, 2147483648, x'', x'', x''),
  (2, NULL, 2147483649, x'', x'', x''),
  (3, NULL, 2147483650, x'', x'', x''),
  (4, NULL, 2147483651, x'', x'', x'');
PRAGMA application_id = 1364346673;
PRAGMA user_version = 2;
)sql";

// The store's identity, its format and whether its tables and indexes are all there, read in
// one statement and so from one snapshot.
constexpr char kReadIdentity[] =
    "SELECT (SELECT application_id FROM pragma_application_id),"
    " (SELECT user_version FROM pragma_user_version),"
    " (SELECT count(*) FROM sqlite_master WHERE name IN ('registry_keys', 'registry_values',"
    " 'registry_keys_by_parent', 'sqlite_autoindex_registry_keys_1',"
    " 'sqlite_autoindex_registry_values_1'))";
constexpr std::int64_t kSchemaObjects = 5;
constexpr char kPageCount[] = "PRAGMA page_count";
// Inside a write transaction an empty file already counts one page: empty is what has no
// schema and no identity yet.
constexpr char kIsBlank[] =
    "SELECT NOT EXISTS (SELECT 1 FROM sqlite_master)"
    " AND (SELECT application_id FROM pragma_application_id) = 0"
    " AND (SELECT user_version FROM pragma_user_version) = 0";
constexpr char kJournalMode[] = "PRAGMA journal_mode";
constexpr char kUseWal[] = "PRAGMA journal_mode = WAL";

// Statements every connection keeps prepared.
enum Sql : std::size_t {
  kFindKey,
  kInsertKey,
  kKeyInfo,
  kKeyAlive,
  kSubKeyNames,
  kValueNames,
  kQueryValueSql,
  kSetValueSql,
  kDeleteValueSql,
  kDeleteKey,
  kBegin,
  kBeginRead,
  kCommit,
  kRollback,
  kSqlCount
};

constexpr const char* kSqlText[kSqlCount] = {
    "SELECT id, parent FROM registry_keys WHERE root = ?1 AND path = ?2",
    "INSERT INTO registry_keys(parent, root, path, name, folded) VALUES (?1, ?2, ?3, ?4, ?5)",
    "SELECT (SELECT count(*) FROM registry_keys WHERE parent = ?1),"
    " (SELECT count(*) FROM registry_values WHERE key = ?1),"
    " EXISTS (SELECT 1 FROM registry_keys WHERE id = ?1)",
    "SELECT 1 FROM registry_keys WHERE id = ?1",
    "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded",
    "SELECT name FROM registry_values WHERE key = ?1 ORDER BY folded",
    "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2",
    // An existing value keeps its name as first written and its place in the enumeration.
    "INSERT INTO registry_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM registry_values WHERE key = ?1 AND folded = ?2",
    "DELETE FROM registry_keys WHERE root = ?1 AND path = ?2 AND parent IS NOT NULL",
    // Takes the write lock at once, so that a writer waits for another (busy timeout)
    // instead of failing when it upgrades a read.
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

using Bytes = std::string;

enum class Action { Open, Read, Write };

WideString Wide(const std::string& Text) { return Utf8ToWide(Text); }

WideString CauseOfErrno(int Error) {
  switch (Error) {
    case ENOSPC:
    case EDQUOT:
      return u"Der Datentr\u00e4ger ist voll";
    case EACCES:
    case EPERM:
      return u"Zugriff verweigert";
    case EROFS:
      return u"Die Datei ist schreibgesch\u00fctzt";
    case ENOENT:
    case ENOTDIR:
      return u"Der Ordner existiert nicht";
    case EISDIR:
      return u"Der Pfad ist ein Ordner, keine Datei";
    case ENAMETOOLONG:
      return u"Der Pfad oder einer seiner Namen ist zu lang";
    case ELOOP:
      return u"Der Pfad enth\u00e4lt zu viele symbolische Verkn\u00fcpfungen";
    case EMFILE:
    case ENFILE:
      return u"Es sind zu viele Dateien ge\u00f6ffnet";
    default:
      return Wide(std::strerror(Error));
  }
}

// A write beyond the limit of `ulimit -f` fails with EFBIG, which SQLite reports as a plain
// write error without keeping errno.
bool FileSizeLimited() {
  rlimit Limit{};
  return ::getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY;
}

// The cause of a failed SQLite call; the system's error refines an I/O error, and a store
// that could only be opened for reading explains a refused write or a missing -shm file.
WideString CauseOfSqlite(int Code, int SystemError, bool ReadOnly) {
  switch (Code & 0xFF) {
    case SQLITE_NOTADB:
      return u"Die Datei ist keine Datenbank";
    case SQLITE_CORRUPT:
      return u"Die Datenbank ist besch\u00e4digt";
    case SQLITE_READONLY:
      return u"Die Datei ist schreibgesch\u00fctzt";
    case SQLITE_FULL:
      return u"Der Datentr\u00e4ger ist voll";
    case SQLITE_CANTOPEN:
      if (ReadOnly) return u"Die Datei ist schreibgesch\u00fctzt";
      return SystemError ? CauseOfErrno(SystemError) : u"Die Datei ist nicht zug\u00e4nglich";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return u"Zugriff verweigert";
    case SQLITE_IOERR:
      if (SystemError == ENOSPC || SystemError == EDQUOT) return u"Der Datentr\u00e4ger ist voll";
      if (Code == SQLITE_IOERR_WRITE && FileSizeLimited()) {
        return u"Die erlaubte Dateigr\u00f6\u00dfe ist \u00fcberschritten";
      }
      return u"Ein-/Ausgabefehler";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return u"Die Datenbank ist von einem anderen Prozess gesperrt";
    case SQLITE_NOMEM:
      return u"Nicht gen\u00fcgend Arbeitsspeicher";
    case SQLITE_TOOBIG:
      return u"Die Daten sind zu gro\u00df";
    default:
      return u"SQLite-Fehler " + Wide(std::to_string(Code)) + u" (" + Wide(sqlite3_errstr(Code)) +
             u")";
  }
}

[[noreturn]] void Raise(const std::filesystem::path& Path, Action What, const WideString& Cause) {
  const WideString Name = Wide(Path.string());
  WideString Message;
  switch (What) {
    case Action::Open:
      Message = u"Die Registrierungsdatenbank '" + Name + u"' kann nicht ge\u00f6ffnet werden: ";
      break;
    case Action::Read:
      Message = u"Die Registrierungsdatenbank '" + Name + u"' kann nicht gelesen werden: ";
      break;
    case Action::Write:
      Message = u"Die \u00c4nderungen an der Registrierungsdatenbank '" + Name +
                u"' k\u00f6nnen nicht gespeichert werden: ";
      break;
  }
  throw ERegistryException(Message + Cause);
}

void AppendFolded(Bytes& Out, std::u16string_view Name) {
  const std::size_t Start = Out.size();
  Out.resize(Start + 2 * Name.size());
  char* P = Out.data() + Start;
  for (const char16_t C : Name) {
    // ASCII, which most names are, folds to itself but for its capitals.
    const char16_t F = C < 0x80 ? (C >= u'A' && C <= u'Z' ? char16_t(C + 0x20) : C)
                                : WideFoldChar(C);
    *P++ = static_cast<char>(F >> 8);
    *P++ = static_cast<char>(F & 0xFF);
  }
}

// The converters fill a buffer the caller keeps, so that a call allocates nothing once warm.
void Folded(std::u16string_view Name, Bytes& Out) {
  Out.clear();
  AppendFolded(Out, Name);
}

void LittleEndian(std::u16string_view Name, Bytes& Out) {
  Out.resize(2 * Name.size());
  char* P = Out.data();
  for (const char16_t C : Name) {
    *P++ = static_cast<char>(C & 0xFF);
    *P++ = static_cast<char>(C >> 8);
  }
}

WideString FromLittleEndian(const void* Data, int Size) {
  const auto* P = static_cast<const unsigned char*>(Data);
  WideString Out(static_cast<std::size_t>(Size) / 2, u'\0');
  for (std::size_t I = 0; I < Out.size(); ++I) {
    Out[I] = static_cast<char16_t>(P[2 * I] | (P[2 * I + 1] << 8));
  }
  return Out;
}

// The registry takes names and paths as NUL-terminated strings: they end at their first NUL.
std::u16string_view UpToNul(std::u16string_view Text) { return Text.substr(0, Text.find(u'\0')); }

// The components of a path. Empty ones, from doubled or trailing backslashes, are skipped as
// in Wine's registry; a path that starts with a backslash is refused, as RegCreateKeyExW
// refuses it.
Status SplitPath(std::u16string_view Path, std::vector<std::u16string_view>& Parts) {
  Parts.clear();
  if (!Path.empty() && Path.front() == u'\\') return kBadPathname;
  std::size_t Start = 0;
  while (Start < Path.size()) {
    std::size_t End = Path.find(u'\\', Start);
    if (End == std::u16string_view::npos) End = Path.size();
    if (End > Start) {
      if (End - Start > kMaxKeyNameLength) return kInvalidParameter;
      Parts.push_back(Path.substr(Start, End - Start));
    }
    Start = End + 1;
  }
  // Below Software\Classes the levels count from there, as the merged classes root shows them.
  const bool Classes = Parts.size() > 2 && IsClassesPath(Parts[0], Parts[1]);
  if (Parts.size() > kMaxDepth + (Classes ? 2 : 0)) return kInvalidParameter;
  return kSuccess;
}

// The folded path of Parts, and where the path of each leading run of parts ends in it.
void FoldedPath(const std::vector<std::u16string_view>& Parts, std::vector<std::size_t>& Ends,
                Bytes& Out) {
  Out.clear();
  Ends.clear();
  for (const auto Part : Parts) {
    if (!Out.empty()) Out.append("\0\\", 2);
    AppendFolded(Out, Part);
    Ends.push_back(Out.size());
  }
}

// Where the parent's part of a folded path ends: at its last separator, the one unit 0x005C
// that no name may contain; 0 for a key right below its hive.
std::size_t ParentEnd(const char* Path, std::size_t Size) {
  for (std::size_t I = Size; I >= 2; I -= 2) {
    if (Path[I - 2] == '\0' && Path[I - 1] == '\\') return I - 2;
  }
  return 0;
}

const Hive* FindHive(std::uint32_t Root) {
  for (const Hive& H : kHives) {
    if (H.Root == Root) return &H;
  }
  return nullptr;
}

// Creates the folder and any missing folders above it, readable by the owner only.
void CreateFolders(const std::filesystem::path& Store, const std::filesystem::path& Folder) {
  if (Folder.empty()) return;
  struct stat St {};
  if (::stat(Folder.c_str(), &St) == 0) return;
  if (Folder.has_parent_path() && Folder.parent_path() != Folder) {
    CreateFolders(Store, Folder.parent_path());
  }
  // The umask can only narrow 0700; chmod undoes a umask that took the owner's bits too.
  if (::mkdir(Folder.c_str(), 0700) == 0) {
    ::chmod(Folder.c_str(), 0700);
  } else if (errno != EEXIST) {
    Raise(Store, Action::Open, CauseOfErrno(errno));
  }
}

// Creates the store file readable by its owner only, unless it exists.
void CreateStoreFile(const std::filesystem::path& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) Raise(Path, Action::Open, CauseOfErrno(EISDIR));
    if (!S_ISREG(St.st_mode)) {
      Raise(Path, Action::Open, u"Der Pfad ist keine gew\u00f6hnliche Datei");
    }
    return;
  }
  if (errno != ENOENT) Raise(Path, Action::Open, CauseOfErrno(errno));
  if (::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
    // Made through the link, the store would lie somewhere nobody chose.
    Raise(Path, Action::Open,
          u"Die symbolische Verkn\u00fcpfung zeigt auf eine Datei, die nicht existiert");
  }
  CreateFolders(Path, Path.parent_path());
  const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0) {
    if (errno == EEXIST) return;
    Raise(Path, Action::Open, CauseOfErrno(errno));
  }
  ::fchmod(Fd, 0600);
  ::close(Fd);
}

std::uint32_t BigEndian32(const unsigned char* P) {
  return std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 | std::uint32_t{P[2]} << 8 | P[3];
}

// The header of an SQLite database file (SQLite's file format, section 1.3).
constexpr std::size_t kHeaderSize = 100;
constexpr char kHeaderMagic[] = "SQLite format 3";
constexpr std::size_t kPageSizeAt = 16;
constexpr std::size_t kChangeCounterAt = 24;
constexpr std::size_t kPageCountAt = 28;
constexpr std::size_t kUserVersionAt = 60;
constexpr std::size_t kApplicationIdAt = 68;
constexpr std::size_t kVersionValidForAt = 92;

std::uint32_t PageSize(const unsigned char* Header) {
  const std::uint32_t Size = std::uint32_t{Header[kPageSizeAt]} << 8 | Header[kPageSizeAt + 1];
  return Size == 1 ? 65536 : Size;
}

bool ValidPageSize(std::uint32_t Size) {
  return Size >= 512 && Size <= 65536 && (Size & (Size - 1)) == 0;
}

// The write-ahead log beside the store (SQLite's file format, section 4): the first page as of
// the last commit it holds, if it holds one with that page.
struct WalState {
  bool HasCommit = false;
  std::string FirstPage;
};

// SQLite's checksum of the log: over 32-bit words, in the byte order the log's magic number
// gives, continued from the checksum before.
void WalChecksum(bool BigEndian, const unsigned char* P, std::size_t Size, std::uint32_t& S0,
                 std::uint32_t& S1) {
  const auto Word = [BigEndian](const unsigned char* W) {
    return BigEndian ? BigEndian32(W)
                     : std::uint32_t{W[3]} << 24 | std::uint32_t{W[2]} << 16 |
                           std::uint32_t{W[1]} << 8 | W[0];
  };
  for (std::size_t I = 0; I + 8 <= Size; I += 8) {
    S0 += Word(P + I) + S1;
    S1 += Word(P + I + 4) + S0;
  }
}

// Reads the log as SQLite would recover it: frames up to the first that does not belong to the
// log's header or fails its checksum. SQLite takes no locks on the log file itself, so reading
// it leaves those of this process's connections alone.
WalState ReadWal(const std::filesystem::path& Path) {
  WalState State;
  const int Fd = ::open((Path.string() + "-wal").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Fd < 0) return State;
  unsigned char Header[32];
  const bool HeaderRead = ::pread(Fd, Header, sizeof Header, 0) == ssize_t(sizeof Header);
  const std::uint32_t Magic = HeaderRead ? BigEndian32(Header) : 0;
  const std::uint32_t Size = HeaderRead ? BigEndian32(Header + 8) : 0;
  if ((Magic == 0x377f0682 || Magic == 0x377f0683) && ValidPageSize(Size)) {
    const bool Big = Magic & 1;
    std::uint32_t S0 = 0, S1 = 0;
    WalChecksum(Big, Header, 24, S0, S1);
    if (S0 == BigEndian32(Header + 24) && S1 == BigEndian32(Header + 28)) {
      std::vector<unsigned char> Frame(24 + Size);
      std::string Candidate;
      for (off_t At = sizeof Header;; At += static_cast<off_t>(Frame.size())) {
        if (::pread(Fd, Frame.data(), Frame.size(), At) != ssize_t(Frame.size())) break;
        if (std::memcmp(Frame.data() + 8, Header + 16, 8) != 0) break;
        WalChecksum(Big, Frame.data(), 8, S0, S1);
        WalChecksum(Big, Frame.data() + 24, Size, S0, S1);
        if (S0 != BigEndian32(Frame.data() + 16) || S1 != BigEndian32(Frame.data() + 20)) break;
        if (BigEndian32(Frame.data()) == 1) {
          Candidate.assign(reinterpret_cast<const char*>(Frame.data() + 24), Size);
        }
        if (BigEndian32(Frame.data() + 4) != 0) {
          State.HasCommit = true;
          if (!Candidate.empty()) State.FirstPage = Candidate;
        }
      }
    }
  }
  ::close(Fd);
  return State;
}

// Reads the head of the store file and its size through SQLite's own file layer, which keeps
// the file open while a connection of this process holds locks on it: a plain close would drop
// them (POSIX locks belong to the process).
void ReadHead(const std::filesystem::path& Path, unsigned char* Head, sqlite3_int64& Size) {
  sqlite3_vfs* Vfs = sqlite3_vfs_find(nullptr);
  std::vector<std::max_align_t> Storage(
      (static_cast<std::size_t>(Vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
      sizeof(std::max_align_t));
  auto* File = reinterpret_cast<sqlite3_file*>(Storage.data());
  // Followed by an empty list of URI parameters, as SQLite hands names to its file layer.
  const std::string Name = Path.string() + '\0';
  int Flags = 0;
  int Rc = Vfs->xOpen(Vfs, Name.c_str(), File, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &Flags);
  if (Rc != SQLITE_OK) {
    const int SystemError = errno;
    Raise(Path, Action::Open, CauseOfSqlite(Rc, SystemError, false));
  }
  Size = 0;
  Rc = File->pMethods->xFileSize(File, &Size);
  if (Rc == SQLITE_OK && Size > 0) {
    // A short read fills the rest with zeros.
    Rc = File->pMethods->xRead(File, Head, static_cast<int>(kHeaderSize), 0);
    if (Rc == SQLITE_IOERR_SHORT_READ) Rc = SQLITE_OK;
  }
  const int SystemError = errno;
  File->pMethods->xClose(File);
  if (Rc != SQLITE_OK) Raise(Path, Action::Open, CauseOfSqlite(Rc, SystemError, false));
}

// The header gives the file's size in pages (when its change counter says the size is valid),
// and the file is shorter.
bool Truncated(const unsigned char* Head, sqlite3_int64 Size) {
  const std::uint32_t Pages = BigEndian32(Head + kPageCountAt);
  return Pages != 0 &&
         BigEndian32(Head + kChangeCounterAt) == BigEndian32(Head + kVersionValidForAt) &&
         Size < static_cast<sqlite3_int64>(Pages) * PageSize(Head);
}

enum class StoreFile { Empty, Ours };

// Tells the store's identity from the file and its log before SQLite may open it: a file that
// is refused is never opened for writing, so that neither it nor a log beside it is changed
// (closing a connection folds the log into the file). Only an empty file may become a store;
// the store is made in one transaction, so its first page is whole once it exists.
StoreFile InspectStoreFile(const std::filesystem::path& Path) {
  unsigned char Head[kHeaderSize] = {};
  sqlite3_int64 Size = 0;
  ReadHead(Path, Head, Size);
  if (Size == 0) return StoreFile::Empty;
  const std::uint32_t Page = PageSize(Head);
  if (Size < static_cast<sqlite3_int64>(kHeaderSize) ||
      std::memcmp(Head, kHeaderMagic, sizeof kHeaderMagic) != 0 || !ValidPageSize(Page)) {
    Raise(Path, Action::Open, CauseOfSqlite(SQLITE_NOTADB, 0, false));
  }
  std::uint32_t Id = BigEndian32(Head + kApplicationIdAt);
  std::uint32_t Version = BigEndian32(Head + kUserVersionAt);
  std::optional<WalState> Wal;
  if (Id != kApplicationId) {
    // A store made by an older program may have its first page only in the log yet.
    Wal = ReadWal(Path);
    if (Wal->FirstPage.size() >= kHeaderSize) {
      const auto* First = reinterpret_cast<const unsigned char*>(Wal->FirstPage.data());
      Id = BigEndian32(First + kApplicationIdAt);
      Version = BigEndian32(First + kUserVersionAt);
    }
    if (Id != kApplicationId) {
      Raise(Path, Action::Open, u"Die Datei ist keine Registrierungsdatenbank");
    }
  }
  if (Version != kSchemaVersion && Version != kClassesHiveFormat) {
    Raise(Path, Action::Open, u"Die Registrierungsdatenbank hat ein unbekanntes Format");
  }
  // A file shorter than its header says lacks pages, unless the log holds them. A checkpoint
  // writes the first page before the last: the file is looked at again after the log, which
  // the checkpoint leaves whole until it is done.
  if (Truncated(Head, Size)) {
    if (!Wal) Wal = ReadWal(Path);
    if (!Wal->HasCommit) {
      ReadHead(Path, Head, Size);
      if (Truncated(Head, Size)) Raise(Path, Action::Open, CauseOfSqlite(SQLITE_CORRUPT, 0, false));
    }
  }
  return StoreFile::Ours;
}

// The WAL index (the -shm file) begins with a header of 48 bytes that every commit rewrites;
// its layout is part of SQLite's file format, shared by every process on the store.
constexpr std::size_t kWalIndexHeaderSize = 48;
constexpr int kWalIndexRegionSize = 32768;

class Connection {
 public:
  explicit Connection(std::filesystem::path APath);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] const std::filesystem::path& Path() const noexcept { return FPath; }
  [[nodiscard]] sqlite3* Db() const noexcept { return FDb; }
  // In a write transaction of an accessor (not in a read that was kept open).
  [[nodiscard]] bool Writing() const noexcept { return !FReading && !sqlite3_get_autocommit(FDb); }
  // Before a read outside a write: keeps reading in the open read transaction while no
  // commit has happened since it began, else begins a new one.
  void BeginRead();
  void EndRead() noexcept;
  // What the connection learnt in the current transaction is valid only inside it: forgotten
  // whenever a transaction begins, and by a deletion.
  void ForgetTransaction() noexcept;
  // Commits what the accessors of the connection wrote; raises when that fails, after
  // rolling it back.
  void Commit();

  // A key seen in the current transaction (Id kMissingKey: seen missing); Created when this
  // transaction inserted it, and so every key below it that exists was inserted since and is
  // known too.
  struct KnownKey {
    std::int64_t Id;
    bool Created;
  };
  [[nodiscard]] const KnownKey* FindKnown(std::int64_t Root, const char* Path, std::size_t Size);
  void Remember(std::int64_t Root, const char* Path, std::size_t Size, KnownKey Key);

  // The last value read in the current transaction, dropped by any write.
  struct LastValue {
    bool Valid = false;
    std::int64_t Key = 0;
    Bytes Folded;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
  };
  LastValue& LastRead() noexcept { return FLastValue; }
  [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
  // The connection of this process (not one inherited by a child).
  [[nodiscard]] bool OfThisProcess() const noexcept { return FPid == ::getpid(); }
  sqlite3_stmt* Statement(Sql Which, Action What);
  // Raises the error of a failed call. A damaged store ends every later call of the
  // connection the same way, and nothing of its transaction is committed.
  [[noreturn]] void Fail(Action What, int Code);

 private:
  void Close() noexcept;
  // Closes without folding the log into the file: for a store that is refused.
  void Abandon() noexcept;
  [[nodiscard]] const volatile unsigned char* WalIndex();
  // Runs a statement for its first row, which Take reads; SQLITE_OK when there was one, else
  // the failing result code.
  int ReadRow(const char* Sql, const std::function<void(sqlite3_stmt*)>& Take);
  std::int64_t ReadNumber(const char* Sql, Action What);
  void Execute(const char* Sql, Action What);
  void Initialise();
  // False for a file that is empty again; raises for one that is not a usable store.
  bool CheckIdentity();
  void UseWal();

  std::filesystem::path FPath;
  sqlite3* FDb = nullptr;
  std::array<sqlite3_stmt*, kSqlCount> FStatements{};
  pid_t FPid;
  bool FReadOnly = false;
  bool FReading = false;
  bool FNoWalIndex = false;
  bool FDamaged = false;
  const volatile unsigned char* FWalIndex = nullptr;
  std::array<std::uint64_t, kWalIndexHeaderSize / 8> FSnapshotHeader{};
  // Keyed by the folded path followed by one byte for the hive.
  std::unordered_map<Bytes, KnownKey> FKnownKeys;
  Bytes FKnownProbe;
  LastValue FLastValue;
};

Connection::Connection(std::filesystem::path APath) : FPath(std::move(APath)), FPid(::getpid()) {
  if (FPath.empty()) {
    throw ERegistryException(
        u"Die Registrierungsdatenbank kann nicht ge\u00f6ffnet werden: Es ist kein "
        u"Benutzerordner bekannt (HOME ist nicht gesetzt oder kein absoluter Pfad)");
  }
  CreateStoreFile(FPath);
  const StoreFile Kind = InspectStoreFile(FPath);
  // No SQLITE_OPEN_CREATE: the file exists now, and one that vanished is not made anew.
  const int Rc =
      sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (Rc != SQLITE_OK) {
    const int SystemError = FDb ? sqlite3_system_errno(FDb) : 0;
    Abandon();
    Raise(FPath, Action::Open, CauseOfSqlite(Rc, SystemError, false));
  }
  try {
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    FReadOnly = sqlite3_db_readonly(FDb, "main") == 1;
    // Durability: WAL with synchronous=NORMAL keeps every commit across a crash of the
    // process and leaves the store consistent after a power loss, which may drop the last
    // commits, as the real registry may. Cascades delete a key's subkeys and values.
    Execute("PRAGMA synchronous = NORMAL", Action::Open);
    Execute("PRAGMA foreign_keys = ON", Action::Open);
    if (Kind == StoreFile::Empty) Initialise();
    if (!CheckIdentity()) {
      Initialise();
      CheckIdentity();
    }
    UseWal();
  } catch (...) {
    Abandon();
    throw;
  }
}

Connection::~Connection() {
  // A child process must not touch its parent's connection: it is left as it is.
  if (!OfThisProcess()) return;
  if (FDamaged) {
    Abandon();
  } else {
    Close();
  }
}

void Connection::Close() noexcept {
  for (auto*& S : FStatements) {
    sqlite3_finalize(S);
    S = nullptr;
  }
  sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void Connection::Abandon() noexcept {
  if (FDb) {
    if (!sqlite3_get_autocommit(FDb)) {
      sqlite3_exec(FDb, kSqlText[kRollback], nullptr, nullptr, nullptr);
    }
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  Close();
}

void Connection::Fail(Action What, int Code) {
  const int SystemError = FDb ? sqlite3_system_errno(FDb) : 0;
  const int Primary = Code & 0xFF;
  if (Primary == SQLITE_CORRUPT || Primary == SQLITE_NOTADB) FDamaged = true;
  if (FDamaged) {
    // Whatever this transaction wrote is dropped: a damaged store is never made worse.
    if (FDb && !sqlite3_get_autocommit(FDb)) {
      sqlite3_exec(FDb, kSqlText[kRollback], nullptr, nullptr, nullptr);
    }
    FReading = false;
    Raise(FPath, Action::Open, CauseOfSqlite(SQLITE_CORRUPT, 0, false));
  }
  Raise(FPath, What, CauseOfSqlite(Code, SystemError, FReadOnly));
}

void Connection::Execute(const char* Sql, Action What) {
  const int Rc = sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) Fail(What, Rc);
}

int Connection::ReadRow(const char* Sql, const std::function<void(sqlite3_stmt*)>& Take) {
  sqlite3_stmt* S = nullptr;
  int Rc = sqlite3_prepare_v2(FDb, Sql, -1, &S, nullptr);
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

std::int64_t Connection::ReadNumber(const char* Sql, Action What) {
  std::int64_t Result = 0;
  const int Rc = ReadRow(Sql, [&](sqlite3_stmt* S) { Result = sqlite3_column_int64(S, 0); });
  if (Rc != SQLITE_OK) Fail(What, Rc);
  return Result;
}

// Makes an empty file a store, in one transaction that a creator in another process waits
// for; a file that another process filled meanwhile is left to the identity check.
void Connection::Initialise() {
  if (FReadOnly) Fail(Action::Open, SQLITE_READONLY);
  Execute(kSqlText[kBegin], Action::Open);
  try {
    if (ReadNumber(kIsBlank, Action::Open) != 0) Execute(kCreateSchema, Action::Open);
    Execute(kSqlText[kCommit], Action::Open);
  } catch (...) {
    sqlite3_exec(FDb, kSqlText[kRollback], nullptr, nullptr, nullptr);
    throw;
  }
}

bool Connection::CheckIdentity() {
  std::int64_t Id = 0, Version = 0, Objects = 0;
  const int Rc = ReadRow(kReadIdentity, [&](sqlite3_stmt* S) {
    Id = sqlite3_column_int64(S, 0);
    Version = sqlite3_column_int64(S, 1);
    Objects = sqlite3_column_int64(S, 2);
  });
  if (Rc != SQLITE_OK) Fail(Action::Open, Rc);
  // A creation cut short by a crash: SQLite rolled the file back to empty.
  if (Id == 0 && Version == 0 && Objects == 0 && ReadNumber(kPageCount, Action::Open) == 0) {
    return false;
  }
  if (Id != kApplicationId) {
    Raise(FPath, Action::Open, u"Die Datei ist keine Registrierungsdatenbank");
  }
  if (Version != kSchemaVersion && Version != kClassesHiveFormat) {
    Raise(FPath, Action::Open, u"Die Registrierungsdatenbank hat ein unbekanntes Format");
  }
  if (Objects != kSchemaObjects) {
    Raise(FPath, Action::Open,
          u"Der Registrierungsdatenbank fehlen Tabellen; sie ist nicht verwendbar");
  }
  if (Version == kClassesHiveFormat) {
    if (FReadOnly) Fail(Action::Open, SQLITE_READONLY);
    if (const int Moved = MigrateClassesHive(FDb); Moved != SQLITE_OK) Fail(Action::Write, Moved);
  }
  return true;
}

// A new store is made in rollback mode, so that it is whole in its file; then it switches to
// WAL. The switch needs the file to itself and answers busy at once while another process
// reads: it is tried again until the busy timeout is over.
void Connection::UseWal() {
  std::string Mode;
  const auto Query = [&](const char* Sql) {
    Mode.clear();
    return ReadRow(Sql, [&](sqlite3_stmt* S) {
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

const volatile unsigned char* Connection::WalIndex() {
  if (FWalIndex || FNoWalIndex) return FWalIndex;
  sqlite3_file* File = nullptr;
  volatile void* Region = nullptr;
  if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_FILE_POINTER, &File) == SQLITE_OK && File &&
      File->pMethods && File->pMethods->iVersion >= 2 &&
      File->pMethods->xShmMap(File, 0, kWalIndexRegionSize, 0, &Region) == SQLITE_OK && Region) {
    FWalIndex = static_cast<const volatile unsigned char*>(Region);
  } else {
    FNoWalIndex = true;
  }
  return FWalIndex;
}

void Connection::BeginRead() {
  if (FDamaged) Fail(Action::Read, SQLITE_CORRUPT);
  if (!FReading && !sqlite3_get_autocommit(FDb)) return;  // reads see the open write
  // Read in words: the region is mapped at a page boundary.
  const auto* Index = reinterpret_cast<const volatile std::uint64_t*>(WalIndex());
  if (FReading) {
    bool Unchanged = Index != nullptr;
    for (std::size_t I = 0; Unchanged && I < FSnapshotHeader.size(); ++I) {
      Unchanged = Index[I] == FSnapshotHeader[I];
    }
    if (Unchanged) return;
    EndRead();
  }
  // Taken before the read begins: a commit after this point makes the next check fail, so a
  // kept read never misses a commit that happened before a later read began.
  if (Index) {
    for (std::size_t I = 0; I < FSnapshotHeader.size(); ++I) FSnapshotHeader[I] = Index[I];
  }
  ForgetTransaction();
  const int Rc = sqlite3_exec(FDb, kSqlText[kBeginRead], nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) Fail(Action::Read, Rc);
  // Without a WAL index to check, each read ends its transaction at the next one.
  FReading = true;
}

void Connection::EndRead() noexcept {
  if (!FReading) return;
  FReading = false;
  sqlite3_exec(FDb, kSqlText[kCommit], nullptr, nullptr, nullptr);
}

void Connection::ForgetTransaction() noexcept {
  FKnownKeys.clear();
  FLastValue.Valid = false;
}

const Connection::KnownKey* Connection::FindKnown(std::int64_t Root, const char* Path,
                                                  std::size_t Size) {
  FKnownProbe.assign(Path, Size);
  FKnownProbe += static_cast<char>(Root & 0xFF);
  const auto It = FKnownKeys.find(FKnownProbe);
  return It == FKnownKeys.end() ? nullptr : &It->second;
}

void Connection::Remember(std::int64_t Root, const char* Path, std::size_t Size, KnownKey Key) {
  // Forgetting all, not some, keeps every key below a created one known while it is.
  if (FKnownKeys.size() >= (Writing() ? kKnownKeysLimit : kKnownKeysReadLimit)) {
    FKnownKeys.clear();
  }
  Bytes Name(Path, Size);
  Name += static_cast<char>(Root & 0xFF);
  FKnownKeys.insert_or_assign(std::move(Name), Key);
}

sqlite3_stmt* Connection::Statement(Sql Which, Action What) {
  if (FDamaged) Fail(What, SQLITE_CORRUPT);
  sqlite3_stmt*& S = FStatements[Which];
  if (!S) {
    const int Rc =
        sqlite3_prepare_v3(FDb, kSqlText[Which], -1, SQLITE_PREPARE_PERSISTENT, &S, nullptr);
    if (Rc != SQLITE_OK) {
      S = nullptr;
      Fail(What, Rc);
    }
  }
  return S;
}

// One run of a prepared statement; resetting it at the end ends its read of the store.
class Query {
 public:
  Query(Connection& C, Sql Which, Action What)
      : FConn(C), FStmt(C.Statement(Which, What)), FWhat(What) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // Every run binds all parameters, so the bindings need no clearing.
  ~Query() { sqlite3_reset(FStmt); }

  Query& Bind(int Index, std::int64_t Value) {
    Check(sqlite3_bind_int64(FStmt, Index, Value));
    return *this;
  }
  Query& Bind(int Index, const Bytes& Value) { return BindBlob(Index, Value.data(), Value.size()); }
  Query& BindBlob(int Index, const void* Data, std::size_t Size) {
    // A zero-length BLOB, not NULL, for empty data.
    static const char kEmpty = 0;
    Check(sqlite3_bind_blob64(FStmt, Index, Size ? Data : &kEmpty, Size, SQLITE_STATIC));
    return *this;
  }
  // True for a row, false at the end; any error raises.
  bool Step() {
    const int Rc = sqlite3_step(FStmt);
    if (Rc == SQLITE_ROW) return true;
    if (Rc == SQLITE_DONE) return false;
    FError = Rc;
    if ((Rc & 0xFF) == SQLITE_CONSTRAINT) return false;
    FConn.Fail(FWhat, Rc);
  }
  // The constraint a failed step broke, if any.
  [[nodiscard]] int Error() const noexcept { return FError; }
  [[nodiscard]] std::int64_t Int(int Col) const { return sqlite3_column_int64(FStmt, Col); }
  [[nodiscard]] WideString Name(int Col) const {
    const void* Data = sqlite3_column_blob(FStmt, Col);
    return FromLittleEndian(Data, sqlite3_column_bytes(FStmt, Col));
  }
  void Blob(int Col, std::vector<std::uint8_t>& Out) const {
    const auto* Data = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt, Col));
    const int Size = sqlite3_column_bytes(FStmt, Col);
    Out.assign(Data, Data + Size);
  }

 private:
  void Check(int Rc) {
    if (Rc != SQLITE_OK) FConn.Fail(FWhat, Rc);
  }

  Connection& FConn;
  sqlite3_stmt* FStmt;
  Action FWhat;
  int FError = SQLITE_OK;
};

void Connection::Commit() {
  if (!Writing()) return;
  const int Rc = sqlite3_exec(FDb, kSqlText[kCommit], nullptr, nullptr, nullptr);
  if (Rc != SQLITE_OK) {
    // A failed commit must not leave half of it for a later one.
    if (!sqlite3_get_autocommit(FDb)) {
      sqlite3_exec(FDb, kSqlText[kRollback], nullptr, nullptr, nullptr);
    }
    Fail(Action::Write, Rc);
  }
}

// The connections that live accessors of this thread hold. A connection lives only as long as
// an accessor holds it: no connection stays open across other code of the process, which may
// open and close the store's files and so drop this process's locks on them.
std::vector<std::weak_ptr<Connection>>& LiveConnections() {
  thread_local std::vector<std::weak_ptr<Connection>> Live;
  return Live;
}

// Accessors alive at the same time in one thread share one connection and so one transaction.
std::shared_ptr<Connection> AcquireConnection(const std::filesystem::path& Path) {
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
  auto C = std::make_shared<Connection>(Path);
  Live.push_back(C);
  return C;
}

// The key rights an access mask grants, its generic rights mapped as the real registry maps
// them; the store's owner may have every right.
std::uint32_t KeyRights(std::uint32_t Access) {
  std::uint32_t Rights =
      Access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (Access & (kGenericRead | kGenericExecute)) Rights |= kKeyRead;
  if (Access & kGenericWrite) Rights |= kKeyWrite;
  if (Access & (kGenericAll | kMaximumAllowed)) Rights |= kKeyAllAccess;
  return Rights;
}

class StoreKey final : public KeyHandle {
 public:
  StoreKey(std::int64_t AId, std::uint32_t AAccess) : Id(AId), Access(AAccess) {}
  const std::int64_t Id;
  const std::uint32_t Access;
};

class StoreBackend final : public Backend {
 public:
  explicit StoreBackend(std::filesystem::path APath) : FPath(std::move(APath)) {}
  ~StoreBackend() override;

  Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                 std::unique_ptr<KeyHandle>& Result) override;
  Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                   std::unique_ptr<KeyHandle>& Result) override;
  Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) override;
  Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) override;
  Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) override;
  Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                    std::vector<std::uint8_t>& Data) override;
  Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                  const std::uint8_t* Data, std::size_t Size) override;
  Status DeleteValue(KeyHandle& Key, std::u16string_view Name) override;
  Status DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) override;
  void Release() override;

 private:
  Connection& Conn() {
    if (!FConn) FConn = AcquireConnection(FPath);
    return *FConn;
  }
  Connection& ReadConn() {
    Conn().BeginRead();
    return *FConn;
  }
  void BeginWrite();
  bool FindKey(std::int64_t Root, const char* Path, std::size_t Size, std::int64_t& Id);
  bool KeyAlive(std::int64_t Id);
  // Inserts FParts[Part] below Parent; returns its id.
  std::int64_t InsertKey(std::uint32_t Root, const Bytes& Key, std::size_t Part,
                         std::int64_t Parent);

  std::filesystem::path FPath;
  std::shared_ptr<Connection> FConn;
  bool FWrote = false;
  std::vector<std::u16string_view> FParts;
  std::vector<std::size_t> FEnds;
  Bytes FKey;
  Bytes FName;
  Bytes FFoldedName;
};

StoreBackend::~StoreBackend() {
  // Release commits; this only covers a backend dropped without it.
  try {
    Release();
  } catch (...) {
  }
}

void StoreBackend::BeginWrite() {
  Connection& C = Conn();
  if (C.ReadOnly()) C.Fail(Action::Write, SQLITE_READONLY);
  // Accessors of one thread share the connection and so its transaction, which the last of
  // them to be released commits.
  if (!C.Writing()) {
    C.EndRead();
    C.ForgetTransaction();
    Query Begin(C, kBegin, Action::Write);
    Begin.Step();
  }
  C.LastRead().Valid = false;
  FWrote = true;
}

bool StoreBackend::FindKey(std::int64_t Root, const char* Path, std::size_t Size,
                           std::int64_t& Id) {
  Connection& C = ReadConn();
  if (const auto* Known = C.FindKnown(Root, Path, Size)) {
    Id = Known->Id;
    return Id != kMissingKey;
  }
  // Missing keys are remembered too, and nothing is below one; below a key this transaction
  // created, only what is known exists. The merged classes root asks both of its parts for
  // every key, and one of them mostly lacks the whole subtree.
  for (std::size_t Above = ParentEnd(Path, Size); Above > 0; Above = ParentEnd(Path, Above)) {
    const auto* Known = C.FindKnown(Root, Path, Above);
    if (!Known) continue;
    if (Known->Id != kMissingKey && !Known->Created) break;
    C.Remember(Root, Path, Size, {kMissingKey, false});
    return false;
  }
  const std::size_t End = ParentEnd(Path, Size);
  {
    Query Q(C, kFindKey, Action::Read);
    Q.Bind(1, Root).BindBlob(2, Path, Size);
    if (Q.Step()) {
      Id = Q.Int(0);
      C.Remember(Root, Path, Size, {Id, false});
      // The parent comes with it: a reader opens an entry's key after looking for its subkey.
      if (End > 0) C.Remember(Root, Path, End, {Q.Int(1), false});
      return true;
    }
  }
  C.Remember(Root, Path, Size, {kMissingKey, false});
  // And whether its parent is missing too, which spares its siblings the question.
  std::int64_t ParentId = 0;
  if (End > 0) static_cast<void>(FindKey(Root, Path, End, ParentId));
  return false;
}

bool StoreBackend::KeyAlive(std::int64_t Id) {
  Query Q(ReadConn(), kKeyAlive, Action::Read);
  Q.Bind(1, Id);
  return Q.Step();
}

Status StoreBackend::OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                             std::unique_ptr<KeyHandle>& Result) {
  Path = UpToNul(Path);
  Access = KeyRights(Access);
  const Hive* H = FindHive(Root);
  if (!H) return kInvalidHandle;
  // As RegOpenKeyExW on NT, which takes one leading backslash below HKEY_CLASSES_ROOT.
  if (H->Id == kHives[0].Id && !Path.empty() && Path.front() == u'\\') Path.remove_prefix(1);
  if (const Status S = SplitPath(Path, FParts); S != kSuccess) return S;
  std::int64_t Id = H->Id;
  if (!FParts.empty()) {
    FoldedPath(FParts, FEnds, FKey);
    if (!FindKey(Root, FKey.data(), FKey.size(), Id)) return kFileNotFound;
  }
  Result = std::make_unique<StoreKey>(Id, Access);
  return kSuccess;
}

Status StoreBackend::CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                               std::unique_ptr<KeyHandle>& Result) {
  Path = UpToNul(Path);
  Access = KeyRights(Access);
  const Hive* H = FindHive(Root);
  if (!H) return kInvalidHandle;
  if (const Status S = SplitPath(Path, FParts); S != kSuccess) return S;
  std::int64_t Id = H->Id;
  FoldedPath(FParts, FEnds, FKey);
  const Bytes& Key = FKey;
  const std::size_t N = FParts.size();
  if (N > 0) {
    Connection& C = Conn();
    const bool WasWriting = C.Writing();
    if (WasWriting || !FindKey(Root, Key.data(), Key.size(), Id)) {
      BeginWrite();
      // Inside the transaction (another process may have created the key meanwhile), find
      // the deepest key that exists, usually the parent.
      std::size_t Existing = N;
      Id = H->Id;
      while (Existing > 0) {
        // Below a key this transaction created, only what it created since exists.
        if (Existing > 1) {
          const auto* Parent = C.FindKnown(Root, Key.data(), FEnds[Existing - 2]);
          if (Parent && Parent->Created && !C.FindKnown(Root, Key.data(), FEnds[Existing - 1])) {
            --Existing;
            Id = Parent->Id;
            break;
          }
        }
        if (FindKey(Root, Key.data(), FEnds[Existing - 1], Id)) break;
        --Existing;
      }
      if (Existing == 0) Id = H->Id;
      for (std::size_t I = Existing; I < N; ++I) {
        Id = InsertKey(Root, Key, I, Id);
        C.Remember(Root, Key.data(), FEnds[I], {Id, true});
      }
    }
  }
  Result = std::make_unique<StoreKey>(Id, Access);
  return kSuccess;
}

std::int64_t StoreBackend::InsertKey(std::uint32_t Root, const Bytes& Key, std::size_t Part,
                                     std::int64_t Parent) {
  LittleEndian(FParts[Part], FName);
  // The folded name is the path's last part.
  const std::size_t Start = Part == 0 ? 0 : FEnds[Part - 1] + 2;
  Query Insert(Conn(), kInsertKey, Action::Write);
  Insert.Bind(1, Parent).Bind(2, std::int64_t{Root}).BindBlob(3, Key.data(), FEnds[Part]);
  Insert.Bind(4, FName).BindBlob(5, Key.data() + Start, FEnds[Part] - Start);
  Insert.Step();
  if (Insert.Error() != SQLITE_OK) Conn().Fail(Action::Write, Insert.Error());
  return sqlite3_last_insert_rowid(Conn().Db());
}

Status StoreBackend::QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kQueryValue)) return kAccessDenied;
  Query Q(ReadConn(), kKeyInfo, Action::Read);
  Q.Bind(1, K.Id);
  if (!Q.Step() || Q.Int(2) == 0) return kKeyDeleted;
  SubKeys = static_cast<std::uint32_t>(Q.Int(0));
  Values = static_cast<std::uint32_t>(Q.Int(1));
  return kSuccess;
}

Status StoreBackend::EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kEnumerateSubKeys)) return kAccessDenied;
  Names.clear();
  {
    Query Q(ReadConn(), kSubKeyNames, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) Names.push_back(Q.Name(0));
  }
  if (Names.empty() && !KeyAlive(K.Id)) return kKeyDeleted;
  return kSuccess;
}

Status StoreBackend::EnumValues(KeyHandle& Key, std::vector<WideString>& Names) {
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kQueryValue)) return kAccessDenied;
  Names.clear();
  {
    Query Q(ReadConn(), kValueNames, Action::Read);
    Q.Bind(1, K.Id);
    while (Q.Step()) Names.push_back(Q.Name(0));
  }
  if (Names.empty() && !KeyAlive(K.Id)) return kKeyDeleted;
  return kSuccess;
}

Status StoreBackend::QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                                std::vector<std::uint8_t>& Data) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kQueryValue)) return kAccessDenied;
  Folded(Name, FFoldedName);
  const Bytes& FoldedName = FFoldedName;
  {
    Connection& C = ReadConn();
    // A value is usually read twice in a row: once to see it exists, then for its data.
    auto& Last = C.LastRead();
    if (Last.Valid && Last.Key == K.Id && Last.Folded == FoldedName) {
      Type = Last.Type;
      Data = Last.Data;
      return kSuccess;
    }
    Query Q(C, kQueryValueSql, Action::Read);
    Q.Bind(1, K.Id).Bind(2, FoldedName);
    if (Q.Step()) {
      Type = static_cast<std::uint32_t>(Q.Int(0));
      Q.Blob(1, Data);
      Last.Valid = Data.size() <= kLastValueLimit;
      if (Last.Valid) {
        Last.Key = K.Id;
        Last.Folded = FoldedName;
        Last.Type = Type;
        Last.Data = Data;
      }
      return kSuccess;
    }
  }
  return KeyAlive(K.Id) ? kFileNotFound : kKeyDeleted;
}

Status StoreBackend::SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                              const std::uint8_t* Data, std::size_t Size) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kSetValue)) return kAccessDenied;
  if (Name.size() > kMaxValueNameLength) return kInvalidParameter;
  BeginWrite();
  LittleEndian(Name, FName);
  Folded(Name, FFoldedName);
  Query Q(Conn(), kSetValueSql, Action::Write);
  Q.Bind(1, K.Id).Bind(2, FName).Bind(3, FFoldedName).Bind(4, std::int64_t{Type});
  Q.BindBlob(5, Data, Size);
  Q.Step();
  if (Q.Error() == SQLITE_CONSTRAINT_FOREIGNKEY) return kKeyDeleted;
  if (Q.Error() != SQLITE_OK) Conn().Fail(Action::Write, Q.Error());
  return kSuccess;
}

Status StoreBackend::DeleteValue(KeyHandle& Key, std::u16string_view Name) {
  Name = UpToNul(Name);
  const auto& K = static_cast<StoreKey&>(Key);
  if (!(K.Access & kSetValue)) return kAccessDenied;
  BeginWrite();
  Folded(Name, FFoldedName);
  {
    Query Q(Conn(), kDeleteValueSql, Action::Write);
    Q.Bind(1, K.Id).Bind(2, FFoldedName);
    Q.Step();
    if (Q.Error() != SQLITE_OK) Conn().Fail(Action::Write, Q.Error());
  }
  if (sqlite3_changes(Conn().Db()) > 0) return kSuccess;
  return KeyAlive(K.Id) ? kFileNotFound : kKeyDeleted;
}

Status StoreBackend::DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) {
  Path = UpToNul(Path);
  if (!FindHive(Root)) return kInvalidHandle;
  if (const Status S = SplitPath(Path, FParts); S != kSuccess) return S;
  // A hive cannot be deleted.
  if (FParts.empty()) return kAccessDenied;
  FoldedPath(FParts, FEnds, FKey);
  BeginWrite();
  Conn().ForgetTransaction();
  {
    Query Q(Conn(), kDeleteKey, Action::Write);
    Q.Bind(1, std::int64_t{Root}).Bind(2, FKey);
    Q.Step();
    if (Q.Error() != SQLITE_OK) Conn().Fail(Action::Write, Q.Error());
  }
  return sqlite3_changes(Conn().Db()) > 0 ? kSuccess : kFileNotFound;
}

void StoreBackend::Release() {
  if (!FConn) return;
  const std::shared_ptr<Connection> C = std::move(FConn);
  FWrote = false;
  // Another live accessor of this thread holds the connection: it commits for both.
  if (C.use_count() > 1) return;
  // A kept read must not outlive the accessor: it would hold back the store's checkpoints.
  C->EndRead();
  C->Commit();
}

std::filesystem::path HomeFolder() {
  if (const char* Home = std::getenv("HOME"); Home && *Home) return Home;
  if (const passwd* Entry = ::getpwuid(::getuid()); Entry && Entry->pw_dir) return Entry->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path DefaultStorePath() {
  if (const char* Setting = std::getenv("QUORVANE_REGISTRY"); Setting && *Setting) {
    return Setting;
  }
  std::filesystem::path Data;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* Xdg = std::getenv("XDG_DATA_HOME"); Xdg && *Xdg == '/') {
    Data = Xdg;
  } else {
    const std::filesystem::path Home = HomeFolder();
    // Not below the working folder: a store there would change with it.
    if (Home.empty() || Home.is_relative()) return {};
    Data = Home / ".local" / "share";
  }
  return Data / "quorvane" / "registry.db";
}

// The store's classes root is the merged view that Windows gives.
std::unique_ptr<Backend> CreateStoreBackend(const std::filesystem::path& Path) {
  return CreateMergedBackend(std::make_unique<StoreBackend>(Path));
}

std::unique_ptr<Backend> CreateDefaultBackend() { return CreateStoreBackend(DefaultStorePath()); }

}  // namespace quorvane::registry
