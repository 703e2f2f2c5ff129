// The component's own SaveToRegistry and LoadFromRegistry of N entries on the embedded store,
// beside the same accessor calls made by hand: the ratio is what the component adds to the
// accessor workload it makes. Prints microseconds per entry (median of runs).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kExt[] = u"qvbench";
constexpr char16_t kAlias[] = u"QuorvaneBenchFile";

// Both sides reach the store as a host does: through QUORVANE_REGISTRY.
void UseStore(const fs::path& Path) {
  const std::string File = Path.string();
#ifdef _WIN32
  _putenv_s("QUORVANE_REGISTRY", File.c_str());
#else
  ::setenv("QUORVANE_REGISTRY", File.c_str(), 1);
  // The bench's saves are the registry's work; they must not touch the user's desktop menus.
  ::setenv("QUORVANE_DESKTOP", "off", 1);
#endif
}

// The texts of one entry, ready in the accessor's wide form.
struct EntryText {
  WideString Name, Caption, Command, Icon;
};

std::vector<EntryText> Entries(int N) {
  std::vector<EntryText> Out;
  for (int I = 0; I < N; ++I) {
    const WideString Number = Utf8ToWide(std::to_string(I));
    Out.push_back({u"Entry" + Number, u"Open with tool " + Number,
                   u"C:\\Tools\\tool.exe \"%1\" /n " + Number, u""});
  }
  return Out;
}

void Fill(TContextMenu& Menu, const std::vector<EntryText>& Texts) {
  Menu.SetExt(ShortString(kExt));
  Menu.SetAlias(ShortString(kAlias));
  for (const EntryText& T : Texts) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(T.Name);
    Item->SetCaption(ShortString(T.Caption));
    Item->SetCommand(AnsiString(T.Command));
    Item->SetIcon(T.Icon);
  }
}

// The accessor calls SaveToRegistry makes, in one operation as it makes them.
void AccessorSave(const std::vector<EntryText>& Texts) {
  const TRegistryOperation Operation;
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_WRITE);
  const WideString ExtKey = ExtStrToRegKey(kExt);
  Reg.OpenKey(ExtKey, true);
  Reg.WriteString(u"", kAlias);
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

// The accessor calls LoadFromRegistry makes, in one operation as it makes them; keeps what it
// reads, as the component does.
std::size_t AccessorLoad() {
  const TRegistryOperation Operation;
  TRegistry Reg;
  TStringList Names;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);
  const WideString ExtKey = ExtStrToRegKey(kExt);
  WideString Alias;
  if (Reg.KeyExists(ExtKey)) {
    Reg.OpenKeyReadOnly(ExtKey);
    if (Reg.ValueExists(u"")) Alias = Reg.ReadString(u"");
    Reg.CloseKey();
  }
  const WideString Shell = ExtKey + ContextRegPathShell;
  if (!Reg.KeyExists(Shell)) return 0;
  Reg.OpenKeyReadOnly(Shell);
  std::vector<EntryText> Loaded;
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
  Reg.CloseKey();
  return Loaded.size();
}

using bench::Median;
using bench::Seconds;

[[noreturn]] void Fail(const char* What, std::size_t Found, int N) {
  std::fprintf(stderr, "%s: %zu of %d entries\n", What, Found, N);
  std::exit(1);
}

struct Result {
  double Save = 0;  // seconds per entry
  double Load = 0;
};

struct Pair {
  Result Component, Accessor;
};

// A fresh store file, made beforehand so that making it is not counted per entry.
void FreshStore(const fs::path& Dir, int& Serial) {
  UseStore(Dir / ("store" + std::to_string(Serial++) + ".db"));
  static_cast<void>(TRegistry().KeyExists(u"x"));
#ifdef _WIN32
  // The real registry has no fresh file: start each run without the extension's key.
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.DeleteKey(ExtStrToRegKey(kExt));
#endif
}

// Median of Runs; each run saves into a fresh store and loads what it saved, the accessor and
// the component in turn, so that drift of the machine hits both alike.
Pair Measure(const fs::path& Dir, int& Serial, int N, int Runs) {
  const auto Texts = Entries(N);
  TContextMenu Writer(nullptr);
  Fill(Writer, Texts);
  TContextMenu Reader(nullptr);
  Reader.SetExt(ShortString(kExt));
  std::vector<double> AccSaves, AccLoads, CompSaves, CompLoads;
  for (int R = 0; R < Runs; ++R) {
    FreshStore(Dir, Serial);
    AccSaves.push_back(Seconds([&] { AccessorSave(Texts); }) / N);
    std::size_t Found = 0;
    AccLoads.push_back(Seconds([&] { Found = AccessorLoad(); }) / N);
    if (Found != static_cast<std::size_t>(N)) Fail("accessor load", Found, N);

    FreshStore(Dir, Serial);
    CompSaves.push_back(Seconds([&] { Writer.SaveToRegistry(); }) / N);
    CompLoads.push_back(Seconds([&] { Reader.LoadFromRegistry(); }) / N);
    Found = static_cast<std::size_t>(Reader.Items().Count());
    if (Found != static_cast<std::size_t>(N)) Fail("component load", Found, N);
  }
  return {{Median(CompSaves), Median(CompLoads)}, {Median(AccSaves), Median(AccLoads)}};
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path Dir = bench::Start(
      argc, argv,
      "Times the component's SaveToRegistry and LoadFromRegistry of 100, 1000 and 10000\n"
      "entries on the embedded store against the accessor calls they make.");
  int Serial = 0;

  std::printf("component on the embedded store, microseconds per entry (median of runs)\n");
  std::printf("ratio: component / the accessor calls it makes; goal at most 1.20\n");
  std::printf("store in %s\n\n", Dir.string().c_str());
  std::printf("%8s | %10s %10s %6s | %10s %10s %6s\n", "N", "save comp", "save acc", "ratio",
              "load comp", "load acc", "ratio");
  for (const int N : {100, 1000, 10000}) {
    const int Runs = N >= 10000 ? 5 : 11;
    const auto [Component, Accessor] = Measure(Dir, Serial, N, Runs);
    std::printf("%8d | %10.2f %10.2f %6.2f | %10.2f %10.2f %6.2f\n", N, Component.Save * 1e6,
                Accessor.Save * 1e6, Component.Save / Accessor.Save, Component.Load * 1e6,
                Accessor.Load * 1e6, Component.Load / Accessor.Load);
  }
  return 0;
}
