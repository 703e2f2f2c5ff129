#pragma once
// Gives each test a registry of its own and never touches the user's: off Windows a fresh
// store file (through QUORVANE_REGISTRY), on Windows key names unique to the process, deleted
// when the test ends.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/Text.h"

class TestRegistry {
 public:
  TestRegistry();
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;
  ~TestRegistry();

  // A name of letters and digits, unique to this process and test ("qv" + pid + counter,
  // after Stem). Its keys ("." + name, name itself, Applications\name and
  // SystemFileAssociations\.name) under
  // HKEY_CLASSES_ROOT and under Software\Classes of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
  // and the user's choice of a program for "." + name, are deleted when the test ends.
  [[nodiscard]] WideString UniqueName(const WideString& Stem = u"qv");

  // The store file off Windows; empty on Windows.
  [[nodiscard]] const std::filesystem::path& StorePath() const noexcept { return FStorePath; }

 private:
  std::filesystem::path FDir;
  std::filesystem::path FStorePath;
  std::string FOldSetting;
  bool FHadOldSetting = false;
  std::vector<WideString> FNames;
};
