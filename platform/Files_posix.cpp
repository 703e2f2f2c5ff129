// Whole-file reads and writes through POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Files.h"

namespace {

// The system would end the name at a NUL and use another file.
bool UsableName(const WideString& FileName) {
  return !FileName.empty() && FileName.find(u'\0') == WideString::npos;
}

// A single write may take only part of the data, so the loop drops what was taken and goes on: of
// 100 bytes with 60 taken, 40 remain. Empty Bytes succeed without a call.
bool WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Done = ::write(Fd, Bytes.data(), Bytes.size());
    if (Done < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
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
  bool Ok = ::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode);
  char Buffer[65536];
  while (Ok) {
    const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) Ok = false;
    // End of file (0) leaves Ok true, an error has just cleared it.
    if (Got <= 0) break;
    Read.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Fd);
  // Bytes changes only after a complete read; on failure the caller's content stays.
  if (Ok) Bytes = std::move(Read);
  return Ok;
}

TFileWriteResult WriteWholeFile(const WideString& FileName, std::string_view Bytes, bool ANew) {
  if (!UsableName(FileName)) return TFileWriteResult::Failed;
  const std::string Name = WideToUtf8(FileName);
  // O_EXCL makes checking and creating one step, so of two callers with ANew only one creates the
  // file.
  const int Flags = O_WRONLY | O_CREAT | O_CLOEXEC | (ANew ? O_EXCL : O_TRUNC);
  const int Fd = ::open(Name.c_str(), Flags, 0666);
  if (Fd < 0) return ANew && errno == EEXIST ? TFileWriteResult::Exists : TFileWriteResult::Failed;
  bool Ok = WriteAll(Fd, Bytes) && ::fsync(Fd) == 0;
  // A close can report a write that failed late.
  if (::close(Fd) != 0) Ok = false;
  // Only O_EXCL proves that this call created the file; otherwise it may have existed before and
  // stays.
  if (!Ok && ANew) ::unlink(Name.c_str());
  return Ok ? TFileWriteResult::Written : TFileWriteResult::Failed;
}
