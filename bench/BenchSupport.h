#pragma once
// What every benchmark shares: its command line, the folder of the stores it makes (removed
// when it ends), and timing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

inline fs::path& StoreFolder() {
  static fs::path Folder;
  return Folder;
}

inline void RemoveStoreFolder() {
  std::error_code Ignored;
  if (!StoreFolder().empty()) fs::remove_all(StoreFolder(), Ignored);
}

inline void PrintUsage(std::FILE* Out, const char* Name, const char* About) {
  std::fprintf(Out,
               "usage: %s [--dir FOLDER] [--help]\n"
               "%s\n\n"
               "  --dir FOLDER  make the stores in a new folder inside FOLDER (default: the\n"
               "                system's temporary folder); it is removed when the run ends\n"
               "  --help        print this text\n",
               Name, About);
}

// Reads the command line: prints the usage and ends the program for --help, or for anything it
// does not know. Returns a new folder for the stores, removed when the program ends.
inline fs::path Start(int argc, char** argv, const char* About) {
  const char* Name = argc > 0 ? argv[0] : "bench";
  fs::path Parent = fs::temp_directory_path();
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--help") == 0) {
      PrintUsage(stdout, Name, About);
      std::exit(0);
    }
    if (std::strcmp(argv[I], "--dir") == 0 && I + 1 < argc) {
      Parent = argv[++I];
      continue;
    }
    std::fprintf(stderr, "%s: unknown argument '%s'\n", Name, argv[I]);
    PrintUsage(stderr, Name, About);
    std::exit(2);
  }
  std::error_code Error;
  if (!fs::is_directory(Parent, Error)) {
    std::fprintf(stderr, "%s: '%s' is not a folder\n", Name, Parent.string().c_str());
    std::exit(2);
  }
  StoreFolder() = Parent / ("quorvane-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(StoreFolder());
  // Also when a benchmark gives up through std::exit.
  std::atexit(RemoveStoreFolder);
  return StoreFolder();
}

inline double Seconds(const std::function<void()>& Work) {
  const auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The least of the runs: what the work costs when nothing else on the machine gets in its way.
inline double Best(const std::vector<double>& V) { return *std::min_element(V.begin(), V.end()); }

inline double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V[V.size() / 2];
}

}  // namespace bench
