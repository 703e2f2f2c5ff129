// The accessor workload of the component's save and load, on the embedded store and on an
// in-memory tree, for a growing number of entries. Prints the time per entry of each and the
// store's cost relative to the tree.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/registry/Registry.h"
#ifndef _WIN32
#include "platform/store/RegistryStore.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace quorvane::registry;

// Names compared per UTF-16 unit folded with WideFoldChar, as the store compares them.
struct CaseLess {
  // Strict ordering for the maps below, so names differing only in case are one entry: "Icon"
  // finds "icon". The first unit that differs after folding decides. If the shorter name matches
  // throughout, length decides: "Entry1" (6 units) sorts before "Entry10" (7).
  bool operator()(const WideString& A, const WideString& B) const noexcept {
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
      const char16_t X = WideFoldChar(A[I]);
      const char16_t Y = WideFoldChar(B[I]);
      if (X != Y) return X < Y;
    }
    return A.size() < B.size();
  }
};

// One key. Its own name is stored only as the map key in its parent, and shared ownership lets an
// open handle hold the node independently of that map.
struct Node {
  struct Value {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
  };
  std::map<WideString, std::shared_ptr<Node>, CaseLess> Children;
  std::map<WideString, Value, CaseLess> Values;
  bool Deleted = false;
};

// An in-memory registry: one case-insensitive map per key, shared by every accessor over it.
struct MemoryTree {
  // Keyed by the root key's number; Walk makes a hive the first time its root is named, even when
  // only opening.
  std::map<std::uint32_t, std::shared_ptr<Node>> Hives;
};

// An open key: the node it reached and the rights asked for. Opening checks no rights; Get tests
// them on each later call.
class MemoryKey final : public KeyHandle {
 public:
  MemoryKey(std::shared_ptr<Node> ANode, std::uint32_t AAccess)
      : Target(std::move(ANode)), Access(AAccess) {}
  std::shared_ptr<Node> Target;
  std::uint32_t Access;
};

// Holds no data itself, so two backends over one tree see the same keys. That is how Load finds
// what Save wrote. The tree must outlive the backend, which keeps only a reference.
class MemoryBackend final : public Backend {
 public:
  explicit MemoryBackend(MemoryTree& ATree) : FTree(ATree) {}

  Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                 std::unique_ptr<KeyHandle>& Result) override {
    return Walk(Root, Path, Access, false, Result);
  }
  Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                   std::unique_ptr<KeyHandle>& Result) override {
    // An existing key is opened as it is; missing parents are made along the way.
    return Walk(Root, Path, Access, true, Result);
  }
  Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) override {
    Node* N = Get(Key, KEY_QUERY_VALUE);
    if (!N) return kAccessDenied;
    SubKeys = static_cast<std::uint32_t>(N->Children.size());
    Values = static_cast<std::uint32_t>(N->Values.size());
    return kSuccess;
  }
  Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) override {
    Node* N = Get(Key, KEY_ENUMERATE_SUB_KEYS);
    if (!N) return kAccessDenied;
    // Appends without clearing Names. The order is the map's, so "Entry10" comes before "Entry2".
    for (const auto& Child : N->Children) Names.push_back(Child.first);
    return kSuccess;
  }
  Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) override {
    Node* N = Get(Key, KEY_QUERY_VALUE);
    if (!N) return kAccessDenied;
    for (const auto& V : N->Values) Names.push_back(V.first);
    return kSuccess;
  }
  Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                    std::vector<std::uint8_t>& Data) override {
    Node* N = Get(Key, KEY_QUERY_VALUE);
    if (!N) return kAccessDenied;
    const auto It = N->Values.find(WideString(Name));
    if (It == N->Values.end()) return kFileNotFound;
    Type = It->second.Type;
    Data = It->second.Data;
    return kSuccess;
  }
  Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                  const std::uint8_t* Data, std::size_t Size) override {
    Node* N = Get(Key, KEY_SET_VALUE);
    if (!N) return kAccessDenied;
    // Adds the value or overwrites the one already there; an overwritten value keeps the spelling
    // it was first stored under.
    auto& V = N->Values[WideString(Name)];
    V.Type = Type;
    V.Data.assign(Data, Data + Size);
    return kSuccess;
  }
  Status DeleteValue(KeyHandle& Key, std::u16string_view Name) override {
    Node* N = Get(Key, KEY_SET_VALUE);
    if (!N) return kAccessDenied;
    return N->Values.erase(WideString(Name)) ? kSuccess : kFileNotFound;
  }
  // Refused outright: Measure gets a new tree for each run, so this workload has nothing to
  // delete.
  Status DeleteKeyTree(std::uint32_t, std::u16string_view) override { return kAccessDenied; }
  void Release() override {}

 private:
  // Returns null when the handle lacks the right, which callers turn into kAccessDenied. The cast
  // is unchecked, so Key must be a MemoryKey. The pointer is borrowed from the handle and must not
  // be kept beyond it.
  static Node* Get(KeyHandle& Key, std::uint32_t Right) {
    auto& K = static_cast<MemoryKey&>(Key);
    return (K.Access & Right) && !K.Target->Deleted ? K.Target.get() : nullptr;
  }
  // Follows Path one name at a time from the hive's top node. With Create, ".qvbench\shell\Entry0"
  // adds up to three nodes; without it, the first missing name ends the walk with kFileNotFound
  // and Result is left untouched.
  Status Walk(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access, bool Create,
              std::unique_ptr<KeyHandle>& Result) {
    // A reference to the map's slot, so that the node made next is stored in the tree and not in a
    // local copy.
    auto& Hive = FTree.Hives[Root];
    if (!Hive) Hive = std::make_shared<Node>();
    std::shared_ptr<Node> Current = Hive;
    std::size_t Start = 0;
    while (Start < Path.size()) {
      std::size_t End = Path.find(u'\\', Start);
      if (End == std::u16string_view::npos) End = Path.size();
      // Skips empty names, so leading, doubled and trailing backslashes do no harm, and an empty
      // path yields the hive itself.
      if (End > Start) {
        WideString Part(Path.substr(Start, End - Start));
        auto It = Current->Children.find(Part);
        if (It == Current->Children.end()) {
          if (!Create) return kFileNotFound;
          It = Current->Children.emplace(std::move(Part), std::make_shared<Node>()).first;
        }
        Current = It->second;
      }
      // Steps over the backslash. After the last name this passes the end and stops the loop:
      // ".qvbench" has End 8 and Start 9.
      Start = End + 1;
    }
    Result = std::make_unique<MemoryKey>(std::move(Current), Access);
    return kSuccess;
  }

  MemoryTree& FTree;
};

