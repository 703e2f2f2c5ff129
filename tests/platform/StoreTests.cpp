// The embedded registry store itself: where it lies, how its file is made, what it does with
// a file it cannot use, and how it behaves when processes die or work on it at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/platform/FaultVfs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;
using quorvane::registry::DefaultStorePath;
using quorvane::test::Fault;
using quorvane::test::InstallFaultVfs;

std::string U8(const WideString& S) { return WideToUtf8(S); }
WideString W(const std::string& S) { return Utf8ToWide(S); }

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out << Bytes;
}

unsigned Mode(const fs::path& Path) {
  struct stat St {};
  EXPECT_EQ(::stat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 07777;
}

// An accessor on the store at Path, rooted in HKEY_CLASSES_ROOT.
struct Accessor {
  explicit Accessor(const fs::path& Path) : Reg(CreateStoreBackend(Path)) {
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
  }
  TRegistry Reg;
};

// Runs Body on a thread of its own, so that the connections it opened are closed when it ends.
void OnOwnThread(const std::function<void()>& Body) {
  std::exception_ptr Error;
  std::thread T([&] {
    try {
      Body();
    } catch (...) {
      Error = std::current_exception();
    }
  });
  T.join();
  if (Error) std::rethrow_exception(Error);
}

using quorvane::test::InChild;
using quorvane::test::StartChild;
using quorvane::test::Wait;

std::string IntegrityCheck(const fs::path& Path) {
  sqlite3* Db = nullptr;
  std::string Result = "cannot open";
  if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* S = nullptr;
    if (sqlite3_prepare_v2(Db, "PRAGMA integrity_check", -1, &S, nullptr) == SQLITE_OK &&
        sqlite3_step(S) == SQLITE_ROW) {
      Result = reinterpret_cast<const char*>(sqlite3_column_text(S, 0));
    } else {
      Result = sqlite3_errmsg(Db);
    }
    sqlite3_finalize(S);
  }
  sqlite3_close(Db);
  return Result;
}

// One save of the kind the component makes: an entry key with caption and icon, and its
// command key, each written through one accessor.
void Save(const fs::path& Path, const WideString& Entry, const WideString& Text) {
  Accessor A(Path);
  if (!A.Reg.OpenKey(Entry, true)) throw std::runtime_error("open failed");
  A.Reg.WriteString(u"", Text);
  A.Reg.WriteString(u"icon", Text + u".ico");
  if (!A.Reg.OpenKey(Entry + u"\\command", true)) throw std::runtime_error("open failed");
  A.Reg.WriteString(u"", Text + u" %1");
}

// The save's three values: all there (true), none there (false), or a part (nullopt).
std::optional<bool> Saved(const fs::path& Path, const WideString& Entry, const WideString& Text) {
  Accessor A(Path);
  int Found = 0;
  if (A.Reg.OpenKeyReadOnly(Entry)) {
    Found += A.Reg.ValueExists(u"") && A.Reg.ReadString(u"") == Text;
    Found += A.Reg.ValueExists(u"icon") && A.Reg.ReadString(u"icon") == Text + u".ico";
  }
  if (A.Reg.OpenKeyReadOnly(Entry + u"\\command")) {
    Found += A.Reg.ValueExists(u"") && A.Reg.ReadString(u"") == Text + u" %1";
  }
  if (Found == 3) return true;
  if (Found == 0) return false;
  return std::nullopt;
}

class Store : public ::testing::Test {
 protected:
  TestRegistry Registry;
  fs::path Dir = Registry.StorePath().parent_path();
  fs::path Path = Registry.StorePath();
};

