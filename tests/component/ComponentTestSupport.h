#pragma once
// Helpers of the component's tests: files for icon checks, and direct reads and writes of the
// registry below HKEY_CLASSES_ROOT to plant a layout or inspect what a save left.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"

// Readable failure output for the platform's narrow texts.
inline void PrintTo(const ShortString& S, std::ostream* Os) { *Os << '"' << S.Bytes() << '"'; }
inline void PrintTo(const AnsiString& S, std::ostream* Os) { *Os << '"' << S.Bytes() << '"'; }

namespace quorvane::test {

// Text as the registry stores it: UTF-16LE, with its terminator unless told otherwise.
[[nodiscard]] std::string Utf16(const WideString& Text, bool Terminate = true);

// A folder with one existing file in it, removed when the test ends.
class TempFiles {
 public:
  TempFiles();
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles();

  [[nodiscard]] WideString Dir() const { return FDir.u16string(); }
  [[nodiscard]] WideString ExistingFile() const { return (FDir / "icon.ico").u16string(); }
  [[nodiscard]] WideString MissingFile() const { return (FDir / "missing.ico").u16string(); }

 private:
  std::filesystem::path FDir;
};

// The component with its non-public operations opened for tests.
class TTestContextMenu : public TContextMenu {
 public:
  using TContextMenu::CreateMenuItem;
  using TContextMenu::TContextMenu;
};

// Writes a REG_SZ value, creating the key.
void PutString(const WideString& Key, const WideString& Name, const WideString& Value);
// Writes raw data of any type, creating the key.
void PutRaw(const WideString& Key, const WideString& Name, std::uint32_t Type,
            const std::string& Bytes);
void PutKey(const WideString& Key);
// The text of a string value, or nullopt when the key or the value is missing.
[[nodiscard]] std::optional<WideString> GetString(const WideString& Key, const WideString& Name);
[[nodiscard]] TRegDataType GetType(const WideString& Key, const WideString& Name);
[[nodiscard]] bool HasKey(const WideString& Key);
// Subkey names in the registry's enumeration order; empty when the key is missing.
[[nodiscard]] TStringList SubKeys(const WideString& Key);

// Every value of Key and of the keys below it, one line each: key path, value name, type and
// data bytes in hex, in the registry's enumeration order (tests/support/RegistrySnapshot.h).
[[nodiscard]] std::vector<std::string> Snapshot(const WideString& Key);

// An entry as the registry holds it: caption, icon and command; nullopt leaves a value out.
struct PlantedEntry {
  WideString Name;
  std::optional<WideString> Caption;
  std::optional<WideString> Icon;
  std::optional<WideString> Command;
  bool CommandKey = true;
};
void Plant(const WideString& ExtKey, const PlantedEntry& Entry);

// The same below any root key, for the explicit paths of the classes' two parts.
void PutStringIn(TRootKey Root, const WideString& Key, const WideString& Name,
                 const WideString& Value);
void PlantIn(TRootKey Root, const WideString& ExtKey, const PlantedEntry& Entry);
[[nodiscard]] std::optional<WideString> GetStringIn(TRootKey Root, const WideString& Key,
                                                    const WideString& Name);
[[nodiscard]] std::vector<std::string> SnapshotIn(TRootKey Root, const WideString& Key);
// The same with a line for each key too ("[path]"), so that an empty key counts.
[[nodiscard]] std::vector<std::string> TreeIn(TRootKey Root, const WideString& Key);
// Deletes the key, for clean-ups where it may be gone already: the answer is not asked for.
void DeleteKeyIn(TRootKey Root, const WideString& Key);

// The file's bytes; empty when it cannot be read.
[[nodiscard]] std::string ReadFileBytes(const std::filesystem::path& Path);

[[nodiscard]] inline WideString W(const std::string& Ascii) {
  return WideString(Ascii.begin(), Ascii.end());
}

}  // namespace quorvane::test
