// Whole-file reads and writes through POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/Files.h"

namespace {

// The system would end the name at a NUL and use another file.
bool UsableName(const WideString& FileName) {
  return !FileName.empty() && FileName.find(u'\0') == WideString::npos;
}

// write() may take fewer bytes than offered, so the view shrinks by what was taken: of 10 bytes
// with 4 taken, the next call offers the last 6. Empty input succeeds without a call.
bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Done = ::write(Fd, Bytes.data(), Bytes.size());
    if (Done < 0 && errno == EINTR) continue;
    if (Done <= 0) return false;
    Bytes.remove_prefix(static_cast<std::size_t>(Done));
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const WideString& FileName, std::string& Bytes) {
  if (!UsableName(FileName)) return false;
  const int Fd = ::open(WideToUtf8(FileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) return false;
  struct stat St {};
  std::string Read;
  // Directories, pipes and devices are refused. The size is not taken from here: the loop reads
  // until read() returns 0, so a file that grows meanwhile is still read to its end.
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  char Buffer[65536];
  while (Ok) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) Ok = false;
    if (Got <= 0) break;
    Read.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Fd);
  // The caller's string changes only on success; a read that fails part way leaves it alone.
  if (Ok) Bytes = std::move(Read);
  return Ok;
}

TFileWriteResult WriteWholeFile(const WideString& FileName, std::string_view Bytes, bool ANew) {
  if (!UsableName(FileName)) return TFileWriteResult::Failed;
  const std::string Name = WideToUtf8(FileName);
  // O_EXCL makes the test for an existing file and the creation one step. O_TRUNC drops the old
  // content already at the open.
  const int Flags = O_WRONLY | O_CREAT | O_CLOEXEC | (ANew ? O_EXCL : O_TRUNC);
  const int Fd = ::open(Name.c_str(), Flags, 0666);
  if (Fd < 0) return ANew && errno == EEXIST ? TFileWriteResult::Exists : TFileWriteResult::Failed;
  bool Ok = WriteAll(Fd, Bytes) && ::fsync(Fd) == 0;
  // A close can report a write that failed late.
  if (::close(Fd) != 0) Ok = false;
  // Without ANew the name may belong to a file that was there before, so only a file created here
  // is removed.
  if (!Ok && ANew) ::unlink(Name.c_str());
  return Ok ? TFileWriteResult::Written : TFileWriteResult::Failed;
}

namespace {

std::string DecimalOf(unsigned long Value) { return std::to_string(Value); }

// Makes a rename or link in the folder of Name durable.
void SyncFolderOf(const std::string& Name) {
  const auto Slash = Name.rfind('/');
  // The slash stays in the folder name, so "/a" gives "/" and not an empty name; a plain "a" gives
  // ".".
  const std::string Folder = Slash == std::string::npos ? "." : Name.substr(0, Slash + 1);
  const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  static_cast<void>(::fsync(Fd));
  ::close(Fd);
}

}  // namespace

TStagedFile::TStagedFile(const WideString& ANear, std::string_view Bytes, bool APrivate) {
  if (!UsableName(ANear)) return;
  // Shared by all objects in the process, while the process id in the name keeps processes apart.
  // A leftover file of the same name gives EEXIST, and the next number is tried.
  static std::atomic<unsigned long> Counter{0};
  const std::string Near = WideToUtf8(ANear);
  for (int Try = 0; Try < 100; ++Try) {
    // The name extends ANear and so stays in its folder, since neither link() nor rename() crosses
    // file systems. For "/d/a.reg", process 812 and count 3 it is "/d/a.reg.~812-3.tmp".
    const std::string Temp = Near + ".~" + DecimalOf(static_cast<unsigned long>(::getpid())) + "-" +
                             DecimalOf(++Counter) + ".tmp";
    const int Fd =
        ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, APrivate ? 0600 : 0666);
    if (Fd < 0 && errno == EEXIST) continue;
    if (Fd < 0) return;
    bool Ok = WriteAll(Fd, Bytes) && ::fsync(Fd) == 0;
    if (::close(Fd) != 0) Ok = false;
    if (!Ok) {
      ::unlink(Temp.c_str());
      return;
    }
    // Set only after the flush and the close succeeded, so Written() never reports a partial file.
    FTemp = Utf8ToWide(Temp);
    return;
  }
}

TStagedFile::~TStagedFile() {
  if (!FTemp.empty()) ::unlink(WideToUtf8(FTemp).c_str());
}

TFileWriteResult TStagedFile::PlaceNew(const WideString& FileName) {
  if (FTemp.empty() || !UsableName(FileName)) return TFileWriteResult::Failed;
  const std::string Temp = WideToUtf8(FTemp);
  const std::string Name = WideToUtf8(FileName);
  // link() fails with EEXIST where rename() would replace the file.
  int Result = ::link(Temp.c_str(), Name.c_str());
#ifdef RENAME_NOREPLACE
  // A file system without hard links may still rename without replacing.
  if (Result != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)) {
    Result = ::renameat2(AT_FDCWD, Temp.c_str(), AT_FDCWD, Name.c_str(), RENAME_NOREPLACE);
    // The rename used up the temporary name, so the unlink below must be skipped.
    if (Result == 0) FTemp.clear();
  }
#endif
  if (Result != 0) return errno == EEXIST ? TFileWriteResult::Exists : TFileWriteResult::Failed;
  if (!FTemp.empty()) ::unlink(Temp.c_str());
  FTemp.clear();
  SyncFolderOf(Name);
  return TFileWriteResult::Written;
}

bool TStagedFile::Replace(const WideString& FileName) {
  if (FTemp.empty() || !UsableName(FileName)) return false;
  const std::string Name = WideToUtf8(FileName);
  if (::rename(WideToUtf8(FTemp).c_str(), Name.c_str()) != 0) return false;
  // The temporary name is gone; clearing it keeps the destructor from unlinking it.
  FTemp.clear();
  SyncFolderOf(Name);
  return true;
}
