// Looking up programs in the folders of PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/Programs.h"

namespace {

bool IsExecutableFile(const std::string& Path) {
  struct stat St {};
  // Folders usually carry the execute bit too, so access alone would accept them; S_ISREG rules
  // them out.
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

WideString FindOnSearchPath(const WideString& AName) {
  if (AName.empty() || AName.find_first_of(u"/\\") != WideString::npos ||
      AName.find(u'\0') != WideString::npos) {
    return {};
  }
  const char* Path = std::getenv("PATH");
  if (!Path) return {};
  const std::string Name = WideToUtf8(AName);
  std::string_view Rest(Path);
  for (;;) {
    const std::size_t Colon = Rest.find(':');
    // With no colon left, substr takes the whole rest. "/bin::/opt" gives "/bin", "." and "/opt".
    std::string Folder(Rest.substr(0, Colon));
    if (Folder.empty()) Folder = ".";
    const std::string Candidate = Folder + "/" + Name;
    if (IsExecutableFile(Candidate)) return Utf8ToWide(Candidate);
    // Tested only after the candidate, so the last folder is searched too.
    if (Colon == std::string_view::npos) return {};
    Rest.remove_prefix(Colon + 1);
  }
}
