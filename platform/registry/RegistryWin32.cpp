// The registry backend on Windows: the real registry through advapi32.
#include <windows.h>

#include <string>

#include "platform/registry/RegistryBackend.h"

namespace quorvane::registry {
namespace {

// The API wants NUL-terminated names; views are not.
std::wstring ToWin(std::u16string_view Text) { return std::wstring(Text.begin(), Text.end()); }

WideString FromWin(const wchar_t* Text, DWORD Length) {
  return WideString(reinterpret_cast<const char16_t*>(Text), Length);
}

// Only the hives the accessor knows; anything else is no key at all.
HKEY RootHandle(std::uint32_t Root) {
  switch (Root) {
    case 0x80000000u:
      return HKEY_CLASSES_ROOT;
    case 0x80000001u:
      return HKEY_CURRENT_USER;
    case 0x80000002u:
      return HKEY_LOCAL_MACHINE;
    case 0x80000003u:
      return HKEY_USERS;
    default:
      return nullptr;
  }
}

class Win32Key final : public KeyHandle {
 public:
  explicit Win32Key(HKEY AHandle) noexcept : FHandle(AHandle) {}
  ~Win32Key() override { RegCloseKey(FHandle); }
  [[nodiscard]] HKEY Get() const noexcept { return FHandle; }

 private:
  HKEY FHandle;
};

HKEY Handle(KeyHandle& Key) { return static_cast<Win32Key&>(Key).Get(); }

Status Code(LONG Error) { return static_cast<Status>(Error); }

using EnumFunction = LONG (*)(HKEY, DWORD, wchar_t*, DWORD*);

LONG EnumKeyAt(HKEY Key, DWORD Index, wchar_t* Name, DWORD* Length) {
  return RegEnumKeyExW(Key, Index, Name, Length, nullptr, nullptr, nullptr, nullptr);
}

LONG EnumValueAt(HKEY Key, DWORD Index, wchar_t* Name, DWORD* Length) {
  return RegEnumValueW(Key, Index, Name, Length, nullptr, nullptr, nullptr, nullptr);
}

// Walks the indices until the registry has no more, which needs only the right the listing
// itself needs (asking for the longest name first would need KEY_QUERY_VALUE as well). A name
// longer than the buffer is fetched again with a larger one.
Status EnumNames(HKEY Key, EnumFunction Enum, std::vector<WideString>& Names) {
  // A key name has at most 255 characters; value names may be longer.
  std::wstring Buffer(256, L'\0');
  for (DWORD Index = 0;; ++Index) {
    DWORD Length = static_cast<DWORD>(Buffer.size());
    LONG Result = Enum(Key, Index, Buffer.data(), &Length);
    while (Result == ERROR_MORE_DATA && Buffer.size() < 32768) {
      Buffer.resize(Buffer.size() * 2);
      Length = static_cast<DWORD>(Buffer.size());
      Result = Enum(Key, Index, Buffer.data(), &Length);
    }
    if (Result == ERROR_NO_MORE_ITEMS) return kSuccess;
    if (Result != ERROR_SUCCESS) return static_cast<Status>(Result);
    Names.push_back(FromWin(Buffer.data(), Length));
  }
}

// Room for a value read in one call: captions, commands and icon paths are shorter.
constexpr std::size_t kFirstQuerySize = 512;

// The rights RegDeleteTreeW needs on every key of a tree.
constexpr REGSAM kDeleteRights = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE;

// Whether every key of the tree opens with the rights its deletion needs, so that a tree that
// cannot go as a whole is left as it is instead of being emptied in part.
LONG CheckDeletable(HKEY Parent, const std::wstring& SubKey) {
  HKEY Key = nullptr;
  const LONG Error = RegOpenKeyExW(Parent, SubKey.c_str(), 0, kDeleteRights, &Key);
  if (Error != ERROR_SUCCESS) return Error;
  const Win32Key Opened(Key);
  std::vector<WideString> Names;
  if (const Status Listed = EnumNames(Key, EnumKeyAt, Names); Listed != kSuccess) return Listed;
  for (const WideString& Name : Names) {
    const LONG Child = CheckDeletable(Key, ToWin(Name));
    if (Child != ERROR_SUCCESS) return Child;
  }
  return ERROR_SUCCESS;
}

class Win32Backend final : public Backend {
 public:
  Status OpenKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                 std::unique_ptr<KeyHandle>& Result) override {
    const HKEY Parent = RootHandle(Root);
    if (Parent == nullptr) return kInvalidHandle;
    HKEY Key = nullptr;
    const LONG Error = RegOpenKeyExW(Parent, ToWin(Path).c_str(), 0, Access, &Key);
    if (Error == ERROR_SUCCESS) Result = std::make_unique<Win32Key>(Key);
    return Code(Error);
  }

