#pragma once
// Whole-file reads and writes, for files the component makes or reads in one piece (a .reg
// export, a backup). Failures are results, not exceptions: the caller names the file in its own
// message.

#include <string>
#include <string_view>

#include "platform/Text.h"

enum class TFileWriteResult { Written, Exists, Failed };

// The file's bytes; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(const WideString& FileName, std::string& Bytes);

// Writes Bytes as the file's whole content, flushed to the disk and closed before it returns.
// With ANew the file must not exist yet (Exists, nothing touched), and a write that fails part
// way removes what it created; without it an existing file is replaced.
[[nodiscard]] TFileWriteResult WriteWholeFile(const WideString& FileName, std::string_view Bytes,
                                              bool ANew);
