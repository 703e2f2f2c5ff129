/*
 * Makes and removes the files that tests pick as icons, and checks for a single error dialog.
 */
#include "tests/app/Fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>
#include <utility>

#include "platform/classes/Forms.h"

namespace quorvane::test {

WideString MakeFile(const std::filesystem::path& AFolder, const char* AName) {
  const std::filesystem::path Path = AFolder / AName;
  // The temporary stream closes at the end of this statement, so the content is written before the
  // path is returned.
  std::ofstream(Path) << "icon";
  return Path.u16string();
}

FilesOfItsOwn::FilesOfItsOwn(std::filesystem::path APath) : FPath(std::move(APath)) {
  std::filesystem::create_directories(FPath);
}

FilesOfItsOwn::~FilesOfItsOwn() {
  std::error_code Ignored;
  // The error_code overload reports failure without a filesystem exception, which would end the
  // process if it left a destructor.
  std::filesystem::remove_all(FPath, Ignored);
}

WideString FilesOfItsOwn::MakeFile(const char* AName) const {
  return quorvane::test::MakeFile(FPath, AName);
}

void ExpectOneError(const FakeDialogs& ADialogs, const WideString& AText) {
  ASSERT_EQ(ADialogs.Errors.size(), 1u);
  EXPECT_EQ(ADialogs.Errors[0].Caption, Application().Title());
  EXPECT_EQ(ADialogs.Errors[0].Text, AText);
}

}  // namespace quorvane::test
