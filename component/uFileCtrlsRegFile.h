#pragma once
// The backup a save makes of its extension before its first write.

#include "component/uFileCtrls.h"

// Exports AMenu's extension into a new file in its BackupFolder, named after the extension and
// the local time ("pas-20260131-235959.reg", "all-files-..." for "*", a counter added when that
// name is taken), written whole and closed before it returns. Raises ERegFileError naming the
// file when it cannot be written. The file's path.
WideString WriteRegFileBackup(TContextMenu& AMenu);
