#pragma once
// What the component records of its changes to the registry (TContextMenu::Changes), and the
// import's modes; free of Registry.h, so that a host may include it beside <windows.h>.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/registry/RegistryError.h"
#include "platform/text/Text.h"

// A value's type and raw bytes, as the registry holds them.
struct TRegValue {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

// One change the component made, or in a dry run would make.
struct TRegChange {
  enum class TKind : std::uint8_t { SetValue, DeleteValue, DeleteKey };
  TKind Kind = TKind::SetValue;
  // The full path with the hive's name: HKEY_CURRENT_USER\Software\Classes\.pas\shell\open.
  WideString Key;
  // Empty for the default value, and for a deleted key.
  WideString ValueName;
  // The value before and after the change; nothing where there is none (a new value, a delete,
  // a deleted key).
  std::optional<TRegValue> Old, New;
  friend bool operator==(const TRegChange&, const TRegChange&) = default;
};

// How an import treats what the registry holds of the file's keys.
enum class TRegImportMode : std::uint8_t {
  Merge,    // as the system's registry editor: the file's values are added or replaced
  Replace,  // the file's keys end up exactly as the file holds them
};

// A delete through HKEY_CLASSES_ROOT that removed the user's copy while the machine's copy
// (HKEY_LOCAL_MACHINE\Software\Classes) still shows through the merged view. The message names
// the value or key; the machine scope can remove it.
class EMachineCopyRemains : public ERegistryException {
 public:
  using ERegistryException::ERegistryException;
};
