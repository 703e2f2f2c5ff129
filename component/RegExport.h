#pragma once
// The .reg export and the backup file below the component: all they need of it is the keys of
// its place and where a backup goes, so that they never call back into it.

#include <cstdint>
#include <string>
#include <vector>

#include "component/RegFile.h"
#include "platform/text/Text.h"

// The keys one export writes, in one hive.
struct TRegExportPlace {
  std::uint32_t RootKey = 0;
  // The hive's name as a .reg file writes it ("HKEY_CURRENT_USER").
  WideString RootName;
  // Below RootKey, each with its subtree; a key that does not exist is left out.
  std::vector<WideString> Keys;
};

// The keys and their subtrees as a .reg file, in the registry's enumeration order. Raises
// ERegistryException when a key or value cannot be read, ERegFileError when a name cannot be
// written to the file: a backup is whole or not made.
[[nodiscard]] std::string ExportRegKeys(const TRegExportPlace& APlace);

// Writes ABytes into a new file in AFolder named AStem, "-", the local time and ".reg", a
// counter added when that name is taken; see WriteRegFileBackup. The file's path.
WideString WriteRegBackupFile(const WideString& AFolder, const WideString& AStem,
                              const std::string& ABytes);

// Replaces AFileName with ABytes, the old file untouched until the new one is complete. Raises
// ERegFileError naming the file when it cannot be written.
void ReplaceRegFile(const WideString& AFileName, const std::string& ABytes);
