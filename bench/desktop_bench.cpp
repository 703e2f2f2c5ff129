// The desktop projection of one extension with 20 verbs (ProjectDesktop): the first one (no
// files yet), when the files are as the registry says already, after one verb changed, and
// after every verb changed (each of Nemo's files replaced, which the file system makes safe
// against a crash at a cost). Prints milliseconds (median of runs); the goal is under 5 ms.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "component/DesktopProjection.h"
#include "platform/registry/Registry.h"

namespace {

constexpr int kVerbs = 20;
constexpr int kRuns = 50;

void Put(const WideString& Key, const WideString& Name, const WideString& Value) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.OpenKey(Key, true);
  Reg.WriteString(Name, Value);
}

void SetVerb(int I, int Round) {
  const WideString N = Utf8ToWide(std::to_string(I));
  const WideString Key = u".txt\\shell\\verb" + N;
  Put(Key, u"", u"Verb number " + N + u" (" + Utf8ToWide(std::to_string(Round)) + u")");
  Put(Key + u"\\command", u"", u"cat \"%1\" /n " + N);
}

double Time(const std::function<void()>& Change) {
  std::vector<double> Runs;
  for (int R = 0; R < kRuns; ++R) {
    Change();
    Runs.push_back(bench::Seconds([] {
      const TDesktopReport Report = ProjectDesktop(u"txt");
      if (!Report.Failures.empty()) {
        std::fprintf(stderr, "desktop_bench: %s\n", WideToUtf8(Report.Failures.front()).c_str());
        std::exit(1);
      }
    }));
  }
  return bench::Median(Runs) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto Folder = bench::Start(
      argc, argv, "Times the desktop projection of one extension with 20 verbs (ProjectDesktop).");
  ::setenv("QUORVANE_REGISTRY", (Folder / "registry.db").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (Folder / "system").c_str(), 1);
  for (int I = 0; I < kVerbs; ++I) SetVerb(I, 0);
  static_cast<void>(ProjectDesktop(u"txt"));
  int Round = 0;
  const double First = Time([&Folder] {
    bench::fs::remove_all(Folder / "data");
    bench::fs::remove_all(Folder / "config");
  });
  const double Same = Time([] {});
  const double One = Time([&Round] { SetVerb(0, ++Round); });
  const double All = Time([&Round] {
    ++Round;
    for (int I = 0; I < kVerbs; ++I) SetVerb(I, Round);
  });
  std::printf("projecting .txt with %d verbs (ms, median of %d)\n", kVerbs, kRuns);
  std::printf("  first projection            %.3f\n", First);
  std::printf("  files as the registry says  %.3f\n", Same);
  std::printf("  one verb changed            %.3f\n", One);
  std::printf("  every verb changed          %.3f\n", All);
  return 0;
}
