// Whole-file reads and writes through the Win32 API.
#include <windows.h>

#include <string>

#include "platform/files/Files.h"

namespace {

// Copies code unit by code unit. wchar_t is 16 bits wide on Windows, so surrogate pairs pass
// through unchanged.
std::wstring ToWin(const WideString& Text) { return std::wstring(Text.begin(), Text.end()); }

// The system would end the name at a NUL and use another file.
bool UsableName(const WideString& FileName) {
  return !FileName.empty() && FileName.find(u'\0') == WideString::npos;
}

// Writes every byte, flushes and closes the file; false when any of it did not reach the disk.
bool WriteAndClose(HANDLE File, std::string_view Bytes) {
  bool Ok = true;
  while (Ok && !Bytes.empty()) {
    DWORD Done = 0;
    // Pieces of at most 1 MiB keep the size within a DWORD, however long Bytes is: 2.5 MiB goes
    // out as 1 MiB, 1 MiB and 0.5 MiB.
    const auto Chunk = static_cast<DWORD>(Bytes.size() < 0x100000 ? Bytes.size() : 0x100000);
    // A call that succeeds but writes nothing counts as a failure, or the loop would never end.
    Ok = WriteFile(File, Bytes.data(), Chunk, &Done, nullptr) != 0 && Done > 0;
    Bytes.remove_prefix(Done);
  }
  if (Ok) Ok = FlushFileBuffers(File) != 0;
  // Closed on every path, so the caller must not use the handle again, whatever the result.
  if (CloseHandle(File) == 0) Ok = false;
  return Ok;
}

}  // namespace

bool ReadWholeFile(const WideString& FileName, std::string& Bytes) {
  if (!UsableName(FileName)) return false;
  const HANDLE File = CreateFileW(ToWin(FileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER Size{};
  // The size must be below 1 GiB (0x40000000), which also keeps the later casts to size_t and
  // DWORD lossless.
  bool Ok = GetFileSizeEx(File, &Size) != 0 && Size.QuadPart >= 0 && Size.QuadPart < 0x40000000;
  std::string Read;
  if (Ok) Read.resize(static_cast<std::size_t>(Size.QuadPart));
  std::size_t Done = 0;
  while (Ok && Done < Read.size()) {
    DWORD Got = 0;
    // One call may deliver less than asked, so the loop goes on from Done. Got stays 0 when the
    // file ends before the measured size, and that fails the read.
    Ok = ReadFile(File, Read.data() + Done, static_cast<DWORD>(Read.size() - Done), &Got,
                  nullptr) != 0 &&
         Got > 0;
    Done += Got;
  }
  CloseHandle(File);
  // Bytes changes only after a complete read; on failure the caller keeps the old content. An
  // empty file succeeds with empty Bytes.
  if (Ok) Bytes = std::move(Read);
  return Ok;
}

TFileWriteResult WriteWholeFile(const WideString& FileName, std::string_view Bytes, bool ANew) {
  if (!UsableName(FileName)) return TFileWriteResult::Failed;
  const std::wstring Name = ToWin(FileName);
  // CREATE_NEW lets the system check for the name and create the file in one step, so two callers
  // cannot both create it. CREATE_ALWAYS empties an existing file before the first byte is
  // written.
  const HANDLE File =
      CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, ANew ? CREATE_NEW : CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    const bool Exists = Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
    return ANew && Exists ? TFileWriteResult::Exists : TFileWriteResult::Failed;
  }
  const bool Ok = WriteAndClose(File, Bytes);
  // Only a file this call created is removed. Without ANew the name may have belonged to an
  // earlier file, so it stays.
  if (!Ok && ANew) DeleteFileW(Name.c_str());
  return Ok ? TFileWriteResult::Written : TFileWriteResult::Failed;
}

TStagedFile::TStagedFile(const WideString& ANear, std::string_view Bytes, bool /*APrivate*/) {
  // A new file takes the folder's permissions, which on Windows already keep a user's files
  // from other users.
  if (!UsableName(ANear)) return;
  // Shared by all threads of the process; the interlocked increment gives each attempt a number of
  // its own.
  static LONG Counter = 0;
  for (int Try = 0; Try < 100; ++Try) {
    // The file lies beside ANear, so a later move within that folder is a plain rename. For
    // "a.txt" in process 1234 the first name is "a.txt.~1234-1.tmp".
    const std::wstring Temp = ToWin(ANear) + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&Counter)) + L".tmp";
    const HANDLE File = CreateFileW(Temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
      const DWORD Error = GetLastError();
      // The name may be left from an earlier process with the same id; the next try takes the next
      // number. Any other error ends the attempt.
      if (Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS) continue;
      return;
    }
    if (!WriteAndClose(File, Bytes)) {
      DeleteFileW(Temp.c_str());
      return;
    }
    // Set only once the file is completely written and closed, so an empty FTemp is how PlaceNew,
    // Replace and the destructor recognise a failed staging.
    FTemp.assign(Temp.begin(), Temp.end());
    return;
  }
}

TStagedFile::~TStagedFile() {
  if (!FTemp.empty()) DeleteFileW(ToWin(FTemp).c_str());
}

TFileWriteResult TStagedFile::PlaceNew(const WideString& FileName) {
  if (FTemp.empty() || !UsableName(FileName)) return TFileWriteResult::Failed;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists. FTemp then stays set,
  // so the caller can try another name.
  if (MoveFileExW(ToWin(FTemp).c_str(), ToWin(FileName).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD Error = GetLastError();
    const bool Exists = Error == ERROR_FILE_EXISTS || Error == ERROR_ALREADY_EXISTS;
    return Exists ? TFileWriteResult::Exists : TFileWriteResult::Failed;
  }
  FTemp.clear();
  return TFileWriteResult::Written;
}

bool TStagedFile::Replace(const WideString& FileName) {
  if (FTemp.empty() || !UsableName(FileName)) return false;
  if (MoveFileExW(ToWin(FTemp).c_str(), ToWin(FileName).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return false;
  }
  // The file now belongs to its final name; clearing FTemp leaves the destructor nothing to delete
  // and makes a second placement fail.
  FTemp.clear();
  return true;
}
