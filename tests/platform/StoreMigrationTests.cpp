// A store file of the earlier layout, whose HKEY_CLASSES_ROOT was a hive of its own, keeps its
// entries: on first open they move below HKEY_LOCAL_MACHINE\Software\Classes, once; one that
// cannot be written is read as if they had.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;

std::string U8(const WideString& S) { return WideToUtf8(S); }

std::vector<std::string> U8(const TStringList& List) {
  std::vector<std::string> Out;
  for (const auto& S : List) Out.push_back(WideToUtf8(S));
  return Out;
}

// The tables and hive rows of the earlier layout, as its program made them.
constexpr char kFormat1Schema[] = R"sql(
CREATE TABLE registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  root INTEGER NOT NULL,
  path BLOB NOT NULL,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  UNIQUE(root, path));
CREATE INDEX registry_keys_by_parent ON registry_keys(parent, folded);
CREATE TABLE registry_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO registry_keys(id, parent, root, path, name, folded) VALUES
  (1, NULL, 2147483648, x'', x'', x''),
  (2, NULL, 2147483649, x'', x'', x''),
  (3, NULL, 2147483650, x'', x'', x''),
  (4, NULL, 2147483651, x'', x'', x'');
PRAGMA application_id = 1364346673;
PRAGMA user_version = 1;
PRAGMA journal_mode = WAL;
)sql";

// The tables of format 2, the merged classes root with keys found by their full path, as its
// program made them.
constexpr char kFormat2Schema[] = R"sql(
CREATE TABLE registry_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  root INTEGER NOT NULL,
  path BLOB NOT NULL,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  UNIQUE(root, path));
CREATE INDEX registry_keys_by_parent ON registry_keys(parent, folded);
CREATE TABLE registry_values(
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO registry_keys(id, parent, root, path, name, folded) VALUES
  (1, NULL, 2147483648, x'', x'', x''),
  (2, NULL, 2147483649, x'', x'', x''),
  (3, NULL, 2147483650, x'', x'', x''),
  (4, NULL, 2147483651, x'', x'', x'');
PRAGMA application_id = 1364346673;
PRAGMA user_version = 2;
PRAGMA journal_mode = WAL;
)sql";

constexpr std::int64_t kClassesRoot = 0x80000000LL;
constexpr std::int64_t kCurrentUser = 0x80000001LL;
constexpr std::int64_t kLocalMachine = 0x80000002LL;

