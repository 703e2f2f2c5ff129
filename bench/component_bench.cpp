// The component's own save and load of N entries on the embedded store, beside the accessor
// calls that the same save and load make by hand: the difference is what the component adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/Registry.h"

namespace {

// Every run works on a store file of its own in the temporary folder, never the user's.
// (The store exists off Windows only; on Windows the benchmark is not built.)
class BenchStore {
 public:
  BenchStore() {
    std::random_device Random;
    FDir = std::filesystem::temp_directory_path() /
           ("quorvane-bench-" + std::to_string(Random()) + std::to_string(Random()));
    std::filesystem::create_directories(FDir);
    const std::string File = (FDir / "registry.db").string();
#ifdef _WIN32
    _putenv_s("QUORVANE_REGISTRY", File.c_str());
#else
    ::setenv("QUORVANE_REGISTRY", File.c_str(), 1);
#endif
  }
  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;
  ~BenchStore() {
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
  }
  // Starts over with an empty store.
  void Reset() const {
    std::error_code Ignored;
    for (const auto& Entry : std::filesystem::directory_iterator(FDir, Ignored)) {
      std::filesystem::remove(Entry.path(), Ignored);
    }
  }

 private:
  std::filesystem::path FDir;
};

const BenchStore& Store() {
  static const BenchStore Instance;
  return Instance;
}

constexpr char16_t kExt[] = u"qvbench";

WideString Number(std::int64_t I) {
  const std::string S = std::to_string(I);
  return WideString(S.begin(), S.end());
}

// The texts of entry I, in the forms the accessor takes.
struct EntryText {
  WideString Name, Caption, Command, Icon;
};

std::vector<EntryText> Entries(std::int64_t N) {
  std::vector<EntryText> Out;
  for (std::int64_t I = 0; I < N; ++I) {
    Out.push_back({u"verb" + Number(I), u"&Open with tool " + Number(I),
                   u"\"C:\\Program Files\\Tool\\tool.exe\" /open \"%1\" /n " + Number(I), u""});
  }
  return Out;
}

void FillComponent(TContextMenu& Menu, const std::vector<EntryText>& Texts) {
  Menu.SetExt(ShortString(kExt));
  Menu.SetAlias(ShortString(u"BenchFile"));
  for (const EntryText& T : Texts) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(T.Name);
    Item->SetCaption(ShortString(T.Caption));
    Item->SetCommand(AnsiString(T.Command));
    Item->SetIcon(T.Icon);
  }
}

// The accessor calls of one save, with every text ready in wide form.
void AccessorSave(const std::vector<EntryText>& Texts) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_WRITE);
  const WideString ExtKey = ExtStrToRegKey(kExt);
  Reg.OpenKey(ExtKey, true);
  Reg.WriteString(u"", u"BenchFile");
  Reg.CloseKey();
  const WideString Shell = ExtKey + ContextRegPathShell + u"\\";
  for (const EntryText& T : Texts) {
    Reg.OpenKey(Shell + T.Name, true);
    Reg.WriteString(u"", T.Caption);
    Reg.WriteString(u"icon", T.Icon);
    Reg.CloseKey();
    Reg.OpenKey(Shell + T.Name + ContextRegPathCommand, true);
    Reg.WriteString(u"", T.Command);
    Reg.CloseKey();
  }
}

// The accessor calls of one load; the texts read are kept, as the component keeps them.
std::size_t AccessorLoad() {
  TRegistry Reg;
  TStringList Names;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);
  const WideString ExtKey = ExtStrToRegKey(kExt);
  std::vector<EntryText> Loaded;
  if (Reg.KeyExists(ExtKey)) {
    Reg.OpenKeyReadOnly(ExtKey);
    if (Reg.ValueExists(u"")) benchmark::DoNotOptimize(Reg.ReadString(u""));
    Reg.CloseKey();
  }
  const WideString Shell = ExtKey + ContextRegPathShell;
  if (!Reg.KeyExists(Shell)) return 0;
  Reg.OpenKeyReadOnly(Shell);
  if (Reg.HasSubKeys()) {
    Reg.GetKeyNames(Names);
    for (const WideString& Name : Names) {
      const WideString Entry = Shell + u"\\" + Name;
      const WideString Command = Entry + ContextRegPathCommand;
      if (!Reg.KeyExists(Command)) continue;
      EntryText T{Name, {}, {}, {}};
      Reg.OpenKeyReadOnly(Entry);
      if (Reg.ValueExists(u"")) T.Caption = Reg.ReadString(u"");
      if (Reg.ValueExists(u"icon")) T.Icon = Reg.ReadString(u"icon");
      Reg.CloseKey();
      Reg.OpenKeyReadOnly(Command);
      if (Reg.ValueExists(u"")) T.Command = Reg.ReadString(u"");
      Reg.CloseKey();
      Loaded.push_back(std::move(T));
    }
  }
  return Loaded.size();
}

void PerEntry(benchmark::State& State, std::int64_t N) {
  State.SetItemsProcessed(State.iterations() * N);
  State.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(N), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Saves into an empty store each time: every key is created, as on a first Apply.
void BM_ComponentSave(benchmark::State& State) {
  const auto N = State.range(0);
  TContextMenu Menu(nullptr);
  FillComponent(Menu, Entries(N));
  for (auto _ : State) {
    State.PauseTiming();
    Store().Reset();
    State.ResumeTiming();
    Menu.SaveToRegistry();
  }
  PerEntry(State, N);
}

void BM_AccessorSave(benchmark::State& State) {
  const auto N = State.range(0);
  const auto Texts = Entries(N);
  for (auto _ : State) {
    State.PauseTiming();
    Store().Reset();
    State.ResumeTiming();
    AccessorSave(Texts);
  }
  PerEntry(State, N);
}

// Saves over the keys of the previous save, as on every later Apply.
void BM_ComponentResave(benchmark::State& State) {
  const auto N = State.range(0);
  Store().Reset();
  TContextMenu Menu(nullptr);
  FillComponent(Menu, Entries(N));
  Menu.SaveToRegistry();
  for (auto _ : State) Menu.SaveToRegistry();
  PerEntry(State, N);
}

void BM_AccessorResave(benchmark::State& State) {
  const auto N = State.range(0);
  Store().Reset();
  const auto Texts = Entries(N);
  AccessorSave(Texts);
  for (auto _ : State) AccessorSave(Texts);
  PerEntry(State, N);
}

void BM_ComponentLoad(benchmark::State& State) {
  const auto N = State.range(0);
  Store().Reset();
  AccessorSave(Entries(N));
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(kExt));
  for (auto _ : State) {
    Menu.LoadFromRegistry();
    if (Menu.Items().Count() != N) State.SkipWithError("not every entry loaded");
  }
  PerEntry(State, N);
}

void BM_AccessorLoad(benchmark::State& State) {
  const auto N = State.range(0);
  Store().Reset();
  AccessorSave(Entries(N));
  for (auto _ : State) {
    if (AccessorLoad() != static_cast<std::size_t>(N)) State.SkipWithError("not every entry read");
  }
  PerEntry(State, N);
}

#define QUORVANE_SIZES ->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_AccessorSave) QUORVANE_SIZES;
BENCHMARK(BM_ComponentSave) QUORVANE_SIZES;
BENCHMARK(BM_AccessorResave) QUORVANE_SIZES;
BENCHMARK(BM_ComponentResave) QUORVANE_SIZES;
BENCHMARK(BM_AccessorLoad) QUORVANE_SIZES;
BENCHMARK(BM_ComponentLoad) QUORVANE_SIZES;

}  // namespace

int main(int argc, char** argv) {
  Store();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
