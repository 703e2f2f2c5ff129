// Start-up of the example application: time from process start to its window shown with
// Refresh done, and peak memory, over a store of 10 and 1,000 entries. Beside it plain Qt
// Widgets programs that link Qt alone (list_window.cpp): the floor of any Qt Widgets program (one
// empty window of the same size), that window with one button, and the reference, a window
// drawing the same list (the same controls, the same rows of text, made in memory). Offscreen.
// Goals: at most 1.5 times the reference in time at 10 and at 1,000 entries (the medians of
// starts taken in turns, so that other load on the machine falls on both alike), and at most 1.5
// times the floor in peak memory with 1,000 entries.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs the program once with its arguments and waits for its report.
Start RunChild(std::string Path, std::vector<std::string> Args, const std::string& Store) {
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
  std::vector<char*> Argv{Path.data()};
  for (std::string& Arg : Args) Argv.push_back(Arg.data());
  Argv.push_back(nullptr);

  const auto Begin = std::chrono::steady_clock::now();
  pid_t Child = 0;
  const int Spawned = posix_spawn(&Child, Path.c_str(), &Actions, nullptr, Argv.data(), EnvP.data());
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

const StoreFolder& Folder() {
  static const StoreFolder Folder;
  return Folder;
}

// The icon file every entry names.
std::filesystem::path IconFile() { return Folder().Path / "pas.ico"; }

// A store of Count entries for .pas, made once per count.
std::string Store(int Count) {
  const std::filesystem::path File = Folder().Path / ("store-" + std::to_string(Count) + ".db");
  if (std::filesystem::exists(File)) return File.string();
  const std::filesystem::path Icon = IconFile();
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

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t Mid = Values.size() / 2;
  return Values.size() % 2 != 0 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

struct Runs {
  std::vector<double> Seconds;
  std::vector<double> KiB;
  void Add(const Start& S) {
    Seconds.push_back(S.Seconds);
    KiB.push_back(static_cast<double>(S.PeakKiB));
  }
  [[nodiscard]] double MedianSeconds() const { return Median(Seconds); }
  [[nodiscard]] double MedianKiB() const { return Median(KiB); }
};

Runs GFloor;

std::vector<std::string> ListArgs(int Count) {
  return {"list", std::to_string(Count), IconFile().string()};
}

void Report(benchmark::State& State, const Runs& Own) {
  State.counters["median_ms"] = Own.MedianSeconds() * 1e3;
  State.counters["peak_KiB"] = Own.MedianKiB();
  if (!GFloor.Seconds.empty()) {
    State.counters["time_x_floor"] = Own.MedianSeconds() / GFloor.MedianSeconds();
    State.counters["peak_x_floor"] = Own.MedianKiB() / GFloor.MedianKiB();
  }
}

void BM_Floor(benchmark::State& State) {
  const std::string Empty = Store(0);
  GFloor = {};
  for (auto _ : State) {
    const Start S = RunChild(LIST_WINDOW, {"floor"}, Empty);
    State.SetIterationTime(S.Seconds);
    GFloor.Add(S);
  }
  Report(State, GFloor);
}

// Not a goal: what a window with one line of text costs above the floor (the font system).
void BM_FloorWithText(benchmark::State& State) {
  const std::string Empty = Store(0);
  Runs Own;
  for (auto _ : State) {
    const Start S = RunChild(LIST_WINDOW, {"text"}, Empty);
    State.SetIterationTime(S.Seconds);
    Own.Add(S);
  }
  Report(State, Own);
}

// The reference alone: a window drawing the same list, the rows made in memory.
void BM_ListWindow(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const std::string Path = Store(Count);
  Runs Own;
  for (auto _ : State) {
    const Start S = RunChild(LIST_WINDOW, ListArgs(Count), Path);
    State.SetIterationTime(S.Seconds);
    Own.Add(S);
  }
  Report(State, Own);
}

// The application, each start right after one of the reference: time_x_list is the goal.
void BM_App(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const std::string Path = Store(Count);
  Runs Own;
  Runs Reference;
  for (auto _ : State) {
    Reference.Add(RunChild(LIST_WINDOW, ListArgs(Count), Path));
    const Start S = RunChild(APP_STARTUP_CHILD, {}, Path);
    State.SetIterationTime(S.Seconds);
    Own.Add(S);
  }
  Report(State, Own);
  State.counters["list_ms"] = Reference.MedianSeconds() * 1e3;
  State.counters["time_x_list"] = Own.MedianSeconds() / Reference.MedianSeconds();
}

// The floor first: the ratios are taken against it.
BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FloorWithText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListWindow)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_App)
    ->Arg(10)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
