#pragma once
// A child process for the store's tests of other processes. SQLite keeps per-file lock state in
// the process, which a fork copies: fork only while this process has no connection to the store
// open. POSIX only.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quorvane::test {

// Forks a child process that runs Body and exits with its result; 97 when it threw.
inline pid_t StartChild(const std::function<int()>& Body) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    int Code = 97;
    try {
      Code = Body();
    } catch (...) {
    }
    ::_exit(Code);
  }
  return Pid;
}

// The child's exit code, or 128 + the signal that ended it; -1 when it cannot be waited for.
inline int Wait(pid_t Pid) {
  int Status = 0;
  if (::waitpid(Pid, &Status, 0) != Pid) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

inline int InChild(const std::function<int()>& Body) { return Wait(StartChild(Body)); }

}  // namespace quorvane::test
