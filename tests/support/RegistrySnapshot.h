#pragma once
// The registry below a key as one list of lines, for tests that check that an operation left
// every byte as it was. Free of the platform's registry header, which <windows.h> does not mix
// with.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace quorvane::test {

// Every value of Key and of the keys below it, one line each: key path, value name, type and
// data bytes in hex, in the registry's enumeration order. ARoot is a root key's value
// (HKEY_CLASSES_ROOT by default). With AKeys every key gets a line "[path]" too, so that an
// empty key made or left behind shows.
[[nodiscard]] std::vector<std::string> RegistrySnapshot(const WideString& AKey,
                                                        std::uint32_t ARoot = 0x80000000u,
                                                        bool AKeys = false);

}  // namespace quorvane::test
