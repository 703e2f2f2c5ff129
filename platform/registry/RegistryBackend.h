#pragma once
// The seam between TRegistry and the registry it works on: the real registry through advapi32
// on Windows, the embedded store elsewhere. The operations mirror the Win32 registry functions
// and answer with Win32 error codes, so that TRegistry behaves the same on both.
//
// Free of <windows.h> and of Registry.h's names, so that either side can include it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/text/Text.h"

namespace quorvane::registry {

// Win32 error codes.
using Status = std::int32_t;
inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kAccessDenied = 5;
inline constexpr Status kInvalidHandle = 6;
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kBadPathname = 161;
inline constexpr Status kMoreData = 234;
inline constexpr Status kNoMoreItems = 259;
inline constexpr Status kKeyDeleted = 1018;

// An open key. Destroying it closes the key; that never fails.
class KeyHandle {
 public:
  KeyHandle() = default;
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  virtual ~KeyHandle() = default;
};

// One accessor's view of the registry. Paths are below the root key, without a leading
// backslash. A store that cannot be used at all raises ERegistryException (RegistryError.h)
// naming the store and the cause.
class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // RegOpenKeyExW.
  virtual Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                         std::unique_ptr<KeyHandle>& Result) = 0;
  // RegCreateKeyExW: creates the key and every missing key above it.
  virtual Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                           std::unique_ptr<KeyHandle>& Result) = 0;
  // RegQueryInfoKeyW: the numbers of subkeys and values.
  virtual Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) = 0;
  // RegEnumKeyExW over all indices: the subkey names in enumeration order.
  virtual Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) = 0;
  // RegEnumValueW over all indices.
  virtual Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) = 0;
  // RegQueryValueExW: type and raw data of a value; the empty name is the default value.
  virtual Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                            std::vector<std::uint8_t>& Data) = 0;
  // RegSetValueExW.
  virtual Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                          const std::uint8_t* Data, std::size_t Size) = 0;
  // RegDeleteValueW.
  virtual Status DeleteValue(KeyHandle& Key, std::u16string_view Name) = 0;
  // Deletes a key with all its subkeys (RegDeleteTreeW, then RegDeleteKeyW).
  virtual Status DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) = 0;

  // The accessor is released: make its writes visible and durable, unless they belong to a group
  // that is still running. Raises ERegistryException when that fails, or when writes of it that
  // another's call committed, or a group it wrote into, failed meanwhile.
  virtual void Release() = 0;
};

// The backend this build works on.
[[nodiscard]] std::unique_ptr<Backend> CreateDefaultBackend();

// The groups of accessors running on this thread (Registry.h), each by a number no other group
// of the process has, 0 for none: the outermost write operation or transaction, and the read
// operation begun outside one. A backend made meanwhile belongs to the write group, else to the
// read group.
struct Groups {
  std::uint64_t Write = 0;
  std::uint64_t Read = 0;
  // The write group is a transaction, whose writes may be rolled back.
  bool Transaction = false;
};
[[nodiscard]] Groups CurrentGroups() noexcept;

// Defined by the backend of the build. The group has ended on this thread: its writes are
// committed, or rolled back when not Commit, and its snapshot ends. Raises ERegistryException
// when the commit fails; a rollback never raises.
void EndGroup(std::uint64_t Group, bool Commit);
// Whether a group's writes can be rolled back.
[[nodiscard]] bool GroupsRollBack() noexcept;

}  // namespace quorvane::registry