using BackendFactory = std::function<std::unique_ptr<Backend>()>;

const WideString kExtKey = u".qvbench";
const WideString kShell = kExtKey + u"\\shell";

WideString EntryName(int I) { return u"Entry" + Utf8ToWide(std::to_string(I)); }

// SaveToRegistry's accessor calls, in one operation as the component makes them.
void Save(const BackendFactory& Make, int N) {
  // Declared before Reg, so it is destroyed after it and spans every call made here.
  const TRegistryOperation Operation;
  TRegistry Reg(Make());
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_WRITE);
  Reg.OpenKey(kExtKey, true);
  Reg.WriteString(u"", u"QuorvaneBench.File");
  Reg.CloseKey();
  for (int I = 0; I < N; ++I) {
    const WideString Entry = kShell + u"\\" + EntryName(I);
    Reg.OpenKey(Entry, true);
    Reg.WriteString(u"", u"Open with tool " + EntryName(I));
    // Written even though empty, so that Load finds the value and makes its read of "icon" for
    // each entry.
    Reg.WriteString(u"icon", u"");
    Reg.CloseKey();
    Reg.OpenKey(Entry + u"\\command", true);
    Reg.WriteString(u"", u"C:\\Tools\\tool.exe \"%1\"");
    Reg.CloseKey();
  }
}

// LoadFromRegistry's accessor calls, in one operation as the component makes them; returns the
// number of entries found.
int Load(const BackendFactory& Make) {
  const TRegistryOperation Operation;
  TRegistry Reg(Make());
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);
  // Overwritten by every read; only the cost of reading counts here.
  WideString Sink;
  if (Reg.KeyExists(kExtKey)) {
    Reg.OpenKeyReadOnly(kExtKey);
    if (Reg.ValueExists(u"")) Sink = Reg.ReadString(u"");
    Reg.CloseKey();
  }
  if (!Reg.KeyExists(kShell)) return 0;
  Reg.OpenKeyReadOnly(kShell);
  TStringList Names;
  // The names are collected before the loop, since the loop moves Reg on to other keys.
  if (Reg.HasSubKeys()) Reg.GetKeyNames(Names);
  int Found = 0;
  for (const auto& Name : Names) {
    const WideString Entry = kShell + u"\\" + Name;
    // An entry without a command key is passed over and not counted.
    if (!Reg.KeyExists(Entry + u"\\command")) continue;
    Reg.OpenKeyReadOnly(Entry);
    if (Reg.ValueExists(u"")) Sink = Reg.ReadString(u"");
    if (Reg.ValueExists(u"icon")) Sink = Reg.ReadString(u"icon");
    Reg.CloseKey();
    Reg.OpenKeyReadOnly(Entry + u"\\command");
    if (Reg.ValueExists(u"")) Sink = Reg.ReadString(u"");
    Reg.CloseKey();
    ++Found;
  }
  return Found;
}