// Names as the store keeps them: folded (here: ASCII lower case) as UTF-16BE, given as
// UTF-16LE.
std::string FoldedBlob(const std::string& Path) {
  std::string Out;
  for (const char C : Path) {
    Out += '\0';
    Out += C == '\\' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  return Out;
}

std::string LeBlob(const std::string& Text, bool Nul) {
  std::string Out;
  for (const char C : Text) {
    Out += C;
    Out += '\0';
  }
  if (Nul) Out.append(2, '\0');
  return Out;
}

class OldStore {
 public:
  explicit OldStore(const fs::path& Path, const char* Schema = kFormat1Schema) {
    EXPECT_EQ(sqlite3_open(Path.c_str(), &FDb), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(FDb, Schema, nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void Exec(const char* Sql) {
    EXPECT_EQ(sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(FDb);
  }
  ~OldStore() { sqlite3_close(FDb); }

  // A key with the last part of Path as its name; Path as the old store wrote it.
  void Key(std::int64_t Id, std::int64_t Parent, std::int64_t Root, const std::string& Path) {
    const std::string Name = Path.substr(Path.rfind('\\') + 1);
    Run("INSERT INTO registry_keys(id, parent, root, path, name, folded)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {Id, Parent, Root}, {FoldedBlob(Path), LeBlob(Name, false), FoldedBlob(Name)});
  }
  void Value(std::int64_t Key, const std::string& Name, const std::string& Text) {
    Run("INSERT INTO registry_values(key, type, name, folded, data) VALUES (?1, ?2, ?3, ?4, ?5)",
        {Key, kRegSz}, {LeBlob(Name, false), FoldedBlob(Name), LeBlob(Text, true)});
  }

 private:
  void Run(const char* Sql, const std::vector<std::int64_t>& Ints,
           const std::vector<std::string>& Blobs) {
    sqlite3_stmt* S = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(FDb, Sql, -1, &S, nullptr), SQLITE_OK);
    int I = 1;
    for (const auto V : Ints) sqlite3_bind_int64(S, I++, V);
    for (const auto& B : Blobs) {
      sqlite3_bind_blob64(S, I++, B.data(), B.size(), SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(S), SQLITE_DONE) << sqlite3_errmsg(FDb);
    sqlite3_finalize(S);
  }

  sqlite3* FDb = nullptr;
};

std::int64_t Number(const fs::path& Path, const char* Sql) {
  sqlite3* Db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* S = nullptr;
  std::int64_t Result = -1;
  if (sqlite3_prepare_v2(Db, Sql, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW) {
    Result = sqlite3_column_int64(S, 0);
  }
  sqlite3_finalize(S);
  sqlite3_close(Db);
  return Result;
}

WideString Read(TRootKey Root, const WideString& Key, const WideString& Name,
                const fs::path& Path) {
  TRegistry Reg(CreateStoreBackend(Path));
  Reg.SetRootKey(Root);
  Reg.SetAccess(KEY_READ);
  EXPECT_TRUE(Reg.OpenKeyReadOnly(Key)) << U8(Key);
  return Reg.ValueExists(Name) ? Reg.ReadString(Name) : u"<missing>";
}

// The hive (1 to 4) that a key of a store of the current format lies in, by its id.
std::string HiveOfKeySql(const char* Id) {
  return std::string(
             "WITH RECURSIVE up(id, parent) AS (SELECT id, parent FROM registry_keys"
             " WHERE id = ") +
         Id +
         " UNION ALL SELECT k.id, k.parent FROM registry_keys k, up WHERE k.id = up.parent)"
         " SELECT parent FROM up WHERE parent BETWEEN 1 AND 4";
}
constexpr std::int64_t kLocalMachineHive = 3;

// Whether the machine's classes held a key of the same name before (they then merge).
class Migration : public ::testing::TestWithParam<bool> {
 protected:
  TestRegistry Store;
  fs::path Path = Store.StorePath();
};

TEST_P(Migration, MovesTheOldClassesBelowTheMachinesClassesOnce) {
  const bool MachineHadIt = GetParam();
  {
    OldStore Old(Path);
    Old.Key(10, 1, kClassesRoot, ".Old");
    Old.Value(10, "", "alias");
    Old.Value(10, "x", "classes");
    Old.Key(11, 10, kClassesRoot, ".Old\\shell");
    Old.Key(12, 11, kClassesRoot, ".Old\\shell\\Open");
    Old.Value(12, "", "Open it");
    Old.Key(30, 2, kCurrentUser, "Env");
    Old.Value(30, "", "user");
    // Values on the old hive's own key.
    Old.Value(1, "", "root");
    Old.Value(1, "z", "hive");
    if (MachineHadIt) {
      Old.Key(20, 3, kLocalMachine, "Software");
      Old.Key(21, 20, kLocalMachine, "Software\\Classes");
      Old.Key(22, 21, kLocalMachine, "Software\\Classes\\.Old");
      Old.Value(22, "x", "machine");
      Old.Value(22, "y", "kept");
      Old.Value(21, "z", "machine");
      Old.Value(21, "w", "kept");
    }
  }
  for (int Open = 0; Open < 2; ++Open) {
    SCOPED_TRACE(Open == 0 ? "first open" : "second open");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".old", u"", Path)), "alias");
    EXPECT_EQ(U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.old", u"", Path)), "alias");
    // The old classes' value wins over the machine's of the same name.
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".old", u"x", Path)), "classes");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".old", u"y", Path)),
              MachineHadIt ? "kept" : "<missing>");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".old\\shell\\open", u"", Path)), "Open it");
    EXPECT_EQ(U8(Read(HKEY_CURRENT_USER, u"Env", u"", Path)), "user");
    // The hive's own values moved with it onto the Classes key, and win there too.
    EXPECT_EQ(U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes", u"", Path)), "root");
    EXPECT_EQ(U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes", u"z", Path)), "hive");
    EXPECT_EQ(U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes", u"w", Path)),
              MachineHadIt ? "kept" : "<missing>");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u"", u"z", Path)), "hive");
    EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_values WHERE key = 1"), 0);
    {
      TRegistry Reg(CreateStoreBackend(Path));
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      TStringList Names;
      ASSERT_TRUE(Reg.OpenKeyReadOnly(u".old\\shell"));
      Reg.GetKeyNames(Names);
      EXPECT_EQ(U8(Names), U8(TStringList{u"Open"}));
      EXPECT_FALSE(Reg.KeyExists(u"Software\\Classes\\.old"));
    }
    // Then on to the keyed tables of the current format, where nothing is below the old hive.
    EXPECT_EQ(Number(Path, "SELECT user_version FROM pragma_user_version"), 3);
    EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_keys WHERE parent = 1"), 0);
    // Ids kept: the entry's key is the same row, now in the machine's hive.
    EXPECT_EQ(Number(Path, HiveOfKeySql("12").c_str()), kLocalMachineHive);
    EXPECT_EQ(Number(Path, "SELECT parent FROM registry_keys WHERE id = 11"),
              MachineHadIt ? 22 : 10);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, Migration, ::testing::Bool(), [](const auto& Info) {
  return std::string(Info.param ? "IntoExistingMachineClasses" : "IntoNewMachineClasses");
});

