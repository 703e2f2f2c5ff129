#pragma once
// Telling the shell that file associations changed, so that Explorer reads the verbs again.

#include <functional>
#include <optional>

#include "platform/text/Text.h"

// On Windows SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); elsewhere
// nothing reaches a shell, since none reads the embedded store. Never throws.
void NotifyAssociationsChanged() noexcept;

// For tests: called by every NotifyAssociationsChanged before the shell is told (an exception
// it throws is dropped). Returns the observer it replaces; an empty one observes nothing.
using TShellNotifyObserver = std::function<void()>;
TShellNotifyObserver SetShellNotifyObserver(TShellNotifyObserver AObserver);

// The text an indirect string ("@file.dll,-id" and the other forms MUIVerb may hold) names, as
// Explorer shows it: on Windows through SHLoadIndirectString; elsewhere, where no resource
// file can be read, it never resolves. Nothing when it does not.
[[nodiscard]] std::optional<WideString> LoadIndirectString(const WideString& ASource);