using bench::Best;
using bench::Seconds;

struct Result {
  double Save = 0;  // seconds per entry
  double Load = 0;
};

// The best of Runs, each on a fresh registry from Fresh().
Result Measure(int N, int Runs, const std::function<BackendFactory()>& Fresh) {
  std::vector<double> Saves, Loads;
  for (int R = 0; R < Runs; ++R) {
    // Called outside the timed parts, so preparing the registry is not charged to the save or the
    // load. Both use this one factory, and the load must come second because it reads what the
    // save wrote.
    const BackendFactory Make = Fresh();
    Saves.push_back(Seconds([&] { Save(Make, N); }) / N);
    int Found = 0;
    Loads.push_back(Seconds([&] { Found = Load(Make); }) / N);
    // A load that found too few entries would look fast, so a wrong count ends the program instead
    // of giving a figure.
    if (Found != N) {
      std::fprintf(stderr, "load found %d of %d entries\n", Found, N);
      std::exit(1);
    }
  }
  return {Best(Saves), Best(Loads)};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path Dir = bench::Start(
      argc, argv,
      "Times the accessor calls of a save and a load of 100, 1000 and 10000 entries on the\n"
      "embedded store (on Windows the real registry) and on an in-memory tree, and prints\n"
      "their ratio.");
  // Runs on across all sizes so that no store file is reused: 21 runs for 100 entries take store0
  // to store20, and 1000 entries start at store21.
  int Serial = 0;
  // In seconds, overwritten by each preparation of a store; the figure printed at the end is the
  // last one.
  double OpenCost = 0;

  std::printf("registry accessor workload, microseconds per entry (best of runs)\n");
  std::printf("store in %s\n", Dir.string().c_str());
  std::printf("tree: a case-insensitive std::map per key, folding names as the store does\n\n");
  std::printf("%6s | %7s %7s %6s | %7s %7s %6s\n", "N", "save", "tree", "ratio", "load", "tree",
              "ratio");
  for (const int N : {100, 1000, 10000}) {
    const int Runs = N >= 10000 ? 7 : 21;
    const Result Tree = Measure(N, Runs, [] {
      auto Shared = std::make_shared<MemoryTree>();
      // The factory's copy of Shared keeps the tree alive for the whole run, which the backends
      // need as they only refer to it.
      return [Shared] { return std::unique_ptr<Backend>(new MemoryBackend(*Shared)); };
    });
#ifdef _WIN32
    static_cast<void>(Serial);
    // On Windows the "store" column is the real registry, emptied of the bench's key per run.
    const Result Store = Measure(N, Runs, [&] {
      OpenCost = Seconds([&] {
        TRegistry Reg(CreateDefaultBackend());
        Reg.SetRootKey(HKEY_CLASSES_ROOT);
        Reg.DeleteKey(kExtKey);
      });
      return [] { return CreateDefaultBackend(); };
    });
#else
    const Result Store = Measure(N, Runs, [&] {
      const fs::path Path = Dir / ("store" + std::to_string(Serial++) + ".db");
      // Making the file is paid once, not per entry.
      OpenCost = Seconds([&] { (void)TRegistry(CreateStoreBackend(Path)).KeyExists(u"x"); });
      // Path is captured by value because the factory outlives this call; each backend it makes
      // opens the same file.
      return [Path] { return CreateStoreBackend(Path); };
    });
#endif
    // Seconds become microseconds here. The ratios are store over tree, so 3.00 means the store
    // took three times as long.
    std::printf("%6d | %7.2f %7.2f %6.2f | %7.2f %7.2f %6.2f\n", N, Store.Save * 1e6,
                Tree.Save * 1e6, Store.Save / Tree.Save, Store.Load * 1e6, Tree.Load * 1e6,
                Store.Load / Tree.Load);
  }
#ifdef _WIN32
  std::printf("\ndeleting the bench's key of the last run once: %.0f microseconds\n",
              OpenCost * 1e6);
#else
  std::printf("\ncreating and opening a new store file once: %.0f microseconds\n", OpenCost * 1e6);
#endif
  return 0;
}
