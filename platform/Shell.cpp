#include "platform/Shell.h"

#include <utility>

#ifdef _WIN32
#include <shlobj.h>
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
