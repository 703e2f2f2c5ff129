// The groups of accessors on the store: a write operation commits whole when it ends and keeps
// no lock beyond it, whatever accessors made in it still live; a read operation takes no write
// lock and reads one snapshot; a transaction commits whole or not at all; and a failure of
// writes committed or rolled back on an accessor's behalf is raised by its release.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/OtherWriter.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;

std::string U8(const WideString& S) { return WideToUtf8(S); }

struct Accessor {
  explicit Accessor(const fs::path& Path) : Reg(CreateStoreBackend(Path)) {
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
  }
  TRegistry Reg;
};

void Put(TRegistry& Reg, const WideString& Key, const WideString& Text) {
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(u"", Text);
}

// The default value of Key as another connection of this process finds it.
WideString Elsewhere(const fs::path& Path, const WideString& Key) {
  WideString Text = u"<missing>";
  std::thread([&] {
    Accessor R(Path);
    if (R.Reg.OpenKeyReadOnly(Key) && R.Reg.ValueExists(u"")) Text = R.Reg.ReadString(u"");
  }).join();
  return Text;
}

// Keys and values below Key, all levels, as another connection finds them.
std::pair<int, int> CountElsewhere(const fs::path& Path, const WideString& Key) {
  std::pair<int, int> Counts{0, 0};
  std::thread([&] {
    Accessor R(Path);
    std::function<void(const WideString&)> Walk = [&](const WideString& K) {
      TStringList Keys, Values;
      if (!R.Reg.OpenKeyReadOnly(K)) return;
      R.Reg.GetKeyNames(Keys);
      R.Reg.GetValueNames(Values);
      Counts.second += static_cast<int>(Values.size());
      for (const auto& Sub : Keys) {
        ++Counts.first;
        Walk(K + u"\\" + Sub);
      }
    };
    Walk(Key);
  }).join();
  return Counts;
}

class StoreGroup : public ::testing::Test {
 protected:
  TestRegistry Registry;
  fs::path Path = Registry.StorePath();
  // Forked first, while this process has no connection to the store.
  TOtherWriter Other{Path};
};

// What the accessor kept after a write operation did inside it.
struct KeptCase {
  const char* Label;
  std::function<void(TRegistry&)> Use;
};

void PrintTo(const KeptCase& C, std::ostream* Out) { *Out << C.Label; }

class KeptAccessor : public StoreGroup, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptAccessor, HoldsNoLockAfterTheOperationAndCommitsItsLaterWritesAtItsRelease) {
  ASSERT_TRUE(Other.Write(u".t", u"before"));
  std::unique_ptr<Accessor> Kept;
  {
    const TRegistryOperation Save;
    Kept = std::make_unique<Accessor>(Path);
    GetParam().Use(Kept->Reg);
  }
  // The operation's writes are committed, and the write lock is free.
  EXPECT_EQ(U8(Other.Read(u".t\\op")),
            GetParam().Label == std::string("Wrote") ? "op" : "<missing>");
  EXPECT_TRUE(Other.Write(u".t\\other", u"other"));
  // On its own now: its writes are committed when it is released, not before.
  Put(Kept->Reg, u".t\\kept", u"kept");
  EXPECT_EQ(U8(Other.Read(u".t\\kept")), "<missing>");
  Kept.reset();
  EXPECT_EQ(U8(Other.Read(u".t\\kept")), "kept");
  EXPECT_EQ(U8(Other.Read(u".t\\other")), "other");
}

const KeptCase kKeptCases[] = {
    {"OnlyRead", [](TRegistry& R) { EXPECT_TRUE(R.KeyExists(u".t")); }},
    {"Wrote", [](TRegistry& R) { Put(R, u".t\\op", u"op"); }},
};

