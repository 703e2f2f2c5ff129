// File test and locale off Windows.
#include <sys/stat.h>

#include <cstdlib>
#include <locale>

#include "platform/classes/SysUtils.h"

bool FileExists(const WideString& FileName) {
  // The system would end the name at a NUL and test another file.
  if (FileName.empty() || FileName.find(u'\0') != WideString::npos) return false;
  struct stat St {};
  // stat follows links, so a link counts by its target.
  return ::stat(WideToUtf8(FileName).c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

WideString ExpandEnvironmentText(const WideString& Text) {
  return ExpandEnvironmentText(Text, [](std::u16string_view) { return true; });
}

WideString ExpandEnvironmentText(const WideString& Text,
                                 const std::function<bool(std::u16string_view AName)>& AOnUnknown,
                                 bool (*AIsName)(std::u16string_view AName)) {
  WideString Out;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t Open = Text.find(u'%', At);
    const std::size_t Close = Open == WideString::npos ? Open : Text.find(u'%', Open + 1);
    if (Close == WideString::npos) break;
    const std::u16string_view Name = std::u16string_view(Text).substr(Open + 1, Close - Open - 1);
    const bool Looked = !Name.empty() && (!AIsName || AIsName(Name));
    const char* Value = Looked ? std::getenv(WideToUtf8(Name).c_str()) : nullptr;
    Out.append(Text, At, Open - At);
    if (Value) {
      Out += Utf8ToWide(Value);
      At = Close + 1;
      continue;
    }
    if (Looked && !AOnUnknown(Name)) return Out;
    // As Windows does: the first % stays, and the second may open the next name.
    Out += u'%';
    At = Open + 1;
    if (!Name.empty()) {
      Out.append(Name);
      At = Close;
    }
  }
  Out.append(Text, At, WideString::npos);
  return Out;
}

bool FileExistsOnSearchPath(const WideString& FileName) { return FileExists(FileName); }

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

#include "platform/classes/Forms.h"

WideString ExeFileName() {
  std::vector<char> Buf(4096);
  const auto Len = ::readlink("/proc/self/exe", Buf.data(), Buf.size());
  if (Len <= 0) return {};
  return Utf8ToWide(std::string_view(Buf.data(), static_cast<std::size_t>(Len)));
}
