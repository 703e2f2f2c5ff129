// The process's own hold of the store files its connections have open.
#include "platform/store/file/RegistryStoreHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace quorvane::registry::store {
namespace {

// The process's own hold of a store file. SQLite's locks are POSIX locks, which belong to the
// process: a close of any descriptor of the file elsewhere in the process drops them all. A
// connection kept open between operations holds, while it is idle, the database's shared lock,
// without which another connection's close may take the exclusive lock and delete the log and
// its index, and the index's "dead man switch" read lock, without which the next connection
// to open takes the index for abandoned and empties it. The hold takes the same locks as locks
// of an open file description (F_OFD_SETLK): a descriptor of its own owns them, no other close
// drops them, and they conflict with POSIX locks as those conflict with each other, so that
// every connection elsewhere sees them. Its descriptors are closed only when no connection of
// the process is open on the file any more, since closing them drops the process's POSIX
// locks too.
struct FileHold {
  FileId File;
  int Users = 0;
  int DbFd = -1;
  int ShmFd = -1;
  std::int64_t ShmInode = -1;
  bool Held = false;
};

std::mutex& HoldsLock() {
  static std::mutex Lock;
  return Lock;
}

// Never destroyed: connections of other threads may close while the process ends.
std::vector<FileHold>& Holds() {
  static auto* All = new std::vector<FileHold>();
  return *All;
}

FileHold* FindHold(const FileId& File) {
  for (FileHold& H : Holds()) {
    if (H.File == File) return &H;
  }
  return nullptr;
}

// The byte ranges SQLite locks, as its documentation of the lock-byte page and of the WAL-index
// describes them: the shared range of the database file after its pending and reserved bytes,
// and the index's dead man switch after its eight locks.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kIndexDeadManSwitch = 128;

bool OwnLock(int Fd, short Type, off_t Start, off_t Length) {
#ifdef F_OFD_SETLK
  struct flock Lock {};
  Lock.l_type = Type;
  Lock.l_whence = SEEK_SET;
  Lock.l_start = Start;
  Lock.l_len = Length;
  return ::fcntl(Fd, F_OFD_SETLK, &Lock) == 0;
#else
  static_cast<void>(Fd);
  static_cast<void>(Type);
  static_cast<void>(Start);
  static_cast<void>(Length);
  return false;
#endif
}

FileId IdOf(const struct stat& St) {
  return {static_cast<std::int64_t>(St.st_dev), static_cast<std::int64_t>(St.st_ino)};
}

}  // namespace

FileId IdOf(const std::filesystem::path& Path) noexcept {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0) return {};
  return IdOf(St);
}

void AddUser(const FileId& File) {
  const std::lock_guard<std::mutex> Guard(HoldsLock());
  FileHold* H = FindHold(File);
  if (!H) H = &Holds().emplace_back(FileHold{File});
  ++H->Users;
}

void RemoveUser(const FileId& File) noexcept {
  const std::lock_guard<std::mutex> Guard(HoldsLock());
  auto& All = Holds();
  for (auto It = All.begin(); It != All.end(); ++It) {
    if (It->File != File || --It->Users > 0) continue;
    // No connection of the process is open on the file: no lock of it is left to drop.
    for (const int Fd : {It->DbFd, It->ShmFd}) {
      if (Fd >= 0) ::close(Fd);
    }
    All.erase(It);
    return;
  }
}

bool Hold(const FileId& File, const std::filesystem::path& Real) noexcept {
  const std::lock_guard<std::mutex> Guard(HoldsLock());
  FileHold* H = FindHold(File);
  if (!H) return false;
  if (H->Held) return true;
  // Kept once opened: closing a descriptor of the file would drop the connections' locks.
  if (H->DbFd < 0) H->DbFd = ::open(Real.c_str(), O_RDONLY | O_CLOEXEC);
  if (H->ShmFd < 0) H->ShmFd = ::open((Real.string() + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Db {
  }, Shm{};
  if (H->DbFd < 0 || H->ShmFd < 0 || ::fstat(H->DbFd, &Db) != 0 || ::fstat(H->ShmFd, &Shm) != 0 ||
      IdOf(Db) != File || Shm.st_dev != Db.st_dev) {
    return false;
  }
  H->ShmInode = static_cast<std::int64_t>(Shm.st_ino);
  H->Held = OwnLock(H->DbFd, F_RDLCK, kSharedFirst, kSharedSize) &&
            OwnLock(H->ShmFd, F_RDLCK, kIndexDeadManSwitch, 1);
  return H->Held;
}

bool StillHeld(const FileId& File, const std::filesystem::path& Real) noexcept {
  const std::lock_guard<std::mutex> Guard(HoldsLock());
  const FileHold* H = FindHold(File);
  return H && H->Held &&
         IdOf(std::filesystem::path(Real.string() + "-shm")) == FileId{File.Device, H->ShmInode};
}

void EndHoldIfAlone(const FileId& File) noexcept {
  const std::lock_guard<std::mutex> Guard(HoldsLock());
  if (FileHold* H = FindHold(File); H && H->Users == 1 && H->Held) {
    OwnLock(H->DbFd, F_UNLCK, kSharedFirst, kSharedSize);
    OwnLock(H->ShmFd, F_UNLCK, kIndexDeadManSwitch, 1);
    H->Held = false;
  }
}

}  // namespace quorvane::registry::store
