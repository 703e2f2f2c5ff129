/*
 * Puts a layer over SQLite's default VFS that reports a full disk, or stops the process right
 * after its first database write. Installing it copies the default VFS and replaces the open call;
 * files opened from then on get a method table that forwards to the real file. Writes, truncations
 * and shared-memory growth look at the chosen fault first. The state is global, so a process has
 * one fault at a time, and the layer must be installed before connections are opened.
 */
#include "tests/platform/FaultVfs.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace quorvane::test {
namespace {

// Each file of the layer holds the default layer's file right behind it.
struct FaultFile {
  // Must stay the first member, because SQLite's sqlite3_file pointer is cast to FaultFile.
  sqlite3_file Base;
  sqlite3_file* Real;
  // True for the main database file alone, so writes to a journal or WAL do not trigger a pause or
  // kill.
  bool Database;
};

sqlite3_vfs* GReal = nullptr;
sqlite3_vfs GVfs;
sqlite3_io_methods GMethods;
Fault GFault = Fault::DiskFull;
int GSignal = -1;
int GResume = -1;
// Set once per process and not reset by a new installation.
bool GWritten = false;

sqlite3_file* Real(sqlite3_file* F) { return reinterpret_cast<FaultFile*>(F)->Real; }

// The moment a paused or killed creator is caught at: its first page is in the file, the
// rest of its transaction not yet.
void AfterWrite(FaultFile& F) {
  if (!F.Database || GWritten) return;
  GWritten = true;
  if (GFault == Fault::KillAfterFirstWrite) ::kill(::getpid(), SIGKILL);
  if (GFault == Fault::PauseAfterFirstWrite) {
    const char Byte = 1;
    // One byte tells the other side that the moment has come; the read below then blocks until it
    // answers or closes its end.
    if (::write(GSignal, &Byte, 1) != 1) std::abort();
    char Reply = 0;
    static_cast<void>(::read(GResume, &Reply, 1));
  }
}

// Tells whether a write or truncation up to End needs new space. In a file of 4096 bytes, End 4096
// fits and 8192 grows. A size that cannot be read counts as growth.
bool Grows(sqlite3_file* F, sqlite3_int64 End) {
  sqlite3_int64 Size = 0;
  return Real(F)->pMethods->xFileSize(Real(F), &Size) != SQLITE_OK || End > Size;
}

int Close(sqlite3_file* F) { return Real(F)->pMethods->xClose(Real(F)); }
int Read(sqlite3_file* F, void* Buf, int Amount, sqlite3_int64 Offset) {
  return Real(F)->pMethods->xRead(Real(F), Buf, Amount, Offset);
}
int Write(sqlite3_file* F, const void* Buf, int Amount, sqlite3_int64 Offset) {
  if (GFault == Fault::DiskFull && Grows(F, Offset + Amount)) {
    errno = ENOSPC;
    return SQLITE_FULL;
  }
  const int Rc = Real(F)->pMethods->xWrite(Real(F), Buf, Amount, Offset);
  // Called after a successful write, so the page is in the file when the process stops.
  if (Rc == SQLITE_OK) AfterWrite(*reinterpret_cast<FaultFile*>(F));
  return Rc;
}
int Truncate(sqlite3_file* F, sqlite3_int64 Size) {
  if (GFault == Fault::DiskFull && Grows(F, Size)) {
    errno = ENOSPC;
    return SQLITE_FULL;
  }
  return Real(F)->pMethods->xTruncate(Real(F), Size);
}
int Sync(sqlite3_file* F, int Flags) { return Real(F)->pMethods->xSync(Real(F), Flags); }
int FileSize(sqlite3_file* F, sqlite3_int64* Size) {
  return Real(F)->pMethods->xFileSize(Real(F), Size);
}
int Lock(sqlite3_file* F, int Level) { return Real(F)->pMethods->xLock(Real(F), Level); }
int Unlock(sqlite3_file* F, int Level) { return Real(F)->pMethods->xUnlock(Real(F), Level); }
int CheckReserved(sqlite3_file* F, int* Out) {
  return Real(F)->pMethods->xCheckReservedLock(Real(F), Out);
}
int FileControl(sqlite3_file* F, int Op, void* Arg) {
  return Real(F)->pMethods->xFileControl(Real(F), Op, Arg);
}
int SectorSize(sqlite3_file* F) { return Real(F)->pMethods->xSectorSize(Real(F)); }
int Device(sqlite3_file* F) { return Real(F)->pMethods->xDeviceCharacteristics(Real(F)); }
int ShmMap(sqlite3_file* F, int Region, int Size, int Extend, void volatile** Out) {
  // Mapping an existing region still works; just a request that may enlarge the file is refused.
  if (GFault == Fault::DiskFull && Extend) {
    errno = ENOSPC;
    return SQLITE_IOERR_SHMSIZE;
  }
  return Real(F)->pMethods->xShmMap(Real(F), Region, Size, Extend, Out);
}
int ShmLock(sqlite3_file* F, int Offset, int N, int Flags) {
  return Real(F)->pMethods->xShmLock(Real(F), Offset, N, Flags);
}
void ShmBarrier(sqlite3_file* F) { Real(F)->pMethods->xShmBarrier(Real(F)); }
int ShmUnmap(sqlite3_file* F, int Delete) { return Real(F)->pMethods->xShmUnmap(Real(F), Delete); }
int Fetch(sqlite3_file* F, sqlite3_int64 Offset, int Amount, void** Out) {
  return Real(F)->pMethods->xFetch(Real(F), Offset, Amount, Out);
}
int Unfetch(sqlite3_file* F, sqlite3_int64 Offset, void* Page) {
  return Real(F)->pMethods->xUnfetch(Real(F), Offset, Page);
}

int Open(sqlite3_vfs*, sqlite3_filename Name, sqlite3_file* F, int Flags, int* OutFlags) {
  auto* File = reinterpret_cast<FaultFile*>(F);
  // The real file's storage starts right behind this struct, in the room szOsFile reserves.
  File->Real = reinterpret_cast<sqlite3_file*>(File + 1);
  File->Database = (Flags & SQLITE_OPEN_MAIN_DB) != 0;
  const int Rc = GReal->xOpen(GReal, Name, File->Real, Flags, OutFlags);
  // Null methods tell SQLite not to call xClose on a file that failed to open.
  File->Base.pMethods = Rc == SQLITE_OK && File->Real->pMethods ? &GMethods : nullptr;
  return Rc;
}

}  // namespace

