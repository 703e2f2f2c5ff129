/*
 * Runs a second process that reads and writes the store on request, so that a test meets real
 * locks and commits of another process. The constructor forks the child and keeps one end of each
 * of two pipes; Ask sends an operation, a key and a text, then blocks for the one answer that
 * Serve returns. Each request opens the store anew, so the child holds no connection between
 * requests. Create the object before this process opens the store, since SQLite connections must
 * not be carried across a fork.
 */
#include "tests/support/OtherWriter.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"

namespace {

// Far below the store's own, so that a lock held too long shows as a failure, not as a wait.
constexpr int kShortBusyTimeoutMs = 100;

// A pipe may deliver fewer bytes than asked, hence the loop. End of file and errors both give
// false, and Out may then be partly filled.
bool ReadAll(int Fd, void* Out, std::size_t Size) {
  auto* P = static_cast<char*>(Out);
  while (Size > 0) {
    const ssize_t N = ::read(Fd, P, Size);
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

bool WriteAll(int Fd, const void* Data, std::size_t Size) {
  const auto* P = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t N = ::write(Fd, P, Size);
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

// The length goes first, so empty text and embedded NULs survive: "abc" is sent as 4 + 3 bytes.
bool SendText(int Fd, const std::string& Text) {
  const auto Size = static_cast<std::uint32_t>(Text.size());
  return WriteAll(Fd, &Size, sizeof Size) && WriteAll(Fd, Text.data(), Text.size());
}

bool ReceiveText(int Fd, std::string& Text) {
  std::uint32_t Size = 0;
  if (!ReadAll(Fd, &Size, sizeof Size)) return false;
  Text.assign(Size, '\0');
  return ReadAll(Fd, Text.data(), Size);
}

bool WriteLockFree(const std::filesystem::path& Store) {
  // Nobody holds the lock of a store not made yet.
  if (!std::filesystem::exists(Store)) return true;
  sqlite3* Db = nullptr;
  bool Free = false;
  // Without SQLITE_OPEN_CREATE the probe cannot make the store itself; a failed open counts as not
  // free.
  if (sqlite3_open_v2(Store.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(Db, kShortBusyTimeoutMs);
    // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
    // write.
    Free = sqlite3_exec(Db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (Free) sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(Db);
  return Free;
}

std::string Write(const std::filesystem::path& Store, const std::string& Key,
                  const std::string& Text) {
  if (!WriteLockFree(Store)) return "busy";
  // Reg is destroyed on return, so the write is released before Serve sends the answer.
  TRegistry Reg(quorvane::registry::CreateStoreBackend(Store));
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKey(Utf8ToWide(Key), true)) return "not opened";
  Reg.WriteString(u"", Utf8ToWide(Text));
  return "written";
}

std::string Read(const std::filesystem::path& Store, const std::string& Key) {
  TRegistry Reg(quorvane::registry::CreateStoreBackend(Store));
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKeyReadOnly(Utf8ToWide(Key)) || !Reg.ValueExists(u"")) return "<missing>";
  return WideToUtf8(Reg.ReadString(u""));
}

[[noreturn]] void Serve(const std::filesystem::path& Store, int Requests, int Answers) {
  std::string Key, Text, Answer;
  char What = 0;
  while (ReadAll(Requests, &What, 1) && ReceiveText(Requests, Key) && ReceiveText(Requests, Text)) {
    try {
      Answer = What == 'W' ? Write(Store, Key, Text) : Read(Store, Key);
    } catch (...) {
      // An exception becomes an answer, or the parent would get none.
      Answer = "<failed>";
    }
    if (!SendText(Answers, Answer)) break;
  }
  ::_exit(0);
}

}  // namespace

TOtherWriter::TOtherWriter(std::filesystem::path AStore) : FStore(std::move(AStore)) {
  int Requests[2], Answers[2];
  if (::pipe(Requests) != 0) return;
  if (::pipe(Answers) != 0) {
    ::close(Requests[0]);
    ::close(Requests[1]);
    return;
  }
  FPid = ::fork();
  // The child must close its copy of the writing end of Requests, or it would never see end of
  // file.
  if (FPid == 0) {
    ::close(Requests[1]);
    ::close(Answers[0]);
    Serve(FStore, Requests[0], Answers[1]);
  }
  ::close(Requests[0]);
  ::close(Answers[1]);
  FRequests = Requests[1];
  FAnswers = Answers[0];
}

TOtherWriter::~TOtherWriter() {
  // Closing the pipe ends Serve's loop; waiting first would block forever.
  if (FRequests >= 0) ::close(FRequests);
  if (FAnswers >= 0) ::close(FAnswers);
  if (FPid > 0) ::waitpid(FPid, nullptr, 0);
}

bool TOtherWriter::Ask(char What, const WideString& Key, const WideString& Text,
                       std::string& Answer) {
  return FPid > 0 && WriteAll(FRequests, &What, 1) && SendText(FRequests, WideToUtf8(Key)) &&
         SendText(FRequests, WideToUtf8(Text)) && ReceiveText(FAnswers, Answer);
}

bool TOtherWriter::Write(const WideString& Key, const WideString& Text) {
  std::string Answer;
  // "busy", "not opened" and "<failed>" all count as not written.
  return Ask('W', Key, Text, Answer) && Answer == "written";
}

WideString TOtherWriter::Read(const WideString& Key) {
  std::string Answer;
  return Ask('R', Key, u"", Answer) ? Utf8ToWide(Answer) : u"<failed>";
}
