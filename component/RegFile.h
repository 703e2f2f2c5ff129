#pragma once
// The .reg file format of the system's registry editor, apart from any registry: a file is a
// list of key sections, each with its values, written and read in file order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

// A .reg file that cannot be imported; the message names the line.
class EInvalidRegFile : public Exception {
 public:
  using Exception::Exception;
};

// A .reg file (an export, an import, a backup) that cannot be written or read; the message
// names the file.
class ERegFileError : public Exception {
 public:
  using Exception::Exception;
};

struct TRegFileValue {
  // Empty for the key's default value ("@").
  WideString Name;
  // "name"=- : remove the value.
  bool Delete = false;
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  // Where it starts in the file, from 1.
  int Line = 0;
};

struct TRegFileKey {
  // The full path as written, the root key's name first ("HKEY_CLASSES_ROOT\.pas").
  WideString Path;
  // [-key] : remove the key with its subtree; such a section has no values.
  bool Delete = false;
  int Line = 0;
  std::vector<TRegFileValue> Values;
};

// The file as "Windows Registry Editor Version 5.00" writes it: UTF-16LE with a byte-order mark,
// CRLF, long hex data wrapped at 80 columns.
[[nodiscard]] std::string FormatRegFile(const std::vector<TRegFileKey>& Keys);

// Reads version 5.00 in UTF-16LE (byte-order mark optional) or UTF-8 (likewise), and REGEDIT4 in
// the narrow code page, whose string data it turns into UTF-16 as the registry holds it. Raises
// EInvalidRegFile naming the line of the first thing it does not accept.
[[nodiscard]] std::vector<TRegFileKey> ParseRegFile(std::string_view Bytes);

// The message EInvalidRegFile carries for a fault on a line.
[[nodiscard]] WideString RegFileLineMessage(int Line, std::u16string_view What);