// Environment settings for one test, restored when it ends.
class Environment {
 public:
  void Set(const char* Name, const char* Value) {
    const char* Old = std::getenv(Name);
    FSaved.push_back({Name, Old ? std::optional<std::string>(Old) : std::nullopt});
    if (Value) {
      ::setenv(Name, Value, 1);
    } else {
      ::unsetenv(Name);
    }
  }
  ~Environment() {
    for (auto It = FSaved.rbegin(); It != FSaved.rend(); ++It) {
      if (It->second) {
        ::setenv(It->first.c_str(), It->second->c_str(), 1);
      } else {
        ::unsetenv(It->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

struct LocationCase {
  const char* Label;
  const char* Setting;
  const char* DataHome;
  const char* Home;
  const char* Expected;
};

void PrintTo(const LocationCase& C, std::ostream* Os) { *Os << C.Label; }

class Location : public ::testing::TestWithParam<LocationCase> {};

TEST_P(Location, IsResolvedFromTheEnvironment) {
  const auto& C = GetParam();
  Environment Env;
  Env.Set("QUORVANE_REGISTRY", C.Setting);
  Env.Set("XDG_DATA_HOME", C.DataHome);
  Env.Set("HOME", C.Home);
  EXPECT_EQ(DefaultStorePath().string(), C.Expected);
}

const LocationCase kLocationCases[] = {
    {"Setting", "/s/my.db", "/x", "/h", "/s/my.db"},
    {"EmptySettingIsUnset", "", "/x", "/h", "/x/quorvane/registry.db"},
    {"DataHome", nullptr, "/x", "/h", "/x/quorvane/registry.db"},
    {"RelativeDataHomeIsIgnored", nullptr, "x", "/h", "/h/.local/share/quorvane/registry.db"},
    {"EmptyDataHomeIsUnset", nullptr, "", "/h", "/h/.local/share/quorvane/registry.db"},
    {"Home", nullptr, nullptr, "/h", "/h/.local/share/quorvane/registry.db"},
};

INSTANTIATE_TEST_SUITE_P(Store, Location, ::testing::ValuesIn(kLocationCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(Store, TheDefaultAccessorUsesTheSetting) {
  ASSERT_EQ(DefaultStorePath(), Path);
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(Reg.OpenKey(u".x", true));
    Reg.WriteString(u"", u"here");
  }
  ASSERT_TRUE(fs::exists(Path));
  Accessor A(Path);
  ASSERT_TRUE(A.Reg.OpenKeyReadOnly(u".x"));
  EXPECT_EQ(U8(A.Reg.ReadString(u"")), "here");
}

class FileModes : public Store, public ::testing::WithParamInterface<mode_t> {};

TEST_P(FileModes, OnlyTheOwnerMayReadWhateverTheUmask) {
  const fs::path Nested = Dir / "a" / "b" / "registry.db";
  const mode_t Old = ::umask(GetParam());
  OnOwnThread([&] {
    Accessor A(Nested);
    ASSERT_TRUE(A.Reg.OpenKey(u".x", true));
    A.Reg.WriteString(u"", u"x");
  });
  // While a connection is open, the journal files exist too.
  Accessor A(Nested);
  EXPECT_TRUE(A.Reg.KeyExists(u".x"));
  ::umask(Old);
  EXPECT_EQ(Mode(Dir / "a"), 0700u);
  EXPECT_EQ(Mode(Dir / "a" / "b"), 0700u);
  EXPECT_EQ(Mode(Nested), 0600u);
  for (const char* Suffix : {"-wal", "-shm"}) {
    const fs::path Journal = Nested.string() + Suffix;
    ASSERT_TRUE(fs::exists(Journal)) << Journal;
    EXPECT_EQ(Mode(Journal), 0600u) << Journal;
  }
}

INSTANTIATE_TEST_SUITE_P(Store, FileModes, ::testing::Values(mode_t{0}, mode_t{022}, mode_t{077}));

TEST_F(Store, AnEmptyFileBecomesAStore) {
  WriteFile(Path, "");
  Save(Path, u".e", u"text");
  EXPECT_EQ(Saved(Path, u".e", u"text"), true);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
}

TEST_F(Store, ADeletedStoreFileIsMadeAnew) {
  Save(Path, u".e", u"old");
  for (const char* Suffix : {"", "-wal", "-shm"}) fs::remove(Path.string() + Suffix);
  Save(Path, u".e\\new", u"new");
  EXPECT_TRUE(fs::exists(Path));
  EXPECT_EQ(Saved(Path, u".e\\new", u"new"), true);
  EXPECT_EQ(Saved(Path, u".e", u"old"), false);
}

// A file the store cannot use, and the cause its messages give.
struct UnusableCase {
  const char* Label;
  std::function<void(const fs::path&)> Make;
  const char* Cause;
  // Damage that only SQLite itself finds, on the pages a call reads: SQLite may then rewrite
  // an index of the log (the -shm file) that it finds beside the store, which holds no data.
  bool FoundBySqlite = false;
};

void PrintTo(const UnusableCase& C, std::ostream* Os) { *Os << C.Label; }

fs::path MakeValidStore(const fs::path& Path, int Keys) {
  OnOwnThread([&] {
    Accessor A(Path);
    for (int I = 0; I < Keys; ++I) {
      ASSERT_TRUE(A.Reg.OpenKey(u".e\\shell\\entry" + W(std::to_string(I)), true));
      A.Reg.WriteString(u"", WideString(100, u'c'));
    }
  });
  return Path;
}

void Sql(const fs::path& Path, const char* Text) {
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(Path.c_str(), &Db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(Db, Text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
  sqlite3_close(Db);
}

// A log left by an older process: not one that SQLite would take for this file's.
void PlantStaleLog(const fs::path& Path) {
  WriteFile(Path.string() + "-wal", std::string(4096 + 32, 'w'));
}

// A copy of a store of ours, then changed by Change.
void MakeChangedStore(const fs::path& Path, const std::function<void(const fs::path&)>& Change) {
  const fs::path Full = Path.string() + ".full";
  MakeValidStore(Full, 2000);
  Change(Full);
  WriteFile(Path, ReadFile(Full));
}

// The store file and the files SQLite keeps beside it; nullopt for one that does not exist.
struct StoreFiles {
  std::optional<std::string> Db, Wal, Shm;
};

StoreFiles Snapshot(const fs::path& Path) {
  const auto Read = [](const fs::path& P) -> std::optional<std::string> {
    if (!fs::exists(P)) return std::nullopt;
    return ReadFile(P);
  };
  return {Read(Path), Read(Path.string() + "-wal"), Read(Path.string() + "-shm")};
}

const UnusableCase kUnusableCases[] = {
    {"NotADatabase",
     [](const fs::path& P) { WriteFile(P, std::string(3000, 'n') + "ot a database"); },
     "Die Datei ist keine Datenbank"},
    {"AnotherProgramsDatabase",
     [](const fs::path& P) {
       Sql(P, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
     },
     "Die Datei ist keine Registrierungsdatenbank"},
    {"AnotherProgramsWalDatabase",
     [](const fs::path& P) {
       // Copied while its program still has it open, so that its last commits are in its log.
       const fs::path Source = P.string() + ".source";
       sqlite3* Db = nullptr;
       ASSERT_EQ(sqlite3_open(Source.c_str(), &Db), SQLITE_OK);
       ASSERT_EQ(sqlite3_exec(Db,
                              "PRAGMA journal_mode = WAL; CREATE TABLE notes(text TEXT);"
                              "INSERT INTO notes VALUES ('mine')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
       WriteFile(P, ReadFile(Source));
       WriteFile(P.string() + "-wal", ReadFile(Source.string() + "-wal"));
       sqlite3_close(Db);
       ASSERT_GT(fs::file_size(P.string() + "-wal"), 0u);
     },
     "Die Datei ist keine Registrierungsdatenbank"},
    {"AnotherProgramsEmptyDatabase",
     [](const fs::path& P) {
       Sql(P, "PRAGMA page_size = 1024; PRAGMA user_version = 42; VACUUM");
       ASSERT_GT(fs::file_size(P), 0u);
     },
     "Die Datei ist keine Registrierungsdatenbank"},
    {"ALaterFormat",
     [](const fs::path& P) {
       MakeChangedStore(P, [](const fs::path& F) { Sql(F, "PRAGMA user_version = 4"); });
     },
     "Die Registrierungsdatenbank hat ein unbekanntes Format"},
    {"Truncated",
     [](const fs::path& P) {
       MakeChangedStore(P, [](const fs::path& F) {
         const std::string Bytes = ReadFile(F);
         WriteFile(F, Bytes.substr(0, Bytes.size() / 2));
       });
     },
     "Die Datenbank ist besch\u00e4digt"},
    {"KeyIndexOverwritten",
     [](const fs::path& P) {
       MakeChangedStore(P, [](const fs::path& F) {
         // The root page of the table by which every call finds its key.
         sqlite3* Db = nullptr;
         ASSERT_EQ(sqlite3_open(F.c_str(), &Db), SQLITE_OK);
         sqlite3_stmt* S = nullptr;
         ASSERT_EQ(sqlite3_prepare_v2(Db,
                                      "SELECT rootpage FROM sqlite_master"
                                      " WHERE name = 'registry_keys'",
                                      -1, &S, nullptr),
                   SQLITE_OK);
         ASSERT_EQ(sqlite3_step(S), SQLITE_ROW);
         const auto Page = static_cast<std::size_t>(sqlite3_column_int64(S, 0));
         sqlite3_finalize(S);
         sqlite3_close(Db);
         std::string Bytes = ReadFile(F);
         Bytes.replace(4096 * (Page - 1), 4096, std::string(4096, '\xAB'));
         WriteFile(F, Bytes);
       });
     },
     "Die Datenbank ist besch\u00e4digt", true},
    {"ATableDropped",
     [](const fs::path& P) {
       MakeChangedStore(P, [](const fs::path& F) { Sql(F, "DROP TABLE registry_values"); });
     },
     "Der Registrierungsdatenbank fehlen Tabellen; sie ist nicht verwendbar", true},
};

// What lies beside the file: nothing, or a log and an index of it left by an older process, as
// a backup copied back over a store or another program's database may have them.
enum class Beside { Nothing, StaleFiles };

class UnusableStore : public Store,
                      public ::testing::WithParamInterface<std::tuple<UnusableCase, Beside>> {};

TEST_P(UnusableStore, EveryOperationFailsAndTheFilesStayAsTheyWere) {
  const auto& [C, Around] = GetParam();
  C.Make(Path);
  if (Around == Beside::StaleFiles) {
    if (!fs::exists(Path.string() + "-wal")) PlantStaleLog(Path);
    WriteFile(Path.string() + "-shm", std::string(32768, 's'));
  }
  const StoreFiles Before = Snapshot(Path);
  ASSERT_TRUE(Before.Db && !Before.Db->empty());
  const std::string Expected = "Die Registrierungsdatenbank '" + Path.string() +
                               "' kann nicht ge\u00f6ffnet werden: " + C.Cause;
  const std::vector<std::pair<const char*, std::function<void(TRegistry&)>>> Operations = {
      {"KeyExists", [](TRegistry& R) { (void)R.KeyExists(u".e"); }},
      {"OpenKeyReadOnly", [](TRegistry& R) { R.OpenKeyReadOnly(u".e"); }},
      {"OpenKey", [](TRegistry& R) { R.OpenKey(u".e", false); }},
      {"OpenKeyCreating", [](TRegistry& R) { R.OpenKey(u".new\\key", true); }},
      {"DeleteKey", [](TRegistry& R) { R.DeleteKey(u".e"); }},
  };
  for (const auto& [Name, Operation] : Operations) {
    std::string Message = "<no exception>";
    try {
      Accessor A(Path);
      Operation(A.Reg);
    } catch (const ERegistryException& E) {
      Message = U8(E.Message());
    }
    EXPECT_EQ(Message, Expected) << Name;
  }
  // The default accessor fails the same way.
  Environment Env;
  Env.Set("QUORVANE_REGISTRY", Path.c_str());
  EXPECT_THROW(
      {
        TRegistry Reg;
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        Reg.OpenKey(u".e", true);
      },
      ERegistryException);
  const StoreFiles After = Snapshot(Path);
  EXPECT_TRUE(After.Db == Before.Db);
  EXPECT_TRUE(After.Wal == Before.Wal) << (After.Wal ? "a log was made or changed" : "log gone");
  if (C.FoundBySqlite && Before.Shm) {
    EXPECT_TRUE(After.Shm.has_value());
  } else {
    EXPECT_TRUE(After.Shm == Before.Shm) << (After.Shm ? "an index was made or changed" : "gone");
  }
}

INSTANTIATE_TEST_SUITE_P(Store, UnusableStore,
                         ::testing::Combine(::testing::ValuesIn(kUnusableCases),
                                            ::testing::Values(Beside::Nothing, Beside::StaleFiles)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Label) +
                                  (std::get<1>(Info.param) == Beside::Nothing ? "Alone"
                                                                              : "WithStaleFiles");
                         });

// A store path that cannot be used for what it is, and the cause the message gives.
struct PathCase {
  const char* Label;
  std::function<fs::path(const fs::path& Dir)> Make;
  const char* Cause;
};

void PrintTo(const PathCase& C, std::ostream* Os) { *Os << C.Label; }

class UnusablePath : public Store, public ::testing::WithParamInterface<PathCase> {};

TEST_P(UnusablePath, IsReportedWithItsCauseAndNothingIsMade) {
  const fs::path Target = GetParam().Make(Dir);
  const auto Before = fs::directory_entry(Dir).last_write_time();
  std::string Message = "<no exception>";
  try {
    Accessor A(Target);
    (void)A.Reg.KeyExists(u".e");
  } catch (const ERegistryException& E) {
    Message = U8(E.Message());
  }
  EXPECT_EQ(Message, "Die Registrierungsdatenbank '" + Target.string() +
                         "' kann nicht ge\u00f6ffnet werden: " + GetParam().Cause);
  EXPECT_EQ(fs::directory_entry(Dir).last_write_time(), Before);
}

const PathCase kPathCases[] = {
    {"AFolder",
     [](const fs::path& D) {
       fs::create_directory(D / "folder.db");
       return D / "folder.db";
     },
     "Der Pfad ist ein Ordner, keine Datei"},
    {"AFolderNameTooLong", [](const fs::path& D) { return D / std::string(300, 'f') / "r.db"; },
     "Der Pfad oder einer seiner Namen ist zu lang"},
    {"ADanglingLink",
     [](const fs::path& D) {
       fs::create_symlink(D / "missing.db", D / "link.db");
       return D / "link.db";
     },
     "Die symbolische Verkn\u00fcpfung zeigt auf eine Datei, die nicht existiert"},
};

INSTANTIATE_TEST_SUITE_P(Store, UnusablePath, ::testing::ValuesIn(kPathCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Without HOME and without an entry in the user database the store has no place of its own:
// it is refused, not made below the working folder.
TEST_F(Store, WithoutAHomeFolderTheStoreIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a user without an entry in the user database";
  const int Code = InChild([&] {
    if (::chdir(Dir.c_str()) != 0) return 90;
    ::unsetenv("QUORVANE_REGISTRY");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // A user id that no entry names.
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) return 91;
    if (!DefaultStorePath().empty()) return 92;
    std::string Message;
    try {
      TRegistry Reg;
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      (void)Reg.KeyExists(u".e");
      return 93;
    } catch (const ERegistryException& E) {
      Message = U8(E.Message());
    }
    return Message ==
                   "Die Registrierungsdatenbank kann nicht ge\u00f6ffnet werden: Es ist kein "
                   "Benutzerordner bekannt (HOME ist nicht gesetzt oder kein absoluter Pfad)"
               ? 0
               : 94;
  });
  EXPECT_EQ(Code, 0);
  EXPECT_FALSE(fs::exists(Dir / ".local"));
}

TEST_F(Store, AFolderThatCannotBeMadeIsReported) {
  WriteFile(Dir / "file", "x");
  const fs::path Inside = Dir / "file" / "registry.db";
  try {
    Accessor A(Inside);
    (void)A.Reg.KeyExists(u".e");
    FAIL() << "no exception";
  } catch (const ERegistryException& E) {
    EXPECT_EQ(U8(E.Message()), "Die Registrierungsdatenbank '" + Inside.string() +
                                   "' kann nicht ge\u00f6ffnet werden: Der Ordner existiert nicht");
  }
}

// Runs as another user when this runs as root, whom a file mode would not stop.
void BecomeUnprivileged() {
  if (::geteuid() == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(96);
  }
}

// A store file its user may not write; in a folder the user may or may not write, where the
// journal files of a reader would go; read by plain accessors or by one of an operation, which
// cannot take the write lock there.
class ReadOnlyStore : public Store, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ReadOnlyStore, RefusesWritesAndStaysAsItWas) {
  const auto [FolderWritable, InOperation] = GetParam();
  // On a thread of its own, so that no connection keeps journal files open; then the log is
  // folded into the file, and its files are gone, as another program's last close leaves them.
  OnOwnThread([&] { Save(Path, u".e", u"text"); });
  Sql(Path, "PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_FALSE(fs::exists(Path.string() + "-wal"));
  ::chmod(Path.c_str(), 0444);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(Dir.c_str(), FolderWritable ? 65534 : 0, FolderWritable ? 65534 : 0), 0);
  }
  ::chmod(Dir.c_str(), FolderWritable ? 0755 : 0555);
  const std::string Before = ReadFile(Path);
  const std::string Name = "Registrierungsdatenbank '" + Path.string() + "'";
  const std::string Cause = ": Die Datei ist schreibgesch\u00fctzt";
  const int Code = InChild([&] {
    BecomeUnprivileged();
    std::string Message;
    try {
      const std::optional<TRegistryOperation> Operation =
          InOperation ? std::make_optional<TRegistryOperation>() : std::nullopt;
      Accessor A(Path);
      // Reading needs the journal files of WAL, which only a writable folder can hold.
      if (A.Reg.OpenKeyReadOnly(u".e") != FolderWritable) return 1;
      if (FolderWritable && A.Reg.ReadString(u"") != u"text") return 2;
      A.Reg.OpenKey(u".e", true);
      A.Reg.WriteString(u"", u"changed");
      return 3;
    } catch (const ERegistryException& E) {
      Message = U8(E.Message());
    }
    const std::string Expected =
        FolderWritable
            ? "Die \u00c4nderungen an der " + Name + " k\u00f6nnen nicht gespeichert werden" + Cause
            : "Die " + Name + " kann nicht ge\u00f6ffnet werden" + Cause;
    return Message == Expected ? 0 : 4;
  });
  ::chmod(Dir.c_str(), 0700);
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(ReadFile(Path), Before);
  EXPECT_EQ(Saved(Path, u".e", u"text"), true);
}

INSTANTIATE_TEST_SUITE_P(Store, ReadOnlyStore,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) ? "FolderWritable"
                                                                      : "FolderReadOnly") +
                                  (std::get<1>(Info.param) ? "InAnOperation" : "");
                         });

// A full disk as `ulimit -f` makes one.
TEST_F(Store, AFullDiskFailsTheSaveAndKeepsTheOnesBefore) {
  OnOwnThread([&] { Save(Path, u".e", u"before"); });
  const std::vector<std::uint8_t> Big(64 * 1024, 0x5A);
  const int Saves = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{512 * 1024, 512 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 200;
    const std::string Expected = "Die \u00c4nderungen an der Registrierungsdatenbank '" +
                                 Path.string() +
                                 "' k\u00f6nnen nicht gespeichert werden: Die erlaubte "
                                 "Dateigr\u00f6\u00dfe ist \u00fcberschritten";
    for (int I = 0; I < 100; ++I) {
      try {
        Accessor A(Path);
        A.Reg.OpenKey(u".big\\" + W(std::to_string(I)), true);
        A.Reg.WriteBinaryData(u"data", Big.data(), Big.size());
      } catch (const ERegistryException& E) {
        if (U8(E.Message()) == Expected) return I;
        std::fprintf(stderr, "%s\n", E.what());
        return 201;
      }
    }
    return 202;
  });
  ASSERT_GT(Saves, 0);
  ASSERT_LT(Saves, 100);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  OnOwnThread([&] {
    Accessor A(Path);
    for (int I = 0; I < Saves; ++I) {
      ASSERT_TRUE(A.Reg.OpenKeyReadOnly(u".big\\" + W(std::to_string(I)))) << I;
      EXPECT_EQ(A.Reg.ReadBinaryData(u"data"), Big) << I;
    }
    EXPECT_FALSE(A.Reg.KeyExists(u".big\\" + W(std::to_string(Saves))));
    EXPECT_EQ(Saved(Path, u".e", u"before"), true);
    Save(Path, u".e", u"after");
    EXPECT_EQ(Saved(Path, u".e", u"after"), true);
  });
}

TEST_F(Store, AKilledWriterLosesAtMostTheSaveItHadNotReleased) {
  std::mt19937 Random(20261220);
  std::uniform_int_distribution<int> Delay(0, 15000);
  const auto Entry = [](int Round, std::uint32_t I) {
    return u".k\\shell\\r" + W(std::to_string(Round)) + u"e" + W(std::to_string(I));
  };
  const auto Text = [](std::uint32_t I) { return u"save " + W(std::to_string(I)); };
  for (int Round = 0; Round < 16; ++Round) {
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const pid_t Pid = StartChild([&] {
      ::close(Pipe[0]);
      for (std::uint32_t I = 0;; ++I) {
        Save(Path, Entry(Round, I), Text(I));
        // Announced only once the accessor is released.
        if (::write(Pipe[1], &I, sizeof I) != sizeof I) return 3;
      }
    });
    ::close(Pipe[1]);
    std::uint32_t Released = 0;
    ASSERT_EQ(::read(Pipe[0], &Released, sizeof Released), ssize_t(sizeof Released));
    std::this_thread::sleep_for(std::chrono::microseconds(Delay(Random)));
    ::kill(Pid, SIGKILL);
    EXPECT_EQ(Wait(Pid), 128 + SIGKILL);
    std::uint32_t I = 0;
    while (::read(Pipe[0], &I, sizeof I) == ssize_t(sizeof I)) Released = I;
    ::close(Pipe[0]);

    ASSERT_EQ(IntegrityCheck(Path), "ok") << "round " << Round;
    OnOwnThread([&] {
      for (std::uint32_t J = 0; J <= Released; ++J) {
        ASSERT_EQ(Saved(Path, Entry(Round, J), Text(J)), true)
            << "round " << Round << ", save " << J;
      }
      // The save under way is there whole or not at all: an accessor's writes are one commit.
      for (std::uint32_t J = Released + 1; J <= Released + 2; ++J) {
        EXPECT_NE(Saved(Path, Entry(Round, J), Text(J)), std::nullopt)
            << "round " << Round << ", save " << J;
      }
    });
  }
}

TEST_F(Store, ConcurrentWritersBothSucceed) {
  constexpr int kSaves = 150;
  OnOwnThread([&] { Save(Path, u".c", u"start"); });
  std::vector<pid_t> Children;
  for (int Writer = 0; Writer < 2; ++Writer) {
    Children.push_back(StartChild([&, Writer] {
      for (int I = 0; I < kSaves; ++I) {
        const WideString Tag = W(std::to_string(Writer) + "-" + std::to_string(I));
        Save(Path, u".c\\shell\\" + Tag, Tag);
        // Both also rewrite one shared value.
        Accessor A(Path);
        A.Reg.OpenKey(u".c", true);
        A.Reg.WriteString(u"last", Tag);
      }
      return 0;
    }));
  }
  for (const pid_t Pid : Children) EXPECT_EQ(Wait(Pid), 0);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  for (int Writer = 0; Writer < 2; ++Writer) {
    for (int I = 0; I < kSaves; ++I) {
      const WideString Tag = W(std::to_string(Writer) + "-" + std::to_string(I));
      ASSERT_EQ(Saved(Path, u".c\\shell\\" + Tag, Tag), true) << U8(Tag);
    }
  }
  Accessor A(Path);
  ASSERT_TRUE(A.Reg.OpenKeyReadOnly(u".c\\shell"));
  TStringList Names;
  A.Reg.GetKeyNames(Names);
  EXPECT_EQ(Names.size(), 2u * kSaves);
}

// One byte through a pipe, to step two processes in turn.
void Signal(int Fd) {
  const char Byte = 1;
  ASSERT_EQ(::write(Fd, &Byte, 1), 1);
}
bool AwaitSignal(int Fd) {
  char Byte = 0;
  return ::read(Fd, &Byte, 1) == 1;
}

TEST_F(Store, AWriterWaitsForAnotherAndOthersSeeTheWritesOnRelease) {
  using Clock = std::chrono::steady_clock;
  OnOwnThread([&] { Save(Path, u".w", u"old"); });
  int Held[2], Release[2];
  ASSERT_EQ(::pipe(Held), 0);
  ASSERT_EQ(::pipe(Release), 0);
  // A process that writes, then keeps its accessor until told to release it.
  const pid_t Holder = StartChild([&] {
    Accessor A(Path);
    if (!A.Reg.OpenKey(u".w", true)) return 1;
    A.Reg.WriteString(u"", u"held");
    Signal(Held[1]);
    return AwaitSignal(Release[0]) ? 0 : 2;
  });
  ASSERT_TRUE(AwaitSignal(Held[0]));
  const auto Reads = [&](const WideString& Text) {
    return InChild([&] {
      const auto Start = Clock::now();
      const bool Seen =
          Accessor(Path).Reg.OpenKeyReadOnly(u".w") && Accessor(Path).Reg.KeyExists(u".w") && [&] {
            Accessor A(Path);
            A.Reg.OpenKeyReadOnly(u".w");
            return A.Reg.ReadString(u"") == Text;
          }();
      // Readers never wait for a writer.
      return Seen && Clock::now() - Start < std::chrono::seconds(2) ? 0 : 1;
    });
  };
  EXPECT_EQ(Reads(u"old"), 0);
  const pid_t Writer = StartChild([&] {
    const auto Start = Clock::now();
    Save(Path, u".w\\second", u"waited");
    return Clock::now() - Start >= std::chrono::milliseconds(250) ? 0 : 1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Signal(Release[1]);
  EXPECT_EQ(Wait(Holder), 0);
  EXPECT_EQ(Wait(Writer), 0);
  EXPECT_EQ(Reads(u"held"), 0);
  for (const int Fd : {Held[0], Held[1], Release[0], Release[1]}) ::close(Fd);
  OnOwnThread([&] { EXPECT_EQ(Saved(Path, u".w\\second", u"waited"), true); });
}

// An operation, as the component's load, reads under the write lock when it can take it at
// once: it never waits for a writer of another process, and a writer that comes meanwhile waits
// for the operation to end and then succeeds.
TEST_F(Store, AnOperationWaitsForNoWriterAndAWriterWaitsForIt) {
  using Clock = std::chrono::steady_clock;
  OnOwnThread([&] { Save(Path, u".o", u"old"); });
  int Held[2], Go[2];
  ASSERT_EQ(::pipe(Held), 0);
  ASSERT_EQ(::pipe(Go), 0);
  const auto ReadInOperation = [&](const WideString& Expected) {
    const TRegistryOperation Operation;
    Accessor A(Path);
    return A.Reg.OpenKeyReadOnly(u".o") && A.Reg.ReadString(u"") == Expected;
  };
  {
    // Another process holds the write lock with a write of its own.
    const pid_t Holder = StartChild([&] {
      Accessor A(Path);
      if (!A.Reg.OpenKey(u".o", true)) return 1;
      A.Reg.WriteString(u"", u"held");
      Signal(Held[1]);
      return AwaitSignal(Go[0]) ? 0 : 2;
    });
    ASSERT_TRUE(AwaitSignal(Held[0]));
    EXPECT_EQ(
        InChild([&] {
          const auto Start = Clock::now();
          return ReadInOperation(u"old") && Clock::now() - Start < std::chrono::seconds(2) ? 0 : 1;
        }),
        0);
    Signal(Go[1]);
    EXPECT_EQ(Wait(Holder), 0);
  }
  {
    // An operation holds it for its reads; a writer of another process waits for its end.
    const pid_t Reader = StartChild([&] {
      const TRegistryOperation Operation;
      Accessor A(Path);
      if (!A.Reg.OpenKeyReadOnly(u".o") || A.Reg.ReadString(u"") != u"held") return 1;
      Signal(Held[1]);
      if (!AwaitSignal(Go[0])) return 2;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return A.Reg.ReadString(u"") == u"held" ? 0 : 3;
    });
    ASSERT_TRUE(AwaitSignal(Held[0]));
    const pid_t Writer = StartChild([&] {
      Signal(Go[1]);
      const auto Start = Clock::now();
      Save(Path, u".o", u"new");
      return Clock::now() - Start >= std::chrono::milliseconds(200) ? 0 : 1;
    });
    EXPECT_EQ(Wait(Reader), 0);
    EXPECT_EQ(Wait(Writer), 0);
  }
  for (const int Fd : {Held[0], Held[1], Go[0], Go[1]}) ::close(Fd);
  OnOwnThread([&] { EXPECT_EQ(Saved(Path, u".o", u"new"), true); });
}

// Other code of the process (a file dialog completing a path, say) opens and closes the
// store's files between two accessors, which drops every POSIX lock the process holds on
// them; meanwhile another client opens the store, checkpoints it and closes it.
TEST_F(Store, OpeningTheFilesElsewhereInTheProcessBetweenAccessorsLosesNothing) {
  OnOwnThread([&] { Save(Path, u".p", u"start"); });
  int ToParent[2], ToWriter[2];
  ASSERT_EQ(::pipe(ToParent), 0);
  ASSERT_EQ(::pipe(ToWriter), 0);
  const pid_t Writer = StartChild([&] {
    Save(Path, u".p\\first", u"first");
    for (const char* Suffix : {"", "-wal", "-shm"}) {
      const int Fd = ::open((Path.string() + Suffix).c_str(), O_RDONLY | O_CLOEXEC);
      if (Fd >= 0) ::close(Fd);
    }
    Signal(ToParent[1]);
    if (!AwaitSignal(ToWriter[0])) return 1;
    Save(Path, u".p\\second", u"second");
    Signal(ToParent[1]);
    return AwaitSignal(ToWriter[0]) ? 0 : 2;
  });
  ASSERT_TRUE(AwaitSignal(ToParent[0]));
  EXPECT_EQ(InChild([&] {
              sqlite3* Db = nullptr;
              if (sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                return 1;
              const int Rc = sqlite3_exec(Db,
                                          "SELECT count(*) FROM registry_keys;"
                                          "PRAGMA wal_checkpoint(TRUNCATE)",
                                          nullptr, nullptr, nullptr);
              sqlite3_close(Db);
              return Rc == SQLITE_OK ? 0 : 2;
            }),
            0);
  Signal(ToWriter[1]);
  ASSERT_TRUE(AwaitSignal(ToParent[0]));
  // Seen by another process while the writer still runs, and after it ended.
  const auto BothSaved = [&] {
    return Saved(Path, u".p\\first", u"first") == true &&
                   Saved(Path, u".p\\second", u"second") == true
               ? 0
               : 1;
  };
  EXPECT_EQ(InChild(BothSaved), 0);
  Signal(ToWriter[1]);
  EXPECT_EQ(Wait(Writer), 0);
  EXPECT_EQ(InChild(BothSaved), 0);
  for (const int Fd : {ToParent[0], ToParent[1], ToWriter[0], ToWriter[1]}) ::close(Fd);
}

// A save (an operation, as the component's) whose handler records each entry through an
// accessor of its own, killed halfway: the inner accessors' releases commit nothing of the
// outer save, nor of themselves.
TEST_F(Store, AKilledSaveWithNestedAccessorsLeavesTheStoreAsItWas) {
  constexpr int kEntries = 50;
  const auto Entry = [](int I) { return u".n\\shell\\e" + W(std::to_string(I)); };
  OnOwnThread([&] {
    Accessor A(Path);
    ASSERT_TRUE(A.Reg.OpenKey(u".n", true));
    A.Reg.WriteString(u"", u"old");
    for (int I = 0; I < kEntries; ++I) {
      ASSERT_TRUE(A.Reg.OpenKey(Entry(I), true));
      A.Reg.WriteString(u"", u"old");
    }
  });
  const auto SaveNew = [&](int KillAfter, int Fd) {
    const TRegistryOperation Operation;
    Accessor Outer(Path);
    if (!Outer.Reg.OpenKey(u".n", true)) return 1;
    Outer.Reg.WriteString(u"", u"new");
    for (int I = 0; I < kEntries; ++I) {
      if (!Outer.Reg.OpenKey(Entry(I), true)) return 2;
      Outer.Reg.WriteString(u"", u"new");
      {
        Accessor Inner(Path);
        if (!Inner.Reg.OpenKey(u".log", true)) return 3;
        Inner.Reg.WriteString(W(std::to_string(I)), u"saved");
      }
      // The inner accessor's write stays visible to the thread.
      Accessor Check(Path);
      if (!Check.Reg.OpenKeyReadOnly(u".log") ||
          Check.Reg.ReadString(W(std::to_string(I))) != u"saved") {
        return 4;
      }
      if (I == KillAfter) {
        Signal(Fd);
        ::pause();
      }
    }
    return 0;
  };
  // What another process sees: how many of the entries, and of the log, are new.
  const auto NewOnes = [&] {
    int New = 0;
    Accessor A(Path);
    if (A.Reg.OpenKeyReadOnly(u".n") && A.Reg.ReadString(u"") == u"new") ++New;
    for (int I = 0; I < kEntries; ++I) {
      if (A.Reg.OpenKeyReadOnly(Entry(I)) && A.Reg.ReadString(u"") == u"new") ++New;
    }
    if (A.Reg.OpenKeyReadOnly(u".log")) {
      TStringList Names;
      A.Reg.GetValueNames(Names);
      New += static_cast<int>(Names.size());
    }
    return New;
  };
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  const pid_t Saver = StartChild([&] { return SaveNew(20, Pipe[1]); });
  ASSERT_TRUE(AwaitSignal(Pipe[0]));
  ::kill(Saver, SIGKILL);
  EXPECT_EQ(Wait(Saver), 128 + SIGKILL);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  EXPECT_EQ(InChild(NewOnes), 0);
  // Released whole, the save and its log commit together.
  EXPECT_EQ(InChild([&] { return SaveNew(-1, Pipe[1]); }), 0);
  EXPECT_EQ(InChild(NewOnes), 1 + 2 * kEntries);
  for (const int Fd : {Pipe[0], Pipe[1]}) ::close(Fd);
}

// A creator caught halfway through making the store (its first page is in the file, the rest of
// the creating transaction not yet) and another process that starts on the store just then: the
// other waits for the creator, it does not take the half-made file for a damaged one.
TEST_F(Store, AProcessStartingWhileAnotherMakesTheStoreWaitsForIt) {
  int Paused[2], Resume[2];
  ASSERT_EQ(::pipe(Paused), 0);
  ASSERT_EQ(::pipe(Resume), 0);
  const pid_t Creator = StartChild([&] {
    InstallFaultVfs(Fault::PauseAfterFirstWrite, Paused[1], Resume[0]);
    Save(Path, u".a", u"first");
    return 0;
  });
  ASSERT_TRUE(AwaitSignal(Paused[0]));
  const pid_t Second = StartChild([&] {
    try {
      Save(Path, u".b", u"second");
    } catch (const ERegistryException& E) {
      std::fprintf(stderr, "%s\n", E.what());
      return 2;
    }
    return 0;
  });
  // Time for the second process to reach the store while the creator is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Signal(Resume[1]);
  EXPECT_EQ(Wait(Creator), 0);
  EXPECT_EQ(Wait(Second), 0);
  for (const int Fd : {Paused[0], Paused[1], Resume[0], Resume[1]}) ::close(Fd);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  OnOwnThread([&] {
    EXPECT_EQ(Saved(Path, u".a", u"first"), true);
    EXPECT_EQ(Saved(Path, u".b", u"second"), true);
  });
}

// A first save killed while it makes the store leaves a half-written file and the journal that
// undoes it: the next process rolls it back and makes the store anew.
TEST_F(Store, AStoreWhoseMakingWasCutShortIsMadeAnew) {
  EXPECT_EQ(InChild([&] {
              InstallFaultVfs(Fault::KillAfterFirstWrite);
              Save(Path, u".a", u"lost");
              return 0;
            }),
            128 + SIGKILL);
  ASSERT_GT(fs::file_size(Path), 0u);
  ASSERT_TRUE(fs::exists(Path.string() + "-journal"));
  OnOwnThread([&] { Save(Path, u".b", u"made"); });
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  OnOwnThread([&] {
    EXPECT_EQ(Saved(Path, u".b", u"made"), true);
    EXPECT_EQ(Saved(Path, u".a", u"lost"), false);
  });
}

// Another process's checkpoint caught after its first write to the file: the header it wrote
// already counts pages it has yet to copy from the log. A process that starts just then reads
// the store through the log instead of taking the file for a damaged one.
TEST_F(Store, AStoreWhoseCheckpointIsUnderWayIsReadThroughItsLog) {
  OnOwnThread([&] { Save(Path, u".c", u"before"); });
  Sql(Path, "PRAGMA wal_checkpoint(TRUNCATE)");
  int Paused[2], Resume[2];
  ASSERT_EQ(::pipe(Paused), 0);
  ASSERT_EQ(::pipe(Resume), 0);
  const pid_t Checkpointer = StartChild([&] {
    InstallFaultVfs(Fault::PauseAfterFirstWrite, Paused[1], Resume[0]);
    {
      Accessor A(Path);
      for (int I = 0; I < 500; ++I) {
        if (!A.Reg.OpenKey(u".big\\" + W(std::to_string(I)), true)) return 1;
        A.Reg.WriteString(u"", WideString(200, u'b'));
      }
    }
    sqlite3* Db = nullptr;
    const int Rc = sqlite3_open(Path.c_str(), &Db) == SQLITE_OK
                       ? sqlite3_exec(Db, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr)
                       : SQLITE_ERROR;
    sqlite3_close(Db);
    return Rc == SQLITE_OK ? 0 : 2;
  });
  ASSERT_TRUE(AwaitSignal(Paused[0]));
  // The moment: the file is shorter than its header says.
  const std::string Bytes = ReadFile(Path);
  ASSERT_GE(Bytes.size(), 100u);
  const auto Be32 = [&](std::size_t At) {
    return std::uint32_t(std::uint8_t(Bytes[At])) << 24 |
           std::uint32_t(std::uint8_t(Bytes[At + 1])) << 16 |
           std::uint32_t(std::uint8_t(Bytes[At + 2])) << 8 | std::uint8_t(Bytes[At + 3]);
  };
  const std::uint32_t PageSize = Be32(16) >> 16;
  EXPECT_LT(Bytes.size(), std::size_t{Be32(28)} * PageSize);
  EXPECT_EQ(InChild([&] {
              return Saved(Path, u".c", u"before") == true &&
                             Accessor(Path).Reg.KeyExists(u".big\\499")
                         ? 0
                         : 1;
            }),
            0);
  Signal(Resume[1]);
  EXPECT_EQ(Wait(Checkpointer), 0);
  for (const int Fd : {Paused[0], Paused[1], Resume[0], Resume[1]}) ::close(Fd);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
}

// On a disk without room a load still works, and a save fails with the cause.
TEST_F(Store, OnAFullDiskLoadsWorkAndSavesFailWithTheCause) {
  OnOwnThread([&] { Save(Path, u".e", u"kept"); });
  const std::string Expected =
      "Die \u00c4nderungen an der Registrierungsdatenbank '" + Path.string() +
      "' k\u00f6nnen nicht gespeichert werden: Der Datentr\u00e4ger ist voll";
  EXPECT_EQ(InChild([&] {
              InstallFaultVfs(Fault::DiskFull);
              if (Saved(Path, u".e", u"kept") != true) return 1;
              try {
                Save(Path, u".e", u"changed");
                return 2;
              } catch (const ERegistryException& E) {
                if (U8(E.Message()) != Expected) {
                  std::fprintf(stderr, "%s\n", E.what());
                  return 3;
                }
              }
              return Saved(Path, u".e", u"kept") == true ? 0 : 4;
            }),
            0);
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  OnOwnThread([&] { EXPECT_EQ(Saved(Path, u".e", u"kept"), true); });
}

// A file-size limit (`ulimit -f`) below the size the store already has, and the system's default
// for the signal such a write raises, which would end the process: saves fail as registry
// failures, the process goes on, and what failed left nothing behind.
TEST_F(Store, UnderAFileSizeLimitBelowTheStoresSizeSavesFailAndTheProcessGoesOn) {
  MakeValidStore(Path, 3000);
  Sql(Path, "PRAGMA wal_checkpoint(TRUNCATE)");
  constexpr rlim_t kLimit = 256 * 1024;
  ASSERT_GT(fs::file_size(Path), 2 * kLimit);
  const std::string Expected = "Die \u00c4nderungen an der Registrierungsdatenbank '" +
                               Path.string() +
                               "' k\u00f6nnen nicht gespeichert werden: Die erlaubte "
                               "Dateigr\u00f6\u00dfe ist \u00fcberschritten";
  const auto Entry = [](int I) { return u".s\\" + W(std::to_string(I)); };
  const int Saves = InChild([&] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit Limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0) return 200;
    for (int I = 0; I < 150; ++I) {
      try {
        Save(Path, Entry(I), W(std::string(2000, 'x')));
      } catch (const ERegistryException& E) {
        if (U8(E.Message()) == Expected) return I;
        std::fprintf(stderr, "%s\n", E.what());
        return 201;
      }
    }
    return 202;
  });
  ASSERT_LT(Saves, 150) << "the process ended with " << Saves;
  EXPECT_EQ(IntegrityCheck(Path), "ok");
  OnOwnThread([&] {
    for (int I = 0; I < Saves; ++I) {
      EXPECT_EQ(Saved(Path, Entry(I), W(std::string(2000, 'x'))), true) << I;
    }
    EXPECT_EQ(Saved(Path, Entry(Saves), W(std::string(2000, 'x'))), false);
  });
}

// A store reached through symbolic links is the file they lead to, as for any program that opens
// a file; the files SQLite keeps beside it lie beside that file.
struct LinkCase {
  const char* Label;
  // Makes the links in Dir; returns the path to use and the file it leads to.
  std::function<std::pair<fs::path, fs::path>(const fs::path& Dir)> Make;
};

void PrintTo(const LinkCase& C, std::ostream* Os) { *Os << C.Label; }

class LinkedStore : public Store, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedStore, IsTheFileTheLinksLeadTo) {
  const auto [Given, Real] = GetParam().Make(Dir);
  OnOwnThread([&, &Given = Given] { Save(Given, u".l", u"linked"); });
  OnOwnThread([&, &Given = Given, &Real = Real] {
    EXPECT_EQ(Saved(Given, u".l", u"linked"), true);
    EXPECT_EQ(Saved(Real, u".l", u"linked"), true);
  });
  // No file of SQLite's lies beside a link, unless it is the one beside the file it leads to.
  for (const char* Suffix : {"-wal", "-shm", "-journal"}) {
    const fs::path Near = Given.string() + Suffix;
    if (fs::exists(fs::symlink_status(Near))) {
      EXPECT_TRUE(fs::equivalent(Near, Real.string() + Suffix)) << Suffix;
    }
  }
  EXPECT_EQ(IntegrityCheck(Real), "ok");
}

const LinkCase kLinkCases[] = {
    {"ALinkToTheFile",
     [](const fs::path& D) {
       WriteFile(D / "real.db", "");
       fs::create_symlink("real.db", D / "registry.db");
       return std::pair{D / "registry.db", D / "real.db"};
     }},
    {"ALinkToALinkToTheFile",
     [](const fs::path& D) {
       WriteFile(D / "real.db", "");
       fs::create_symlink(D / "real.db", D / "middle.db");
       fs::create_symlink("middle.db", D / "registry.db");
       return std::pair{D / "registry.db", D / "real.db"};
     }},
    {"ALinkedFolder",
     [](const fs::path& D) {
       fs::create_directory(D / "real");
       fs::create_directory_symlink(D / "real", D / "linked");
       return std::pair{D / "linked" / "registry.db", D / "real" / "registry.db"};
     }},
};

INSTANTIATE_TEST_SUITE_P(Store, LinkedStore, ::testing::ValuesIn(kLinkCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Processes making their first save on a store that does not exist yet, all at the same
// moment: each succeeds, and none takes the store for a file of another kind.
TEST_F(Store, ProcessesThatStartOnAMissingStoreAtOnceAllSucceed) {
  constexpr int kRounds = 25;
  constexpr int kProcesses = 4;
  for (int Round = 0; Round < kRounds; ++Round) {
    const fs::path Fresh = Dir / ("fresh" + std::to_string(Round)) / "registry.db";
    int Start[2];
    ASSERT_EQ(::pipe(Start), 0);
    std::vector<pid_t> Children;
    for (int I = 0; I < kProcesses; ++I) {
      Children.push_back(StartChild([&, I] {
        ::close(Start[1]);
        char Byte = 0;
        // Released together, when the parent closes its end.
        if (::read(Start[0], &Byte, 1) != 0) return 1;
        try {
          Save(Fresh, u".f\\shell\\" + W(std::to_string(I)), u"mine");
        } catch (const ERegistryException& E) {
          std::fprintf(stderr, "%s\n", E.what());
          return 2;
        }
        return 0;
      }));
    }
    ::close(Start[0]);
    ::close(Start[1]);
    for (const pid_t Pid : Children) EXPECT_EQ(Wait(Pid), 0) << "round " << Round;
    ASSERT_EQ(IntegrityCheck(Fresh), "ok") << "round " << Round;
    for (int I = 0; I < kProcesses; ++I) {
      EXPECT_EQ(InChild([&] {
                  return Saved(Fresh, u".f\\shell\\" + W(std::to_string(I)), u"mine") == true ? 0
                                                                                              : 1;
                }),
                0)
          << "round " << Round << ", process " << I;
    }
  }
}

// Reads of one accessor may share a snapshot of the store, but never one older than the last
// commit before the read: whether another thread or another process made it.
TEST_F(Store, AReadSeesCommitsOfOtherThreadsAndProcessesSinceTheLastRead) {
  OnOwnThread([&] { Save(Path, u".r", u"0"); });
  int Go[2], Done[2];
  ASSERT_EQ(::pipe(Go), 0);
  ASSERT_EQ(::pipe(Done), 0);
  // Forked before this process opens the store; saves "2" when told to.
  const pid_t Child = StartChild([&] {
    if (!AwaitSignal(Go[0])) return 1;
    Save(Path, u".r", u"2");
    Signal(Done[1]);
    return 0;
  });
  {
    Accessor Reader(Path);
    ASSERT_TRUE(Reader.Reg.OpenKeyReadOnly(u".r"));
    EXPECT_EQ(U8(Reader.Reg.ReadString(u"")), "0");
    OnOwnThread([&] { Save(Path, u".r", u"1"); });
    EXPECT_EQ(U8(Reader.Reg.ReadString(u"")), "1");
    Signal(Go[1]);
    ASSERT_TRUE(AwaitSignal(Done[0]));
    EXPECT_EQ(U8(Reader.Reg.ReadString(u"")), "2");
    EXPECT_EQ(U8(Reader.Reg.ReadString(u"icon")), "2.ico");
  }
  EXPECT_EQ(Wait(Child), 0);
  for (const int Fd : {Go[0], Go[1], Done[0], Done[1]}) ::close(Fd);
}

// The documented limits, which Wine's registry goes beyond: the store keeps them.
TEST_F(Store, KeyNamesAreLimitedTo255CharactersAsOnWindows) {
  Accessor A(Path);
  EXPECT_TRUE(A.Reg.OpenKey(u".o\\" + WideString(255, u'k'), true));
  EXPECT_FALSE(A.Reg.OpenKey(u".o\\" + WideString(256, u'k'), true));
  EXPECT_FALSE(A.Reg.KeyExists(u".o\\" + WideString(256, u'k')));
}

TEST_F(Store, KeysNestAtMost512LevelsAsOnWindows) {
  WideString Deepest = u".o";
  for (int Level = 2; Level <= 512; ++Level) Deepest += u"\\k";
  Accessor A(Path);
  ASSERT_TRUE(A.Reg.OpenKey(Deepest, true));
  EXPECT_FALSE(A.Reg.OpenKey(Deepest + u"\\k", true));
  EXPECT_FALSE(A.Reg.KeyExists(Deepest + u"\\k"));
  EXPECT_TRUE(A.Reg.KeyExists(Deepest));
}

}  // namespace
