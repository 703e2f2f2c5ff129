#pragma once
// How an AllVerbs load reads a verb key: its kind, what Explorer shows, its conditions and a
// submenu's verbs.

#include <optional>
#include <string_view>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"

// What a load read of an entry besides its caption, command and icon.
struct TContextMenu::TLoadedOptions {
  bool Extended = false;
  bool Disabled = false;
  TContextMenuPosition Position = TContextMenuPosition::None;
  TContextMenuOrigin Origin = TContextMenuOrigin::None;
  // The caption and the command exactly as stored.
  WideString WideCaption;
  WideString WideCommand;
};

// Whether an icon location's file exists, found as TContextMenuItem::SetIcon finds it; true for
// the empty location.
[[nodiscard]] bool IconFileFound(const WideString& AIcon);

// What a load keeps of a verb key besides the verb itself: its options, and whether its
// caption and icon are stored as text.
struct TContextMenuVerbOptions {
  bool Extended = false;
  bool Disabled = false;
  TContextMenuPosition Position = TContextMenuPosition::None;
  bool HasCaption = false;
  bool HasIcon = false;
};

struct TContextMenuVerbReader {
  // The component's scope: a submenu's shared key (its ExtendedSubCommandsKey value, a path
  // below the classes root) is looked up there first, then in the classes root.
  TRootKey Root = HKEY_CLASSES_ROOT;
  WideString ClassesPrefix;

  // The verb below AKey, as AReg's root holds it; the sub-verbs of a submenu into ASubVerbs,
  // its options into AOptions. A value of a type that is no text reads as missing. AReg's
  // open key is closed.
  [[nodiscard]] TContextMenuVerb Read(TRegistry& AReg, const WideString& AKey,
                                      const WideString& AName,
                                      std::vector<TContextMenuVerb>* ASubVerbs,
                                      TContextMenuVerbOptions* AOptions = nullptr) const;
};

// The shell key's default value as the list of verb names Explorer orders by: separated by
// commas or spaces, empty names dropped, each as stored.
[[nodiscard]] std::vector<WideString> ParseVerbOrder(std::u16string_view AText);
// The value read separates its names with spaces alone: a list written back keeps that form.
[[nodiscard]] bool VerbOrderUsesSpaces(std::u16string_view AText);
[[nodiscard]] WideString JoinVerbOrder(const std::vector<WideString>& AOrder, bool ASpaces);
