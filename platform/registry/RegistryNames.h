#pragma once
// The registry's own names: the root keys with the values and the names Windows gives them,
// and the classes key of the user's and the machine's hives.
//
// Do not include this header together with <windows.h>, which defines the root keys' names as
// macros.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text/Text.h"

// A root key (hive), with the values Windows gives them.
using TRootKey = std::uint32_t;
inline constexpr TRootKey HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr TRootKey HKEY_CURRENT_USER = 0x80000001u;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr TRootKey HKEY_USERS = 0x80000003u;
inline constexpr TRootKey HKEY_CURRENT_CONFIG = 0x80000005u;

struct TRootKeyName {
  TRootKey Root;
  std::u16string_view Name;
};

// Each root key with its name, as paths and .reg files write it.
inline constexpr TRootKeyName kRootKeyNames[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},   {HKEY_USERS, u"HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG"},
};

// The root key's name; empty for a value that is no root key.
[[nodiscard]] constexpr std::u16string_view RootKeyName(TRootKey ARoot) noexcept {
  for (const TRootKeyName& Key : kRootKeyNames) {
    if (Key.Root == ARoot) return Key.Name;
  }
  return {};
}

// The root key of that name, in any case as the registry compares names.
[[nodiscard]] inline std::optional<TRootKey> RootKeyOfName(std::u16string_view AName) {
  for (const TRootKeyName& Key : kRootKeyNames) {
    if (WideSameName(AName, Key.Name)) return Key.Root;
  }
  return std::nullopt;
}

// The classes key below HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, with its trailing backslash
// for paths below it; HKEY_CLASSES_ROOT shows both.
inline constexpr char16_t kClassesPrefix[] = u"Software\\Classes\\";
// The same without the trailing backslash, and its two keys.
inline constexpr std::u16string_view kClassesPath =
    std::u16string_view(kClassesPrefix).substr(0, std::u16string_view(kClassesPrefix).size() - 1);
inline constexpr std::u16string_view kSoftwareKeyName = kClassesPath.substr(0, 8);
inline constexpr std::u16string_view kClassesKeyName = kClassesPath.substr(9);
static_assert(kClassesPath[kSoftwareKeyName.size()] == u'\\');

// Whether a path whose first two components are these lies in the classes, whose levels count
// from the classes key as the merged view shows them.
[[nodiscard]] inline bool IsClassesPath(std::u16string_view AFirst, std::u16string_view ASecond) {
  return WideSameName(AFirst, kSoftwareKeyName) && WideSameName(ASecond, kClassesKeyName);
}
