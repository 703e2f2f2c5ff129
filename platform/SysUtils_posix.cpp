// File test and locale off Windows.
#include <sys/stat.h>

#include <locale>

#include "platform/SysUtils.h"

bool FileExists(const WideString& FileName) {
  // The system would end the name at a NUL and test another file.
  if (FileName.empty() || FileName.find(u'\0') != WideString::npos) return false;
  struct stat St {};
  // stat follows links, so a link counts by its target.
  return ::stat(WideToUtf8(FileName).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

TFormatSettings GetLocaleFormatSettings() {
  TFormatSettings Settings;
  try {
    const std::locale User("");
    const char Point = std::use_facet<std::numpunct<char>>(User).decimal_point();
    if (Point != '\0') Settings.DecimalSeparator = static_cast<WideChar>(static_cast<unsigned char>(Point));
  } catch (const std::exception&) {
    // An unknown locale in the environment: keep the point.
  }
  return Settings;
}

#include <unistd.h>

#include <vector>

#include "platform/Forms.h"

WideString ExeFileName() {
  std::vector<char> Buf(4096);
  const auto Len = ::readlink("/proc/self/exe", Buf.data(), Buf.size());
  if (Len <= 0) return {};
  return Utf8ToWide(std::string_view(Buf.data(), static_cast<std::size_t>(Len)));
}
