// Looking up programs with the system's search order.
#include <windows.h>

#include <string>

#include "platform/files/Programs.h"
#include "platform/classes/SysUtils.h"

WideString FindOnSearchPath(const WideString& AName) {
  if (AName.empty() || AName.find_first_of(u"\\/:") != WideString::npos ||
      AName.find(u'\0') != WideString::npos) {
    return {};
  }
  const std::wstring Name(AName.begin(), AName.end());
  std::wstring Found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Size = static_cast<DWORD>(Found.size());
    const DWORD Length = SearchPathW(nullptr, Name.c_str(), nullptr, Size, Found.data(), nullptr);
    if (Length == 0) return {};
    if (Length < Size) {
      // The search also finds folders, which start nothing.
      const WideString Path(Found.begin(), Found.begin() + Length);
      return FileExists(Path) ? Path : WideString();
    }
    Found.resize(Length);
  }
}
