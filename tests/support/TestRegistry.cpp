/*
 * Isolates a test's registry for as long as one object lives. Off Windows the constructor points
 * an environment setting at a store path in a new temporary directory, and the destructor puts the
 * setting back and removes the directory. On Windows the real registry is used, so each generated
 * name is remembered and the destructor deletes the keys built from it.
 */
#include "tests/support/TestRegistry.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/registry/Registry.h"

#ifdef _WIN32
#include <process.h>
#define QUORVANE_GETPID _getpid
#else
#include <unistd.h>
#define QUORVANE_GETPID getpid
#endif

namespace {

#ifndef _WIN32
constexpr char kSetting[] = "QUORVANE_REGISTRY";

void SetSetting(const std::string& Value) {
#ifdef _WIN32
  _putenv_s(kSetting, Value.c_str());
#else
  ::setenv(kSetting, Value.c_str(), 1);
#endif
}

void ClearSetting() {
#ifdef _WIN32
  _putenv_s(kSetting, "");
#else
  ::unsetenv(kSetting);
#endif
}
#endif  // The store's setting exists off Windows only.

// Widens byte by byte, which is right only for ASCII; the callers pass decimal numbers.
WideString Ascii(const std::string& S) { return WideString(S.begin(), S.end()); }

}  // namespace

TestRegistry::TestRegistry() {
#ifndef _WIN32
  // Unset and set to empty text are told apart, so that the destructor can restore either.
  if (const char* Old = std::getenv(kSetting)) {
    FOldSetting = Old;
    FHadOldSetting = true;
  }
  std::random_device Random;
  FDir = std::filesystem::temp_directory_path() /
         ("quorvane-test-" + std::to_string(QUORVANE_GETPID()) + "-" + std::to_string(Random()));
  std::filesystem::create_directories(FDir);
  FStorePath = FDir / "registry.db";
  SetSetting(FStorePath.string());
#endif
}

TestRegistry::~TestRegistry() {
#ifdef _WIN32
  try {
    TRegistry Reg;
    // In the classes root and in each of its parts by their explicit paths.
    for (const TRootKey Root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      Reg.SetRootKey(Root);
      const WideString Classes = Root == HKEY_CLASSES_ROOT ? u"" : u"Software\\Classes\\";
      for (const auto& Name : FNames) {
        Reg.DeleteKey(Classes + u"." + Name);
        Reg.DeleteKey(Classes + Name);
        Reg.DeleteKey(Classes + u"Applications\\" + Name);
        Reg.DeleteKey(Classes + u"SystemFileAssociations\\." + Name);
      }
    }
    Reg.SetRootKey(HKEY_CURRENT_USER);
    for (const auto& Name : FNames) {
      Reg.DeleteKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\." +
                    Name);
    }
  } catch (...) {
    // Cleanup is best effort; the names are unique, so a leftover harms no other test.
  }
#else
  if (FHadOldSetting) {
    SetSetting(FOldSetting);
  } else {
    ClearSetting();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code Ignored;
  std::filesystem::remove_all(FDir, Ignored);
#endif
}

WideString TestRegistry::UniqueName(const WideString& Stem) {
  // Shared by all instances in the process, so a later test continues the count: in process 1234
  // the default stem gives "qv1234x0", then "qv1234x1".
  static std::atomic<int> Counter{0};
  WideString Name =
      Stem + Ascii(std::to_string(QUORVANE_GETPID())) + u"x" + Ascii(std::to_string(Counter++));
  FNames.push_back(Name);
  return Name;
}
