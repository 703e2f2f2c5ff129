#pragma once
// How the Windows dialogs translate a request into the system's terms; for their tests.

#include <cstdint>

#include "platform/dialogs/Dialogs.h"

namespace quorvane::dialogs {

// The OFN_ flags of the options, one for one, on the Explorer-style dialog.
[[nodiscard]] std::uint32_t OpenFileFlags(TOpenOptions Options);
// "Name|pattern|Name|pattern" as the common dialog wants it: NUL-separated, ending in two NULs.
[[nodiscard]] WideString OpenFileFilter(const WideString& Filter);

}  // namespace quorvane::dialogs
