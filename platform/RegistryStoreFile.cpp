#include "platform/RegistryStoreFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/RegistryStore.h"
#include "platform/RegistryStoreErrors.h"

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

}  // namespace

void CreateStoreFile(const std::filesystem::path& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0) {
    if (S_ISDIR(St.st_mode)) Raise(Path, Action::Open, CauseOfErrno(EISDIR));
    if (!S_ISREG(St.st_mode)) Raise(Path, Refusal::NotAFile);
    return;
  }
  if (errno != ENOENT) Raise(Path, Action::Open, CauseOfErrno(errno));
  if (::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode)) {
    // Made through the link, the store would lie somewhere nobody chose.
    Raise(Path, Refusal::DanglingLink);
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

namespace {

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

// Tells the store's identity from the file and its log before SQLite may open it: a file that
// is refused is never opened for writing, so that neither it nor a log beside it is changed
// (closing a connection folds the log into the file). Only an empty file may become a store;
// the store is made in one transaction, so its first page is whole once it exists.
}  // namespace

StoreFile InspectStoreFile(const std::filesystem::path& Path, const Identity& Expected) {
  unsigned char Head[kHeaderSize] = {};
  sqlite3_int64 Size = 0;
  ReadHead(Path, Head, Size);
  if (Size == 0) return StoreFile::Empty;
  const std::uint32_t Page = PageSize(Head);
  if (Size < static_cast<sqlite3_int64>(kHeaderSize) ||
      std::memcmp(Head, kHeaderMagic, sizeof kHeaderMagic) != 0 || !ValidPageSize(Page)) {
    Raise(Path, Refusal::NotADatabase);
  }
  std::uint32_t Id = BigEndian32(Head + kApplicationIdAt);
  std::uint32_t Version = BigEndian32(Head + kUserVersionAt);
  std::optional<WalState> Wal;
  if (Id != Expected.ApplicationId) {
    // A store made by an older program may have its first page only in the log yet.
    Wal = ReadWal(Path);
    if (Wal->FirstPage.size() >= kHeaderSize) {
      const auto* First = reinterpret_cast<const unsigned char*>(Wal->FirstPage.data());
      Id = BigEndian32(First + kApplicationIdAt);
      Version = BigEndian32(First + kUserVersionAt);
    }
    if (Id != Expected.ApplicationId) {
      Raise(Path, Refusal::NotAStore);
    }
  }
  if (Version != Expected.Version) {
    Raise(Path, Refusal::UnknownFormat);
  }
  // A file shorter than its header says lacks pages, unless the log holds them. A checkpoint
  // writes the first page before the last: the file is looked at again after the log, which
  // the checkpoint leaves whole until it is done.
  if (Truncated(Head, Size)) {
    if (!Wal) Wal = ReadWal(Path);
    if (!Wal->HasCommit) {
      ReadHead(Path, Head, Size);
      if (Truncated(Head, Size)) Raise(Path, Refusal::Damaged);
    }
  }
  return StoreFile::Ours;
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
