/*
 * Starts another program, waits for it to end and hands back its exit code with what it wrote to
 * standard output and error. The input is written to a file first, the child gets its streams from
 * files in a folder of the run's own, and the outputs are read after the wait. Since files hold
 * the output, the parent need not drain pipes while the child runs. The Windows and POSIX branches
 * differ in how they start and await the child, and both fill the same result.
 */
#include "tests/cli/ToolRunner.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/text/Text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace quorvane::test {

namespace {

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  // A file that does not open reads as empty. That gives an empty Out for FullDisk and ClosedPipe,
  // where nothing creates the "out" file.
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A folder for one run's three streams, removed when the run ends.
class TStreamFiles {
 public:
  explicit TStreamFiles(const std::string& Input) {
    // The process id keeps test processes running side by side apart, the counter the runs within
    // one: process 4711 uses shellverbs-run-4711-0, then shellverbs-run-4711-1.
    static std::atomic<int> Counter{0};
    FDir = std::filesystem::temp_directory_path() /
           ("shellverbs-run-" + std::to_string(ProcessId()) + "-" + std::to_string(Counter++));
    std::filesystem::create_directories(FDir);
    // The temporary stream closes at the end of this statement, so the whole input is on file
    // before the child opens it.
    std::ofstream(In(), std::ios::binary) << Input;
  }
  // The destructor deletes the folder, so a copy would remove it while the other object still used
  // it.
  TStreamFiles(const TStreamFiles&) = delete;
  TStreamFiles& operator=(const TStreamFiles&) = delete;
  ~TStreamFiles() {
    // The overload with an error code does not throw, which matters when the destructor runs
    // during unwinding. A folder that cannot be removed stays behind.
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
  }
  [[nodiscard]] std::filesystem::path In() const { return FDir / "in"; }
  [[nodiscard]] std::filesystem::path Out() const { return FDir / "out"; }
  [[nodiscard]] std::filesystem::path Err() const { return FDir / "err"; }

 private:
  static unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
  }
  std::filesystem::path FDir;
};

#ifdef _WIN32
// One argument as the C runtime's command-line parser splits it back.
std::wstring Quoted(const std::wstring& Arg) {
  std::wstring Out = L"\"";
  // Backslashes are held back, because the character after the run decides how many must be
  // written.
  std::size_t Backslashes = 0;
  for (const wchar_t C : Arg) {
    if (C == L'\\') {
      ++Backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before other characters the run stays as it is.
    if (C == L'"') Backslashes = Backslashes * 2 + 1;
    Out.append(Backslashes, L'\\');
    Backslashes = 0;
    Out += C;
  }
  // The closing quote follows, so a trailing run is doubled; otherwise an argument ending in a
  // backslash would escape that quote and run into the next argument.
  Out.append(Backslashes * 2, L'\\');
  return Out + L"\"";
}

std::wstring WideOf(const std::string& Utf8) {
  const WideString Text = Utf8ToWide(Utf8);
  return std::wstring(Text.begin(), Text.end());
}

// TRUE in the security attributes lets the child inherit the handle. The caller closes it.
HANDLE Inheritable(const std::filesystem::path& Path, DWORD Access, DWORD Disposition) {
  SECURITY_ATTRIBUTES Security{sizeof Security, nullptr, TRUE};
  HANDLE Handle = CreateFileW(Path.wstring().c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &Security, Disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + Path.string());
  return Handle;
}
#endif

}  // namespace

// Blocks until the child ends, with no time limit. A program that cannot be started throws and is
// not reported through Code.
TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::string& Input, TRunOutput Output) {
  TStreamFiles Files(Input);
  TRunResult Result;
#ifdef _WIN32
  std::wstring CommandLine = Quoted(WideOf(Program));
  for (const auto& Arg : Args) CommandLine += L" " + Quoted(WideOf(Arg));
  HANDLE In = Inheritable(Files.In(), GENERIC_READ, OPEN_EXISTING);
  HANDLE Out = nullptr;
  if (Output == TRunOutput::ClosedPipe) {
    SECURITY_ATTRIBUTES Security{sizeof Security, nullptr, TRUE};
    HANDLE Reader = nullptr;
    if (!CreatePipe(&Reader, &Out, &Security, 0)) throw std::runtime_error("cannot make a pipe");
    // Closed before the child starts: the reader is inheritable too, and a child holding it would
    // keep the pipe open.
    CloseHandle(Reader);
  } else if (Output == TRunOutput::FullDisk) {
    throw std::runtime_error("no full device on Windows");
  } else {
    Out = Inheritable(Files.Out(), GENERIC_WRITE, CREATE_ALWAYS);
  }
  HANDLE Err = Inheritable(Files.Err(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = In;
  Startup.hStdOutput = Out;
  Startup.hStdError = Err;
  PROCESS_INFORMATION Process{};
  // With no application name given, Windows takes the program from the first quoted token and
  // searches the path for it. The command line must be a writable buffer, hence data().
  const BOOL Started = CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &Startup, &Process);
  CloseHandle(In);
  CloseHandle(Out);
  CloseHandle(Err);
  if (!Started) throw std::runtime_error("cannot start " + Program);
  WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Code = 0;
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  Result.Code = static_cast<int>(Code);
#else
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  const std::string InPath = Files.In().string(), OutPath = Files.Out().string(),
                    ErrPath = Files.Err().string();
  posix_spawn_file_actions_addopen(&Actions, 0, InPath.c_str(), O_RDONLY, 0);
  int Pipe[2] = {-1, -1};
  if (Output == TRunOutput::ClosedPipe) {
    if (::pipe(Pipe) != 0) throw std::runtime_error("cannot make a pipe");
    ::close(Pipe[0]);
    // File actions run in the order they were added: the writing end becomes descriptor 1 first,
    // then the spare descriptor is closed.
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Pipe[1]);
  } else if (Output == TRunOutput::FullDisk) {
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/full", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&Actions, 1, OutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> Strings{Program};
  Strings.insert(Strings.end(), Args.begin(), Args.end());
  std::vector<char*> Argv;
  // The pointers refer into Strings, so they are taken only once it is complete; growing it later
  // could leave them dangling.
  for (auto& S : Strings) Argv.push_back(S.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  // The error comes back as the return value, not as -1 with errno.
  const int Failed = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Pipe[1] >= 0) ::close(Pipe[1]);
  if (Failed != 0) throw std::runtime_error("cannot start " + Program);
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0) {
  }
  // A signal is no exit code of the program's: it reads as none of 0, 1 or 2.
  Result.Code = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
#endif
  Result.Out = ReadFile(Files.Out());
  Result.Err = ReadFile(Files.Err());
  return Result;
}

}  // namespace quorvane::test