// A store of format 2 keeps every key, its spelling, its values and its id in the keyed tables
// of the current format, once, and hands out no id it ever gave.
TEST(Format2Store, MovesIntoTheKeyedTablesOnceAndKeepsEverything) {
  TestRegistry Store;
  const fs::path Path = Store.StorePath();
  {
    OldStore Old(Path, kFormat2Schema);
    Old.Key(5, 3, kLocalMachine, "Software");
    Old.Key(6, 5, kLocalMachine, "Software\\Classes");
    Old.Key(7, 6, kLocalMachine, "Software\\Classes\\.Two");
    Old.Value(7, "", "machine");
    Old.Value(7, "Kept", "only here");
    Old.Key(8, 7, kLocalMachine, "Software\\Classes\\.Two\\shell");
    Old.Key(9, 8, kLocalMachine, "Software\\Classes\\.Two\\shell\\Zed");
    Old.Key(10, 8, kLocalMachine, "Software\\Classes\\.Two\\shell\\Open");
    Old.Value(10, "", "Open it");
    Old.Key(11, 10, kLocalMachine, "Software\\Classes\\.Two\\shell\\Open\\command");
    Old.Value(11, "", "tool %1");
    Old.Key(20, 2, kCurrentUser, "Software");
    Old.Key(21, 20, kCurrentUser, "Software\\Classes");
    Old.Key(22, 21, kCurrentUser, "Software\\Classes\\.Two");
    Old.Value(22, "", "user");
    // The largest id the old store gave, to a key deleted since.
    Old.Key(50, 2, kCurrentUser, "Gone");
    Old.Exec("DELETE FROM registry_keys WHERE id = 50");
  }
  for (int Open = 0; Open < 2; ++Open) {
    SCOPED_TRACE(Open == 0 ? "first open" : "second open");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".two", u"", Path)), "user");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".TWO", u"kept", Path)), "only here");
    EXPECT_EQ(U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.two", u"", Path)), "machine");
    EXPECT_EQ(U8(Read(HKEY_CLASSES_ROOT, u".two\\shell\\open\\command", u"", Path)), "tool %1");
    {
      TRegistry Reg(CreateStoreBackend(Path));
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      TStringList Names;
      ASSERT_TRUE(Reg.OpenKeyReadOnly(u".two\\shell"));
      Reg.GetKeyNames(Names);
      EXPECT_EQ(U8(Names), U8(TStringList{u"Open", u"Zed"}));
      ASSERT_TRUE(Reg.OpenKeyReadOnly(u".two"));
      Reg.GetValueNames(Names);
      EXPECT_EQ(U8(Names), U8(TStringList{u"", u"Kept"}));
      EXPECT_FALSE(Reg.KeyExists(u"Gone"));
    }
    EXPECT_EQ(Number(Path, "SELECT user_version FROM pragma_user_version"), 3);
    EXPECT_EQ(Number(Path,
                     "SELECT count(*) FROM sqlite_master WHERE name IN ('registry_keys',"
                     " 'registry_values') AND sql LIKE '%WITHOUT ROWID%'"),
              2);
    EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_keys"), 10);
    EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_values"), 5);
    EXPECT_EQ(Number(Path, HiveOfKeySql("11").c_str()), kLocalMachineHive);
  }
  // A new key gets an id the old store never gave, and a deleted subtree takes its values.
  {
    TRegistry Reg(CreateStoreBackend(Path));
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(u"New", true));
    Reg.WriteString(u"", u"new");
    Reg.CloseKey();
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(Reg.DeleteKey(u"Software\\Classes\\.Two\\shell"));
  }
  EXPECT_GT(Number(Path, "SELECT min(id) FROM registry_keys WHERE parent = 2 AND id > 22"), 50);
  EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_values WHERE key IN (10, 11)"), 0);
  EXPECT_EQ(Number(Path, "SELECT count(*) FROM registry_keys WHERE id BETWEEN 8 AND 11"), 0);
  EXPECT_EQ(U8(Read(HKEY_CURRENT_USER, u"new", u"", Path)), "new");
}

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderEntries(const fs::path& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Runs Body in a child process and returns its exit code; 97 when it threw. As another user
// when this runs as root, whom a file mode would not stop.
int InChild(const std::function<int()>& Body) {
  return quorvane::test::InChild([&Body] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 96;
    return Body();
  });
}

