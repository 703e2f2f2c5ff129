#pragma once
// For tests: keys below HKEY_CLASSES_ROOT that refuse every access, through the registry's
// own security. Apart from the tests, since <windows.h> and Registry.h do not mix.

#include "platform/text/Text.h"

namespace quorvane::test {

// Gives the key an empty DACL (Refused) or none (everyone allowed); the owner may always
// change it. False when the key cannot be reached.
[[nodiscard]] bool SetKeyRefused(const WideString& Path, bool Refused);

// Gives the key a DACL that allows everyone only the rights of AAccess (such as
// KEY_QUERY_VALUE: read the values, but not list the subkeys). False when the key cannot be
// reached.
[[nodiscard]] bool SetKeyAllowed(const WideString& Path, unsigned long AAccess);

}  // namespace quorvane::test
