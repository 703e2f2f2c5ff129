#pragma once
// The tool's names for the values of the component's enums: one table each, from which the
// parse of an option, its check, its help text, the text output and the JSON all take them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "component/uFileCtrls.h"

namespace shellverbs {

template <class TValue>
struct TNamed {
  const char* Name;
  TValue Value;
  // What a help text says of the value after its name, if anything.
  const char* Help = nullptr;
};

inline constexpr TNamed<TContextMenuScope> kScopeNames[] = {
    {"classes", TContextMenuScope::Classes, "the merged classes root"},
    {"user", TContextMenuScope::User},
    {"machine", TContextMenuScope::Machine},
};

inline constexpr TNamed<TContextMenuTarget> kTargetNames[] = {
    {"extension", TContextMenuTarget::Extension, "the extension key"},
    {"explorer", TContextMenuTarget::Explorer, "the key Explorer reads"},
    {"system", TContextMenuTarget::System, "SystemFileAssociations"},
};

inline constexpr TNamed<TContextMenuPosition> kPositionNames[] = {
    {"top", TContextMenuPosition::Top},
    {"bottom", TContextMenuPosition::Bottom},
    {"none", TContextMenuPosition::None},
};

inline constexpr TNamed<TContextMenuOrigin> kOriginNames[] = {
    {"none", TContextMenuOrigin::None},
    {"user", TContextMenuOrigin::User},
    {"machine", TContextMenuOrigin::Machine},
    {"both", TContextMenuOrigin::Both},
};

inline constexpr TNamed<TContextMenuVerbKind> kKindNames[] = {
    {"command", TContextMenuVerbKind::Command},
    {"submenu", TContextMenuVerbKind::Submenu},
    {"handler", TContextMenuVerbKind::Handler},
};

// Why Explorer reads a key, and the text output's words for it.
inline constexpr TNamed<TExplorerKeyReason> kReasonNames[] = {
    {"userChoice", TExplorerKeyReason::UserChoice,
     "the program the user chose for the extension (UserChoice), registered"},
    {"progId", TExplorerKeyReason::ProgId, "the ProgID the extension key names, registered"},
    {"extension", TExplorerKeyReason::Extension, "no registered ProgID: the extension key itself"},
};

// The shell's places the tool takes in place of EXT, written with a leading colon; the help
// text names each place's key (ShellObjectKey) before what it says of it.
inline constexpr TNamed<TContextMenuShellObject> kPlaceNames[] = {
    {":directory", TContextMenuShellObject::Directory, "a folder"},
    {":background", TContextMenuShellObject::DirectoryBackground,
     "a folder window's background"},
    {":drive", TContextMenuShellObject::Drive},
    {":folder", TContextMenuShellObject::Folder, "every folder, virtual ones too"},
    {":allobjects", TContextMenuShellObject::AllFilesystemObjects},
    {":desktop", TContextMenuShellObject::DesktopBackground},
};

// What the table says of the value; empty for a value the table lacks or says nothing of.
template <class TValue, std::size_t N>
[[nodiscard]] constexpr const char* HelpOf(const TNamed<TValue> (&ANames)[N], TValue AValue) {
  for (const TNamed<TValue>& Named : ANames) {
    if (Named.Value == AValue) return Named.Help ? Named.Help : "";
  }
  return "";
}

// The value's name; empty for a value the table lacks.
template <class TValue, std::size_t N>
[[nodiscard]] constexpr const char* NameOf(const TNamed<TValue> (&ANames)[N], TValue AValue) {
  for (const TNamed<TValue>& Named : ANames) {
    if (Named.Value == AValue) return Named.Name;
  }
  return "";
}

// The value of that name, exactly as written.
template <class TValue, std::size_t N>
[[nodiscard]] constexpr std::optional<TValue> ValueOf(const TNamed<TValue> (&ANames)[N],
                                                      std::string_view AName) {
  for (const TNamed<TValue>& Named : ANames) {
    if (AName == Named.Name) return Named.Value;
  }
  return std::nullopt;
}

template <class TValue, std::size_t N>
[[nodiscard]] std::vector<std::string> NamesOf(const TNamed<TValue> (&ANames)[N]) {
  std::vector<std::string> Out;
  for (const TNamed<TValue>& Named : ANames) Out.emplace_back(Named.Name);
  return Out;
}

// "a, b or c".
[[nodiscard]] std::string Alternatives(const std::vector<std::string>& Names);

// The names for a help text, each with what it says of its value: "a (what a is), b or c".
template <class TValue, std::size_t N>
[[nodiscard]] std::string HelpNames(const TNamed<TValue> (&ANames)[N]) {
  std::vector<std::string> Out;
  for (const TNamed<TValue>& Named : ANames) {
    Out.emplace_back(Named.Name);
    if (Named.Help) Out.back().append(" (").append(Named.Help).append(")");
  }
  return Alternatives(Out);
}

[[nodiscard]] inline const char* ScopeName(TContextMenuScope Scope) {
  return NameOf(kScopeNames, Scope);
}
[[nodiscard]] inline const char* TargetName(TContextMenuTarget Target) {
  return NameOf(kTargetNames, Target);
}
[[nodiscard]] inline const char* PositionName(TContextMenuPosition Position) {
  return NameOf(kPositionNames, Position);
}
[[nodiscard]] inline const char* OriginName(TContextMenuOrigin Origin) {
  return NameOf(kOriginNames, Origin);
}

}  // namespace shellverbs