// An old store with an entry and a value on the old hive's own key, left as its last
// connection leaves it: the file alone.
void MakeReadOnlyOldStore(const fs::path& Path, bool FolderWritable) {
  {
    OldStore Old(Path);
    Old.Key(10, 1, kClassesRoot, ".Old");
    Old.Value(10, "", "alias");
    Old.Value(1, "", "root");
  }
  ASSERT_EQ(FolderEntries(Path.parent_path()), std::vector<std::string>{"registry.db"});
  const fs::path Dir = Path.parent_path();
  ::chmod(Path.c_str(), 0444);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(Dir.c_str(), FolderWritable ? 65534 : 0, FolderWritable ? 65534 : 0), 0);
  }
  ::chmod(Dir.c_str(), FolderWritable ? 0755 : 0555);
}

// A store of the old layout that its user may not write (the file, or the folder where the
// journals would go): read as migrated, from a copy in memory, plain or in an operation;
// writes refused; nothing written to the file or beside it.
class ReadOnlyOldStore : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  TestRegistry Store;
  fs::path Path = Store.StorePath();
};

TEST_P(ReadOnlyOldStore, IsReadMigratedWithoutWritingAnything) {
  const auto [FolderWritable, InOperation] = GetParam();
  MakeReadOnlyOldStore(Path, FolderWritable);
  const fs::path Dir = Path.parent_path();
  const std::string Before = ReadFile(Path);
  const std::string Expected = "Die \u00c4nderungen an der Registrierungsdatenbank '" +
                               Path.string() +
                               "' k\u00f6nnen nicht gespeichert werden: Die Datei ist "
                               "schreibgesch\u00fctzt";
  const int Code = InChild([&] {
    const std::optional<TRegistryOperation> Operation =
        InOperation ? std::make_optional<TRegistryOperation>() : std::nullopt;
    if (U8(Read(HKEY_CLASSES_ROOT, u".old", u"", Path)) != "alias") return 1;
    if (U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes\\.old", u"", Path)) != "alias") return 2;
    if (U8(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes", u"", Path)) != "root") return 3;
    TRegistry Reg(CreateStoreBackend(Path));
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (Reg.KeyExists(u"Software\\Classes\\.old")) return 4;
    try {
      Reg.OpenKey(u".old", true);
      Reg.WriteString(u"", u"changed");
      return 5;
    } catch (const ERegistryException& E) {
      return U8(E.Message()) == Expected ? 0 : 6;
    }
  });
  ::chmod(Dir.c_str(), 0700);
  EXPECT_EQ(Code, 0);
  EXPECT_EQ(ReadFile(Path) == Before, true);
  EXPECT_EQ(FolderEntries(Dir), std::vector<std::string>{"registry.db"});
}

INSTANTIATE_TEST_SUITE_P(Store, ReadOnlyOldStore,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param) ? "FolderWritable"
                                                                      : "FolderReadOnly") +
                                  (std::get<1>(Info.param) ? "InAnOperation" : "");
                         });

// The copy is no cache: a read returns what the file holds when it is made, also after a
// writer that may write the file migrated and changed it while the reader's connection lived.
TEST(ReadOnlyOldStoreCopy, ReadsWhatAWriterChangedMeanwhile) {
  TestRegistry Store;
  const fs::path Path = Store.StorePath();
  MakeReadOnlyOldStore(Path, false);
  int Ready[2], Go[2];
  ASSERT_EQ(::pipe(Ready), 0);
  ASSERT_EQ(::pipe(Go), 0);
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Ready[0]);
    ::close(Go[1]);
    int Code = 97;
    try {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(96);
      TRegistry Kept(CreateStoreBackend(Path));
      Kept.SetRootKey(HKEY_CLASSES_ROOT);
      Code = Kept.OpenKeyReadOnly(u".old") && Kept.ReadString(u"") == u"alias" ? 0 : 1;
      char Byte = 0;
      if (::write(Ready[1], &Byte, 1) != 1 || ::read(Go[0], &Byte, 1) != 1) Code = 2;
      if (Code == 0) Code = Kept.ReadString(u"") == u"changed" ? 0 : 3;
    } catch (...) {
    }
    ::_exit(Code);
  }
  // A child that ends early ends the reads and writes below.
  ::close(Ready[1]);
  ::close(Go[0]);
  char Byte = 0;
  const bool ChildReady = ::read(Ready[0], &Byte, 1) == 1;
  // The owner makes it writable for a while, and writes through the store, which migrates it.
  ::chmod(Path.parent_path().c_str(), 0755);
  ::chmod(Path.c_str(), 0644);
  std::thread([&] {
    TRegistry Reg(CreateStoreBackend(Path));
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(Reg.OpenKey(u".old", false));
    Reg.WriteString(u"", u"changed");
  }).join();
  ::chmod(Path.c_str(), 0444);
  if (::geteuid() != 0) ::chmod(Path.parent_path().c_str(), 0555);
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(Go[1], &Byte, 1), 1);
  ::close(Ready[0]);
  ::close(Go[1]);
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ::chmod(Path.parent_path().c_str(), 0700);
  EXPECT_TRUE(ChildReady);
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

}  // namespace
