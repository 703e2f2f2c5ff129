#pragma once
// Whole-file reads and writes, for files the component makes or reads in one piece (a .reg
// export, a backup). Failures are results, not exceptions: the caller names the file in its own
// message.

#include <string>
#include <string_view>

#include "platform/text/Text.h"

enum class TFileWriteResult { Written, Exists, Failed };

// The file's bytes; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(const WideString& FileName, std::string& Bytes);

// Writes Bytes as the file's whole content, flushed to the disk and closed before it returns.
// With ANew the file must not exist yet (Exists, nothing touched), and a write that fails part
// way removes what it created; without it an existing file is replaced.
[[nodiscard]] TFileWriteResult WriteWholeFile(const WideString& FileName, std::string_view Bytes,
                                              bool ANew);

// A file written whole under a temporary name beside its final place, then put there in one
// step, so that no reader ever sees it half written and a failure leaves the final place as
// it was. Destroying it removes the temporary file unless it was put in place.
class TStagedFile {
 public:
  // Writes Bytes, flushed to the disk, into a new file in the folder of ANear (the final name
  // or one of them). APrivate: readable and writable by its owner only (mode 0600 on POSIX).
  TStagedFile(const WideString& ANear, std::string_view Bytes, bool APrivate);
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;
  ~TStagedFile();

  // False when the temporary file could not be written; then nothing is left of it.
  [[nodiscard]] bool Written() const noexcept { return !FTemp.empty(); }
  // Gives it the name FileName only where no file of that name exists (Exists, and it stays
  // staged for another name): link() on POSIX, MoveFileExW without MOVEFILE_REPLACE_EXISTING on
  // Windows.
  [[nodiscard]] TFileWriteResult PlaceNew(const WideString& FileName);
  // Gives it the name FileName, replacing a file of that name in one step.
  [[nodiscard]] bool Replace(const WideString& FileName);

 private:
  // The temporary file; empty when there is none.
  WideString FTemp;
};
