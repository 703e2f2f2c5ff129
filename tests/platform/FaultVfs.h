#pragma once
// A file layer over SQLite's default one, for store tests that need a fault at one exact moment:
// a creator paused or killed right after its first write to a database file, or a disk that has
// no room left. Install it in a child process only: it becomes the default file layer of the
// process for good.

namespace quorvane::test {

enum class Fault {
  // After the first write to a database file: one byte to SignalFd, then wait for a byte (or
  // the end) on ResumeFd.
  PauseAfterFirstWrite,
  // After the first write to a database file: the process is killed.
  KillAfterFirstWrite,
  // No file grows, as on a full disk: a write beyond a file's end fails with ENOSPC, and the
  // WAL index cannot be extended.
  DiskFull,
};

void InstallFaultVfs(Fault What, int SignalFd = -1, int ResumeFd = -1);

}  // namespace quorvane::test