  Status CreateKey(std::uint32_t Root, std::u16string_view Path, std::uint32_t Access,
                   std::unique_ptr<KeyHandle>& Result) override {
    const HKEY Parent = RootHandle(Root);
    if (Parent == nullptr) return kInvalidHandle;
    HKEY Key = nullptr;
    const LONG Error = RegCreateKeyExW(Parent, ToWin(Path).c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, Access, nullptr, &Key, nullptr);
    if (Error == ERROR_SUCCESS) Result = std::make_unique<Win32Key>(Key);
    return Code(Error);
  }

  Status QueryInfoKey(KeyHandle& Key, std::uint32_t& SubKeys, std::uint32_t& Values) override {
    DWORD Keys = 0, Count = 0;
    const LONG Error = RegQueryInfoKeyW(Handle(Key), nullptr, nullptr, nullptr, &Keys, nullptr,
                                        nullptr, &Count, nullptr, nullptr, nullptr, nullptr);
    if (Error == ERROR_SUCCESS) {
      SubKeys = Keys;
      Values = Count;
    }
    return Code(Error);
  }

  Status EnumKeys(KeyHandle& Key, std::vector<WideString>& Names) override {
    return EnumNames(Handle(Key), EnumKeyAt, Names);
  }

  Status EnumValues(KeyHandle& Key, std::vector<WideString>& Names) override {
    return EnumNames(Handle(Key), EnumValueAt, Names);
  }

  Status QueryValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t& Type,
                    std::vector<std::uint8_t>& Data) override {
    const std::wstring ValueName = ToWin(Name);
    // Each call is a round trip to the registry (a server under Wine): one call with room for
    // the usual short value, a second only for a longer one.
    std::vector<std::uint8_t> Buffer(kFirstQuerySize);
    DWORD ValueType = 0;
    DWORD Got = static_cast<DWORD>(Buffer.size());
    LONG Error =
        RegQueryValueExW(Handle(Key), ValueName.c_str(), nullptr, &ValueType, Buffer.data(), &Got);
    // The value may grow between two calls; then ask again.
    while (Error == ERROR_MORE_DATA) {
      Buffer.resize(Got > Buffer.size() ? Got : Buffer.size() + 256);
      Got = static_cast<DWORD>(Buffer.size());
      Error = RegQueryValueExW(Handle(Key), ValueName.c_str(), nullptr, &ValueType, Buffer.data(),
                               &Got);
    }
    if (Error != ERROR_SUCCESS) return Code(Error);
    // Only what is stored: a terminator the system adds in the spare room is not data.
    Buffer.resize(Got);
    Type = ValueType;
    Data = std::move(Buffer);
    return kSuccess;
  }

  Status SetValue(KeyHandle& Key, std::u16string_view Name, std::uint32_t Type,
                  const std::uint8_t* Data, std::size_t Size) override {
    if (Size > MAXDWORD) return kInvalidParameter;
    return Code(
        RegSetValueExW(Handle(Key), ToWin(Name).c_str(), 0, Type, Data, static_cast<DWORD>(Size)));
  }

  Status DeleteValue(KeyHandle& Key, std::u16string_view Name) override {
    return Code(RegDeleteValueW(Handle(Key), ToWin(Name).c_str()));
  }

  Status DeleteKeyTree(std::uint32_t Root, std::u16string_view Path) override {
    const HKEY Parent = RootHandle(Root);
    if (Parent == nullptr) return kInvalidHandle;
    const std::wstring SubKey = ToWin(Path);
    if (const LONG Refused = CheckDeletable(Parent, SubKey); Refused != ERROR_SUCCESS) {
      return Code(Refused);
    }
    HKEY Key = nullptr;
    const LONG Error = RegOpenKeyExW(Parent, SubKey.c_str(), 0, kDeleteRights, &Key);
    if (Error != ERROR_SUCCESS) return Code(Error);
    {
      // Empty the key first: RegDeleteKeyW refuses a key that still has subkeys.
      const Win32Key Opened(Key);
      const LONG Emptied = RegDeleteTreeW(Opened.Get(), nullptr);
      if (Emptied != ERROR_SUCCESS) return Code(Emptied);
    }
    return Code(RegDeleteKeyW(Parent, SubKey.c_str()));
  }

  // Every call above has reached the registry when it returns; nothing is held back.
  void Release() override {}
};

}  // namespace

std::unique_ptr<Backend> CreateDefaultBackend() { return std::make_unique<Win32Backend>(); }

// Every write has reached the registry already: a group has nothing to commit or take back.
void EndGroup(std::uint64_t, bool) {}

bool GroupsRollBack() noexcept { return false; }

}  // namespace quorvane::registry
