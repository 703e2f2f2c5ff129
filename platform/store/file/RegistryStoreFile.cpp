#include "platform/store/file/RegistryStoreFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/RegistryStore.h"
#include "platform/store/file/RegistryStoreErrors.h"

namespace quorvane::registry {

namespace store {
namespace {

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

// The file a path leads to, as SQLite's file layer resolves it for its own open.
std::filesystem::path FollowLinks(const std::filesystem::path& Path) {
  sqlite3_vfs* Vfs = sqlite3_vfs_find(nullptr);
  std::vector<char> Full(static_cast<std::size_t>(Vfs->mxPathname) + 1);
  // SQLITE_OK_SYMLINK when it followed a link.
  const int Rc = Vfs->xFullPathname(Vfs, Path.c_str(), Vfs->mxPathname, Full.data());
  if ((Rc & 0xFF) != SQLITE_OK) Raise(Path, Action::Open, CauseOfSqlite(Rc, errno, false));
  return Full.data();
}

std::uint32_t BigEndian32(const unsigned char* P) {
  return std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 | std::uint32_t{P[2]} << 8 | P[3];
}

// The fields of the database header that tell whether a file may be used, as SQLite's
// "Database File Format" describes the header.
constexpr std::size_t kHeaderSize = 100;
constexpr char kHeaderMagic[] = "SQLite format 3";
constexpr std::size_t kPageSizeAt = 16;
constexpr std::size_t kWriteVersionAt = 18;
constexpr std::size_t kChangeCounterAt = 24;
constexpr std::size_t kPageCountAt = 28;
constexpr std::size_t kUserVersionAt = 60;
constexpr std::size_t kApplicationIdAt = 68;
constexpr std::size_t kVersionValidForAt = 92;
constexpr unsigned char kWalWriteVersion = 2;

// The headers of the two journals beside it, as the same document describes them: the
// original size in pages of the database a rollback journal undoes a change of, and the page
// size of a log (a WAL file).
constexpr unsigned char kJournalMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr std::size_t kJournalHeaderSize = 28;
constexpr std::size_t kJournalOriginalPagesAt = 16;
constexpr std::size_t kWalHeaderSize = 32;
constexpr std::uint32_t kWalMagic = 0x377f0682;  // the lowest bit tells the checksums' order
constexpr std::size_t kWalPageSizeAt = 8;

std::uint32_t PageSize(const unsigned char* Header) {
  const std::uint32_t Size = std::uint32_t{Header[kPageSizeAt]} << 8 | Header[kPageSizeAt + 1];
  return Size == 1 ? 65536 : Size;
}

bool ValidPageSize(std::uint32_t Size) {
  return Size >= 512 && Size <= 65536 && (Size & (Size - 1)) == 0;
}

// The first Size bytes of a journal beside the store; false when it has fewer. SQLite takes no
// locks on journals, so closing this descriptor drops none of this process's.
bool ReadJournalStart(const std::filesystem::path& Real, const char* Suffix, unsigned char* Out,
                      std::size_t Size) {
  const int Fd = ::open((Real.string() + Suffix).c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool Read = ::pread(Fd, Out, Size, 0) == static_cast<ssize_t>(Size);
  ::close(Fd);
  return Read;
}

// What the inspection learns of the file, read while it holds SQLite's shared lock on it.
struct Head {
  unsigned char Bytes[kHeaderSize] = {};
  sqlite3_int64 Size = 0;
  // A rollback journal is beside it, and the database it undoes a change of was empty.
  bool RollsBackToEmpty = false;
  // A rollback journal is beside it.
  bool RollsBack = false;
};

void ReadJournal(const std::filesystem::path& Real, Head& H) {
  unsigned char Journal[kJournalHeaderSize];
  if (!ReadJournalStart(Real, "-journal", Journal, sizeof Journal) ||
      std::memcmp(Journal, kJournalMagic, sizeof kJournalMagic) != 0) {
    return;
  }
  H.RollsBack = true;
  H.RollsBackToEmpty = BigEndian32(Journal + kJournalOriginalPagesAt) == 0;
}

// Reads the head of the file through SQLite's own file layer, under the shared lock SQLite
// takes to read it: a writer of another process holds it off while it writes pages, as while
// it makes the store, so that the head is never seen half written. The layer also keeps the
// file open while another connection of this process holds locks on it, which a plain close
// would drop (POSIX locks belong to the process).
Head ReadHead(const std::filesystem::path& Path, const std::filesystem::path& Real) {
  sqlite3_vfs* Vfs = sqlite3_vfs_find(nullptr);
  std::vector<std::max_align_t> Storage(
      (static_cast<std::size_t>(Vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
      sizeof(std::max_align_t));
  auto* File = reinterpret_cast<sqlite3_file*>(Storage.data());
  const sqlite3_filename Name = sqlite3_create_filename(Real.c_str(), "", "", 0, nullptr);
  int Flags = 0;
  int Rc = Name ? Vfs->xOpen(Vfs, Name, File, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY, &Flags)
                : SQLITE_NOMEM;
  if (Rc != SQLITE_OK) {
    const int SystemError = errno;
    sqlite3_free_filename(Name);
    Raise(Path, Action::Open, CauseOfSqlite(Rc, SystemError, false));
  }
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while ((Rc = File->pMethods->xLock(File, SQLITE_LOCK_SHARED)) == SQLITE_BUSY &&
         std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Head H;
  if (Rc == SQLITE_OK) {
    Rc = File->pMethods->xFileSize(File, &H.Size);
    if (Rc == SQLITE_OK && H.Size > 0) {
      // A short read fills the rest with zeros.
      Rc = File->pMethods->xRead(File, H.Bytes, static_cast<int>(kHeaderSize), 0);
      if (Rc == SQLITE_IOERR_SHORT_READ) Rc = SQLITE_OK;
      ReadJournal(Real, H);
    }
    File->pMethods->xUnlock(File, SQLITE_LOCK_NONE);
  }
  const int SystemError = errno;
  File->pMethods->xClose(File);
  sqlite3_free_filename(Name);
  if (Rc != SQLITE_OK) Raise(Path, Action::Open, CauseOfSqlite(Rc, SystemError, false));
  return H;
}

// The header gives the file's size in pages (when its change counter says the size is valid),
// and the file is shorter.
bool Truncated(const Head& H) {
  const std::uint32_t Pages = BigEndian32(H.Bytes + kPageCountAt);
  return Pages != 0 &&
         BigEndian32(H.Bytes + kChangeCounterAt) == BigEndian32(H.Bytes + kVersionValidForAt) &&
         H.Size < static_cast<sqlite3_int64>(Pages) * PageSize(H.Bytes);
}

// A store in WAL mode with a log of its page size beside it: the pages the file lacks may be in
// the log, and a checkpoint of another process may be copying them into the file just now.
bool MayBeInLog(const std::filesystem::path& Real, const Head& H) {
  unsigned char Wal[kWalHeaderSize];
  return H.Bytes[kWriteVersionAt] == kWalWriteVersion &&
         ReadJournalStart(Real, "-wal", Wal, sizeof Wal) && (BigEndian32(Wal) & ~1u) == kWalMagic &&
         BigEndian32(Wal + kWalPageSizeAt) == PageSize(H.Bytes);
}

}  // namespace

std::filesystem::path CreateStoreFile(const std::filesystem::path& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) Raise(Path, Action::Open, CauseOfErrno(EISDIR));
    if (!S_ISREG(St.st_mode)) Raise(Path, Refusal::NotAFile);
    return FollowLinks(Path);
  }
  if (errno != ENOENT) Raise(Path, Action::Open, CauseOfErrno(errno));
  if (::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
    // Made through the link, the store would lie somewhere nobody chose.
    Raise(Path, Refusal::DanglingLink);
  }
  CreateFolders(Path, Path.parent_path());
  const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd >= 0) {
    ::fchmod(Fd, 0600);
    ::close(Fd);
  } else if (errno != EEXIST) {
    Raise(Path, Action::Open, CauseOfErrno(errno));
  }
  return FollowLinks(Path);
}

// A file that is refused is never opened by SQLite for writing, so that neither it nor a file
// beside it is changed. Only an empty file may become a store, or one whose first save was cut
// short while it made the store: SQLite rolls that back to the empty file it was.
StoreFile InspectStoreFile(const std::filesystem::path& Path, const std::filesystem::path& Real,
                           const Identity& Ours) {
  const Head H = ReadHead(Path, Real);
  if (H.Size == 0 || H.RollsBackToEmpty) return StoreFile::Empty;
  if (H.Size < static_cast<sqlite3_int64>(kHeaderSize) ||
      std::memcmp(H.Bytes, kHeaderMagic, sizeof kHeaderMagic) != 0 ||
      !ValidPageSize(PageSize(H.Bytes))) {
    Raise(Path, Refusal::NotADatabase);
  }
  if (BigEndian32(H.Bytes + kApplicationIdAt) != Ours.ApplicationId) {
    Raise(Path, Refusal::NotAStore);
  }
  if (!KnownVersion(Ours, BigEndian32(H.Bytes + kUserVersionAt))) {
    Raise(Path, Refusal::UnknownFormat);
  }
  // A file shorter than its header says lacks pages, unless a journal beside it restores them
  // (SQLite rolls back what was cut short) or the log holds them (SQLite reads them there).
  if (Truncated(H) && !H.RollsBack && !MayBeInLog(Real, H)) Raise(Path, Refusal::Damaged);
  return BigEndian32(H.Bytes + kUserVersionAt) == Ours.Version ? StoreFile::Ours
                                                               : StoreFile::Earlier;
}

bool MayBeWritten(const std::filesystem::path& Real) {
  const std::filesystem::path Folder = Real.parent_path();
  return ::faccessat(AT_FDCWD, Real.c_str(), W_OK, AT_EACCESS) == 0 &&
         ::faccessat(AT_FDCWD, Folder.empty() ? "." : Folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool JournalBeside(const std::filesystem::path& Real) {
  struct stat St {};
  for (const char* Suffix : {"-wal", "-journal"}) {
    if (::stat((Real.string() + Suffix).c_str(), &St) == 0 && St.st_size > 0) return true;
  }
  return false;
}

}  // namespace store

namespace {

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

}  // namespace quorvane::registry
