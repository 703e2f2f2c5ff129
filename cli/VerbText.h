#pragma once
// What the tool's commands share: a component on a command's place, and how registry things
// are named in its text and JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/Names.h"
#include "cli/Verbs.h"

namespace shellverbs {

// Appends the parts in order. Building text by appending, not by operator+ on temporaries,
// which the 32-bit cross compiler misreads as overlapping copies.
template <class... TParts>
void Append(std::string& Out, const TParts&... Parts) {
  (Out.append(Parts), ...);
}

inline WideString Wide(const std::string& Utf8) { return Utf8ToWide(Utf8); }
inline std::string Utf8(std::u16string_view Text) { return WideToUtf8(Text); }

// A key path with its root for text output.
[[nodiscard]] std::string PrintableKey(std::uint32_t Root, std::u16string_view Path);
// The same path in JSON: the text itself.
[[nodiscard]] std::string JsonKey(std::uint32_t Root, std::u16string_view Path);
// EXT names a place: it starts with a colon, which no extension does.
[[nodiscard]] inline bool IsPlaceArgument(std::string_view AExt) {
  return !AExt.empty() && AExt.front() == ':';
}
// The place EXT names; nothing for an extension or an unknown name.
[[nodiscard]] std::optional<TContextMenuShellObject> PlaceOf(std::string_view AExt);
// EXT as the tool's text names it: ".pas", "*", "Directory\Background".
[[nodiscard]] WideString ExtKeyText(const std::string& AExt);

// A component on the extension, scope and target of a command.
struct TMenu {
  TContextMenu Menu{nullptr};
  TMenu(const std::string& AExt, const TPlace& APlace);
};

// Loads every verb, so that a submenu or a COM verb is found as what it is, and keeps the one of
// that name, letter case aside, as the only entry left: the save writes every entry it holds,
// also the missing values of verbs the command was not about. Nothing when the name is not
// there (and no entry is left then).
TContextMenuItem* LoadOnlyVerb(TContextMenu& Menu, std::u16string_view Name);

// The verbs key of a place as a key below the classes root, to compare with Explorer's.
[[nodiscard]] WideString BelowClasses(const TContextMenuPlace& Place);

}  // namespace shellverbs
