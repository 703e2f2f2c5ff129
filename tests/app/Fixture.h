#pragma once
// What the fixtures of the form logic's and both windows' tests share besides the entries: files
// to pick as icons, and the one error a handler shows.

#include <filesystem>

#include "platform/text/Text.h"
#include "tests/support/FakeDialogs.h"

namespace quorvane::test {

// Writes a small file of that name into the folder; its path.
WideString MakeFile(const std::filesystem::path& AFolder, const char* AName);

// A folder made for one test, removed with what is in it when the test is over.
class FilesOfItsOwn {
 public:
  explicit FilesOfItsOwn(std::filesystem::path APath);
  FilesOfItsOwn(const FilesOfItsOwn&) = delete;
  FilesOfItsOwn& operator=(const FilesOfItsOwn&) = delete;
  ~FilesOfItsOwn();

  [[nodiscard]] WideString MakeFile(const char* AName) const;

 private:
  std::filesystem::path FPath;
};

// The dialogs showed exactly one error, with this text under the application's title.
void ExpectOneError(const FakeDialogs& ADialogs, const WideString& AText);

}  // namespace quorvane::test