INSTANTIATE_TEST_SUITE_P(Table, KeptAccessor, ::testing::ValuesIn(kKeptCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(StoreGroup, AReadOperationTakesNoWriteLockAndReadsOneSnapshot) {
  ASSERT_TRUE(Other.Write(u".t", u"before"));
  std::unique_ptr<Accessor> Kept;
  {
    const TRegistryOperation Load(TRegistryOperationKind::Read);
    Accessor A(Path);
    ASSERT_TRUE(A.Reg.OpenKeyReadOnly(u".t"));
    EXPECT_EQ(U8(A.Reg.ReadString(u"")), "before");
    EXPECT_TRUE(Other.Write(u".t", u"after"));
    EXPECT_TRUE(Other.Write(u".t\\new", u"new"));
    EXPECT_EQ(U8(A.Reg.ReadString(u"")), "before");
    Kept = std::make_unique<Accessor>(Path);
    EXPECT_FALSE(Kept->Reg.KeyExists(u".t\\new"));
  }
  // The snapshot ended with the operation, whatever its accessors still live.
  EXPECT_TRUE(Kept->Reg.KeyExists(u".t\\new"));
  EXPECT_TRUE(Other.Write(u".t\\later", u"later"));
  Kept.reset();
  EXPECT_EQ(U8(Elsewhere(Path, u".t")), "after");
}

// A handler of a load writes through an accessor of its own: committed at its release, while the
// load still runs; the load's later reads see it, and what others committed meanwhile.
TEST_F(StoreGroup, AWriteInAReadOperationIsTheAccessorsOwn) {
  ASSERT_TRUE(Other.Write(u".t", u"before"));
  const TRegistryOperation Load(TRegistryOperationKind::Read);
  Accessor A(Path);
  ASSERT_TRUE(A.Reg.OpenKeyReadOnly(u".t"));
  EXPECT_EQ(U8(A.Reg.ReadString(u"")), "before");
  ASSERT_TRUE(Other.Write(u".t", u"after"));
  {
    Accessor Handler(Path);
    Put(Handler.Reg, u".t\\handler", u"handler");
    EXPECT_EQ(U8(Other.Read(u".t\\handler")), "<missing>");
  }
  EXPECT_EQ(U8(Other.Read(u".t\\handler")), "handler");
  EXPECT_EQ(U8(A.Reg.ReadString(u"")), "after");
  EXPECT_TRUE(A.Reg.KeyExists(u".t\\handler"));
  EXPECT_TRUE(Other.Write(u".t\\other", u"other"));
}

// Runs Body in a child process under a file-size limit that a value of 1 MiB exceeds; its exit
// code, 97 when it threw anything else than the expected failure.
int UnderFileSizeLimit(const fs::path& Path, const std::function<int(const std::string&)>& Body) {
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    int Code = 97;
    try {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit Limit{512 * 1024, 512 * 1024};
      if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) ::_exit(96);
      Code = Body("Die \u00c4nderungen an der Registrierungsdatenbank '" + Path.string() +
                  "' k\u00f6nnen nicht gespeichert werden: Die erlaubte Dateigr\u00f6\u00dfe ist "
                  "\u00fcberschritten");
    } catch (...) {
    }
    ::_exit(Code);
  }
  int Status = 0;
  if (::waitpid(Pid, &Status, 0) != Pid) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

const std::vector<std::uint8_t> kMebibyte(1024 * 1024, 0x5A);

void PutBig(TRegistry& Reg) {
  ASSERT_TRUE(Reg.OpenKey(u".big", true));
  Reg.WriteBinaryData(u"data", kMebibyte.data(), kMebibyte.size());
}

// Another accessor's write commits the pending writes of the first, and that commit fails: the
// write goes on, and the first accessor's release raises the failure.
TEST_F(StoreGroup, AFailedCommitOnAnAccessorsBehalfIsRaisedByItsRelease) {
  ASSERT_TRUE(Other.Write(u".t", u"before"));
  const int Code = UnderFileSizeLimit(Path, [&](const std::string& Expected) {
    try {
      Accessor Owner(Path);
      PutBig(Owner.Reg);
      {
        Accessor Writer(Path);
        Put(Writer.Reg, u".t\\small", u"small");
      }
      if (Elsewhere(Path, u".t\\small") != u"small") return 1;
    } catch (const ERegistryException& E) {
      return U8(E.Message()) == Expected ? 0 : 2;
    }
    return 3;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(U8(Other.Read(u".t\\small")), "small");
  EXPECT_EQ(U8(Other.Read(u".big")), "<missing>");
}

// The commit at the end of a write operation fails while an accessor made in it lives on: the
// operation's end raises it.
TEST_F(StoreGroup, AFailedCommitOfAnOperationIsRaisedByItsEnd) {
  ASSERT_TRUE(Other.Write(u".t", u"before"));
  const int Code = UnderFileSizeLimit(Path, [&](const std::string& Expected) {
    std::unique_ptr<Accessor> Kept;
    try {
      const TRegistryOperation Save;
      Kept = std::make_unique<Accessor>(Path);
      PutBig(Kept->Reg);
    } catch (const ERegistryException& E) {
      return U8(E.Message()) == Expected ? 0 : 2;
    }
    return 3;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(U8(Other.Read(u".big")), "<missing>");
}

// Keys and values before and after an import that failed halfway.
TEST_F(StoreGroup, ATransactionRolledBackByAnExceptionLeavesEveryKeyAndValue) {
  {
    Accessor A(Path);
    Put(A.Reg, u".t\\a", u"a");
    Put(A.Reg, u".t\\b\\c", u"c");
    A.Reg.WriteString(u"x", u"kept");
  }
  const auto Before = CountElsewhere(Path, u".t");
  ASSERT_EQ(Before, std::make_pair(3, 3));
  try {
    const TRegistryTransaction Import;
    EXPECT_TRUE(Import.CanRollBack());
    Accessor A(Path);
    Put(A.Reg, u".t\\a", u"changed");
    Put(A.Reg, u".t\\new\\deep", u"new");
    ASSERT_TRUE(A.Reg.OpenKey(u".t\\b\\c", false));
    EXPECT_TRUE(A.Reg.DeleteValue(u"x"));
    {
      Accessor Handler(Path);
      EXPECT_TRUE(Handler.Reg.DeleteKey(u".t\\b"));
    }
    throw std::runtime_error("the import failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CountElsewhere(Path, u".t"), Before);
  EXPECT_EQ(U8(Other.Read(u".t\\a")), "a");
  EXPECT_EQ(U8(Other.Read(u".t\\b\\c")), "c");
  // And the lock went with it.
  EXPECT_TRUE(Other.Write(u".t\\after", u"after"));
}

TEST_F(StoreGroup, ATransactionIsSeenByNobodyBeforeItsCommitThenWhole) {
  TRegistryTransaction Import;
  {
    Accessor A(Path);
    Put(A.Reg, u".t\\a", u"one");
  }
  {
    Accessor B(Path);
    Put(B.Reg, u".t\\b", u"two");
    EXPECT_EQ(U8(B.Reg.ReadString(u"")), "two");
  }
  EXPECT_EQ(U8(Other.Read(u".t\\a")), "<missing>");
  EXPECT_EQ(U8(Other.Read(u".t\\b")), "<missing>");
  Import.Commit();
  EXPECT_FALSE(Import.CanRollBack());
  EXPECT_EQ(U8(Other.Read(u".t\\a")), "one");
  EXPECT_EQ(U8(Other.Read(u".t\\b")), "two");
  // Grouping no more: a later accessor's writes are its own.
  {
    Accessor C(Path);
    Put(C.Reg, u".t\\c", u"three");
  }
  EXPECT_EQ(U8(Other.Read(u".t\\c")), "three");
}

// A transaction begun inside another group: what it does, and what the outer one decides.
struct NestedCase {
  const char* Label;
  std::function<void(const std::function<void()>& Inner)> Outer;
  bool CanRollBack;
  const char* Found;  // what the inner transaction wrote, once all has ended
};

void PrintTo(const NestedCase& C, std::ostream* Out) { *Out << C.Label; }

class NestedTransaction : public StoreGroup, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedTransaction, BelongsToTheOuterWriteGroup) {
  const NestedCase& Case = GetParam();
  Case.Outer([&] {
    TRegistryTransaction Inner;
    EXPECT_EQ(Inner.CanRollBack(), Case.CanRollBack);
    Accessor A(Path);
    Put(A.Reg, u".t\\inner", u"inner");
    // Not committed by the inner one, whatever it says.
    Inner.Commit();
    if (!Case.CanRollBack) {
      EXPECT_EQ(U8(Other.Read(u".t\\inner")), "<missing>");
    }
  });
  EXPECT_EQ(U8(Other.Read(u".t\\inner")), Case.Found);
}

const NestedCase kNestedCases[] = {
    {"InAWriteOperation",
     [](const std::function<void()>& Inner) {
       const TRegistryOperation Save;
       Inner();
     },
     false, "inner"},
    {"InATransactionRolledBack",
     [](const std::function<void()>& Inner) {
       const TRegistryTransaction Outer;
       Inner();
     },
     false, "<missing>"},
    {"InATransactionCommitted",
     [](const std::function<void()>& Inner) {
       TRegistryTransaction Outer;
       Inner();
       Outer.Commit();
     },
     false, "inner"},
    // A read operation groups no writes: the transaction is one of its own.
    {"InAReadOperation",
     [](const std::function<void()>& Inner) {
       const TRegistryOperation Load(TRegistryOperationKind::Read);
       Inner();
     },
     true, "inner"},
};

INSTANTIATE_TEST_SUITE_P(Table, NestedTransaction, ::testing::ValuesIn(kNestedCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// An accessor from before a transaction may not write while it is open, since a rollback would
// take back what it reported written; its pending writes from before are committed, not rolled
// back, and once the transaction has ended it writes as before.
TEST_F(StoreGroup, AnOlderAccessorKeepsItsWritesAndMayNotWriteIntoATransaction) {
  Accessor Host(Path);
  Put(Host.Reg, u".t\\host", u"before");
  std::string Message;
  {
    const TRegistryTransaction Import;
    Accessor A(Path);
    Put(A.Reg, u".t\\import", u"import");
    try {
      Host.Reg.WriteString(u"", u"during");
    } catch (const ERegistryException& E) {
      Message = U8(E.Message());
    }
  }
  EXPECT_EQ(Message, "Die \u00c4nderungen an der Registrierungsdatenbank '" + Path.string() +
                         "' k\u00f6nnen nicht gespeichert werden: Eine Transaktion dieses "
                         "Threads ist offen, zu der dieser Zugriff nicht geh\u00f6rt");
  EXPECT_EQ(U8(Other.Read(u".t\\host")), "before");
  EXPECT_EQ(U8(Other.Read(u".t\\import")), "<missing>");
  Host.Reg.WriteString(u"", u"after");
  EXPECT_EQ(U8(Host.Reg.ReadString(u"")), "after");
}

}  // namespace