void InstallFaultVfs(Fault What, int SignalFd, int ResumeFd) {
  GFault = What;
  GSignal = SignalFd;
  GResume = ResumeFd;
  GReal = sqlite3_vfs_find(nullptr);
  // The copy keeps the default's other functions, such as delete and access.
  GVfs = *GReal;
  GVfs.zName = "quorvane-fault";
  GVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + GReal->szOsFile;
  GVfs.xOpen = Open;
  GMethods = {};
  // Version 3 announces the shared-memory and fetch methods, so the real file must offer them too.
  GMethods.iVersion = 3;
  GMethods.xClose = Close;
  GMethods.xRead = Read;
  GMethods.xWrite = Write;
  GMethods.xTruncate = Truncate;
  GMethods.xSync = Sync;
  GMethods.xFileSize = FileSize;
  GMethods.xLock = Lock;
  GMethods.xUnlock = Unlock;
  GMethods.xCheckReservedLock = CheckReserved;
  GMethods.xFileControl = FileControl;
  GMethods.xSectorSize = SectorSize;
  GMethods.xDeviceCharacteristics = Device;
  GMethods.xShmMap = ShmMap;
  GMethods.xShmLock = ShmLock;
  GMethods.xShmBarrier = ShmBarrier;
  GMethods.xShmUnmap = ShmUnmap;
  GMethods.xFetch = Fetch;
  GMethods.xUnfetch = Unfetch;
  // The 1 makes this layer the default, so connections that name no VFS go through it.
  if (sqlite3_vfs_register(&GVfs, 1) != SQLITE_OK) std::abort();
}

}  // namespace quorvane::test
