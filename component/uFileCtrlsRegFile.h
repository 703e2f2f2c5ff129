#pragma once
// The backup a save makes of its extension before its first write, and what export and import
// share.

#include <string_view>
#include <vector>

#include "component/uFileCtrls.h"

// Exports AMenu's extension into a new file in its BackupFolder, named after the extension and
// the local time ("pas-20260131-235959.reg", "all-files-..." for "*", a counter added when that
// name is taken), written whole under a temporary name in the folder, flushed, and given its
// name without replacing any file, readable by its owner only (mode 0600 on POSIX). Raises
// ERegFileError naming the file when it cannot be written. The file's path.
WideString WriteRegFileBackup(TContextMenu& AMenu);

// The start of a backup's file name: "pas", "all-files" for "*", "directory-background" for
// that shell object.
[[nodiscard]] WideString RegFileBackupStem(const TContextMenu& AMenu);

// Key is Base or lies below it, compared as the registry compares names.
[[nodiscard]] bool InsideKey(std::u16string_view AKey, std::u16string_view ABase);

// The keys an export writes, below the place's root: the extension key, and the verbs' shell key
// when the verbs live in another key (a ProgID, SystemFileAssociations); for a shell object its
// shell key alone.
[[nodiscard]] std::vector<WideString> RegFileOwnKeys(const TContextMenuPlace& AWhere);
