// The connection a thread keeps open between its operations: what other code of the process
// does to the store's files meanwhile, and other processes' commits, lose and hide nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;

void Write(const fs::path& Path, const WideString& Key, const WideString& Text) {
  TRegistry Reg(CreateStoreBackend(Path));
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKey(Key, true)) throw std::runtime_error("open failed");
  Reg.WriteString(u"", Text);
}

WideString Read(const fs::path& Path, const WideString& Key) {
  TRegistry Reg(CreateStoreBackend(Path));
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKeyReadOnly(Key)) return u"<missing>";
  return Reg.ReadString(u"");
}

// Other code of the process opening and closing the store's files, which drops every POSIX
// lock the process holds on them.
void TouchFiles(const fs::path& Path) {
  for (const char* Suffix : {"", "-wal", "-shm"}) {
    const int Fd = ::open((Path.string() + Suffix).c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd >= 0) ::close(Fd);
  }
}

using quorvane::test::InChild;
using quorvane::test::StartChild;
using quorvane::test::Wait;

void Signal(int Fd) {
  const char Byte = 1;
  ASSERT_EQ(::write(Fd, &Byte, 1), 1);
}
bool AwaitSignal(int Fd) {
  char Byte = 0;
  return ::read(Fd, &Byte, 1) == 1;
}

// Another program's client: opens the store, reads and closes it, by SQLite's defaults: as the
// last connection it would fold the log into the file and delete it and its index.
int ForeignReadAndClose(const fs::path& Path) {
  sqlite3* Db = nullptr;
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  const int Rc = sqlite3_exec(Db, "SELECT count(*) FROM registry_keys", nullptr, nullptr, nullptr);
  sqlite3_close(Db);
  return Rc == SQLITE_OK ? 0 : 2;
}

class KeptConnection : public ::testing::Test {
 protected:
  TestRegistry Registry;
  fs::path Path = Registry.StorePath();
};

// The process's locks dropped between two operations on its kept connection; the next one
// then writes while another program opens the store and closes it as its last client, which
// must neither empty the log's index under the writer nor delete the log it commits into.
TEST_F(KeptConnection, LocksDroppedElsewhereInTheProcessLoseNoLaterSave) {
  int ToParent[2], ToWriter[2];
  ASSERT_EQ(::pipe(ToParent), 0);
  ASSERT_EQ(::pipe(ToWriter), 0);
  const pid_t Writer = StartChild([&] {
    Write(Path, u".k\\first", u"first");
    TouchFiles(Path);
    {
      const TRegistryOperation Save;
      Write(Path, u".k\\second", u"second");
      Signal(ToParent[1]);
      if (!AwaitSignal(ToWriter[0])) return 1;
      Write(Path, u".k\\third", u"third");
    }
    Signal(ToParent[1]);
    return AwaitSignal(ToWriter[0]) ? 0 : 2;
  });
  ASSERT_TRUE(AwaitSignal(ToParent[0]));
  EXPECT_EQ(InChild([&] { return ForeignReadAndClose(Path); }), 0);
  Signal(ToWriter[1]);
  ASSERT_TRUE(AwaitSignal(ToParent[0]));
  const auto AllSaved = [&] {
    return Read(Path, u".k\\first") == u"first" && Read(Path, u".k\\second") == u"second" &&
                   Read(Path, u".k\\third") == u"third"
               ? 0
               : 1;
  };
  EXPECT_EQ(InChild(AllSaved), 0);
  Signal(ToWriter[1]);
  EXPECT_EQ(Wait(Writer), 0);
  EXPECT_EQ(InChild(AllSaved), 0);
  for (const int Fd : {ToParent[0], ToParent[1], ToWriter[0], ToWriter[1]}) ::close(Fd);
}

// The kept connection reads what other processes committed since, and a file put in the
// store's place is opened anew, not read through the old one.
TEST_F(KeptConnection, SeesOtherProcessesCommitsAndAFileReplacedMeanwhile) {
  std::thread([&] {
    Write(Path, u".r", u"mine");
    EXPECT_EQ(InChild([&] {
                Write(Path, u".r", u"theirs");
                return 0;
              }),
              0);
    EXPECT_EQ(Read(Path, u".r"), u"theirs");

    const fs::path Other = Path.string() + ".other";
    EXPECT_EQ(InChild([&] {
                Write(Other, u".r", u"replaced");
                return 0;
              }),
              0);
    for (const char* Suffix : {"", "-wal", "-shm"}) {
      std::error_code Ignored;
      fs::remove(Path.string() + Suffix, Ignored);
      fs::rename(Other.string() + Suffix, Path.string() + Suffix, Ignored);
    }
    EXPECT_EQ(Read(Path, u".r"), u"replaced");
  }).join();
}

}  // namespace
