#include "platform/shell/Shell.h"

#include <utility>
#include <vector>

#ifdef _WIN32
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>
#endif

namespace {

TShellNotifyObserver& Observer() {
  static TShellNotifyObserver Current;
  return Current;
}

}  // namespace

void NotifyAssociationsChanged() noexcept {
  if (const auto& Observe = Observer()) {
    try {
      Observe();
    } catch (...) {
      // An observer only watches: the shell is told all the same.
    }
  }
#ifdef _WIN32
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
#endif
}

TShellNotifyObserver SetShellNotifyObserver(TShellNotifyObserver AObserver) {
  return std::exchange(Observer(), std::move(AObserver));
}

std::optional<WideString> LoadIndirectString(const WideString& ASource) {
#ifdef _WIN32
  // Resource strings are short; the documented buffer of a verb's caption is far below this.
  std::vector<wchar_t> Buffer(4096);
  const std::wstring Source(ASource.begin(), ASource.end());
  if (FAILED(SHLoadIndirectString(Source.c_str(), Buffer.data(), static_cast<UINT>(Buffer.size()),
                                  nullptr))) {
    return std::nullopt;
  }
  const std::wstring Text(Buffer.data());
  return WideString(Text.begin(), Text.end());
#else
  static_cast<void>(ASource);
  return std::nullopt;
#endif
}
