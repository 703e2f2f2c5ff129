#pragma once
// The registry below a key as one list of lines, for tests that check that an operation left
// every byte as it was: the one snapshot of every test folder, on the store and on the real
// registry alike. Free of the platform's registry header, which <windows.h> does not mix with.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Text.h"

namespace quorvane::test {

// Every value of Key and of the keys below it, one line each: "path | name | type N | hh hh",
// the type as stored and the data bytes in hex, in the registry's enumeration order. ARoot is
// a root key's value (HKEY_CLASSES_ROOT by default). With AKeys every key gets a line "[path]"
// too, so that an empty key made or left behind shows. Empty when Key is missing; a key below
// it that cannot be read shows as "path cannot be opened", a value as "path | name unreadable".
// HKEY_CLASSES_ROOT's value, which this header cannot take from the platform's.
inline constexpr std::uint32_t kSnapshotClassesRoot = 0x80000000u;
[[nodiscard]] std::vector<std::string> RegistrySnapshot(const WideString& AKey,
                                                        std::uint32_t ARoot = kSnapshotClassesRoot,
                                                        bool AKeys = false);

// Whether a snapshot's line is of the key AKey (a path as in the lines) or of a key below it.
[[nodiscard]] bool SnapshotLineIn(const std::string& ALine, const std::string& AKey);

}  // namespace quorvane::test
