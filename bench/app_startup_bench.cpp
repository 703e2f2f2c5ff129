// Start-up of the example application: time from process start to its window shown with
// Refresh done, and peak memory, over a store of 10 and 1,000 entries, beside the floor of any
// Qt Widgets program (one empty window of the same size). Offscreen. Goal: at most 1.5 times
// the floor in time and in peak memory with 1,000 entries.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"

extern char** environ;

namespace {

struct Start {
  double Seconds;
  long PeakKiB;
};

// Runs the child once and waits for its report.
Start RunChild(const char* Mode, const std::string& Store) {
  int Pipe[2];
  if (pipe(Pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);

  std::vector<std::string> Env;
  for (char** E = environ; *E != nullptr; ++E) {
    const std::string Var = *E;
    if (Var.rfind("QUORVANE_REGISTRY=", 0) != 0 && Var.rfind("QT_QPA_PLATFORM=", 0) != 0) {
      Env.push_back(Var);
    }
  }
  Env.push_back("QUORVANE_REGISTRY=" + Store);
  Env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> EnvP;
  for (std::string& Var : Env) EnvP.push_back(Var.data());
  EnvP.push_back(nullptr);
  std::string Path = APP_STARTUP_CHILD;
  std::string Arg = Mode;
  char* Argv[] = {Path.data(), Arg.data(), nullptr};

  const auto Begin = std::chrono::steady_clock::now();
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Path.c_str(), &Actions, nullptr, Argv, EnvP.data());
  posix_spawn_file_actions_destroy(&Actions);
  close(Pipe[1]);
  if (Spawned != 0) {
    close(Pipe[0]);
    throw std::runtime_error("cannot start " + Path);
  }
  std::string Line;
  char C = 0;
  while (read(Pipe[0], &C, 1) == 1 && C != '\n') Line += C;
  const auto End = std::chrono::steady_clock::now();
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  if (Line.rfind("shown ", 0) != 0 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    throw std::runtime_error("the child did not show its window: '" + Line + "'");
  }
  return {std::chrono::duration<double>(End - Begin).count(), std::stol(Line.substr(6))};
}

// The stores live in one temporary folder for the run.
struct StoreFolder {
  std::filesystem::path Path =
      std::filesystem::temp_directory_path() / ("quorvane-app-bench-" + std::to_string(getpid()));
  StoreFolder() { std::filesystem::create_directories(Path); }
  ~StoreFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
};

// A store of Count entries for .pas, made once per count.
std::string Store(int Count) {
  static const StoreFolder Folder;
  const std::filesystem::path& Dir = Folder.Path;
  const std::filesystem::path File = Dir / ("store-" + std::to_string(Count) + ".db");
  if (std::filesystem::exists(File)) return File.string();
  const std::filesystem::path Icon = Dir / "pas.ico";
  std::ofstream(Icon) << "icon";

  setenv("QUORVANE_REGISTRY", File.c_str(), 1);
  // The bench's store must not reach the user's desktop menus.
  setenv("QUORVANE_DESKTOP", "off", 1);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(u"pas"));
  for (int I = 0; I < Count; ++I) {
    const std::string N = std::to_string(I);
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(u"Verb" + WideString(N.begin(), N.end()));
    Item->SetCaption(ShortString(u"Open with the IDE " + WideString(N.begin(), N.end())));
    Item->SetCommand(AnsiString(u"\"C:\\Tools\\ide.exe\" \"%1\""));
    Item->SetIcon(Icon.u16string());
  }
  Menu.SaveToRegistry();
  unsetenv("QUORVANE_REGISTRY");
  return File.string();
}

double GFloorSeconds = 0;
double GFloorKiB = 0;

void Measure(benchmark::State& State, const char* Mode, const std::string& StorePath,
             double& MeanSeconds, double& MeanKiB) {
  double Seconds = 0;
  double KiB = 0;
  for (auto _ : State) {
    const Start S = RunChild(Mode, StorePath);
    State.SetIterationTime(S.Seconds);
    Seconds += S.Seconds;
    KiB += static_cast<double>(S.PeakKiB);
  }
  const auto Runs = static_cast<double>(State.iterations());
  MeanSeconds = Seconds / Runs;
  MeanKiB = KiB / Runs;
  State.counters["peak_KiB"] = MeanKiB;
}

void BM_Floor(benchmark::State& State) {
  Measure(State, "floor", Store(0), GFloorSeconds, GFloorKiB);
}

// Not a goal: what a window with one line of text costs above the floor (the font system).
void BM_FloorWithText(benchmark::State& State) {
  double Seconds = 0;
  double KiB = 0;
  Measure(State, "text", Store(0), Seconds, KiB);
  if (GFloorSeconds > 0) {
    State.counters["time_x_floor"] = Seconds / GFloorSeconds;
    State.counters["peak_x_floor"] = KiB / GFloorKiB;
  }
}

void BM_App(benchmark::State& State) {
  double Seconds = 0;
  double KiB = 0;
  Measure(State, "app", Store(static_cast<int>(State.range(0))), Seconds, KiB);
  if (GFloorSeconds > 0) {
    State.counters["time_x_floor"] = Seconds / GFloorSeconds;
    State.counters["peak_x_floor"] = KiB / GFloorKiB;
  }
}

// The floor first: the application's ratios are taken against it.
BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FloorWithText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_App)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
