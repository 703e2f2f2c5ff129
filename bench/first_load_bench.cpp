// The first load of a process, which opens the store, on stores of a growing size: the
// component's LoadFromRegistry of one extension of 10 entries, in a new process each time.
// Goal: the first load on the largest store within 2x of the one on the smallest.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"

namespace {

constexpr int kEntries = 10;
constexpr int kRuns = 31;
// Extensions saved in one operation while filling, and so in one transaction; only to fill
// faster.
constexpr int kBatch = 500;

ShortString Ext(int I) { return ShortString(u"qv" + Utf8ToWide(std::to_string(I))); }

// Saves Count extensions of kEntries entries each, as a host would.
void Fill(int Count) {
  for (int First = 0; First < Count; First += kBatch) {
    const TRegistryOperation Batch;
    for (int I = First; I < std::min(Count, First + kBatch); ++I) {
      TContextMenu Menu(nullptr);
      Menu.SetExt(Ext(I));
      Menu.SetAlias(ShortString(u"QvBenchFile" + Utf8ToWide(std::to_string(I))));
      for (int E = 0; E < kEntries; ++E) {
        const WideString Number = Utf8ToWide(std::to_string(E));
        TContextMenuItem* Item = Menu.Items().Add();
        Item->SetName(u"Entry" + Number);
        Item->SetCaption(ShortString(u"Open with tool " + Number));
        Item->SetCommand(AnsiString(u"C:\\Tools\\tool" + Number + u".exe \"%1\""));
      }
      Menu.SaveToRegistry();
    }
  }
}

// One first load in a new process; seconds, or a negative number when it failed.
double FirstLoad(int Which) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return -1;
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::close(Pipe[0]);
    double Time = -1;
    try {
      TContextMenu Menu(nullptr);
      Menu.SetExt(Ext(Which));
      Time = bench::Seconds([&] { Menu.LoadFromRegistry(); });
      if (Menu.Items().Count() != kEntries) Time = -2;
    } catch (...) {
      Time = -3;
    }
    const bool Sent = ::write(Pipe[1], &Time, sizeof Time) == ssize_t(sizeof Time);
    ::_exit(Sent ? 0 : 1);
  }
  ::close(Pipe[1]);
  double Time = -1;
  if (::read(Pipe[0], &Time, sizeof Time) != ssize_t(sizeof Time)) Time = -1;
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return Time;
}

}  // namespace

int main(int argc, char** argv) {
  const auto Dir = bench::Start(
      argc, argv,
      "Times the first load of a process (opening the store and loading one extension of 10\n"
      "entries) on stores of about 80 KB, 5 MB and 56 MB.");
  std::printf("first load of a process: open the store and load %d entries (median of %d)\n",
              kEntries, kRuns);
  std::printf("store in %s\n\n", Dir.string().c_str());
  std::printf("%10s %10s | %12s %6s\n", "extensions", "store KB", "first load us", "ratio");
  double Smallest = 0;
  int Serial = 0;
  for (const int Count : {10, 1000, 10000}) {
    const auto Path = Dir / ("store" + std::to_string(Serial++) + ".db");
    ::setenv("QUORVANE_REGISTRY", Path.c_str(), 1);
    // On a thread of its own, so that no connection of the fill is open when the children
    // start.
    std::thread([&] { Fill(Count); }).join();
    const auto Size = std::filesystem::file_size(Path);
    std::vector<double> Times;
    for (int R = 0; R < kRuns; ++R) {
      const double Time = FirstLoad(Count / 2);
      if (Time < 0) {
        std::fprintf(stderr, "the first load failed (%g)\n", Time);
        return 1;
      }
      Times.push_back(Time);
    }
    const double Median = bench::Median(Times);
    if (Smallest == 0) Smallest = Median;
    std::printf("%10d %10.0f | %12.0f %6.2f\n", Count, static_cast<double>(Size) / 1024,
                Median * 1e6, Median / Smallest);
    std::error_code Ignored;
    for (const char* Suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(Path.string() + Suffix, Ignored);
    }
  }
  return 0;
}
