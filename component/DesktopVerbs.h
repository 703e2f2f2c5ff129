#pragma once
// The verbs Explorer shows for a file of one extension, read from the registry for the Linux
// desktop projection. Kept in one place, so that a fuller load of the component can take its
// place.

#include <vector>

#include "component/uFileCtrls.h"

// A verb as Explorer would treat it, with what the projection needs to decide.
struct TDesktopVerb {
  // The verb's key below HKEY_CLASSES_ROOT ("txtfile\shell\open").
  WideString Key;
  WideString Name;
  // MUIVerb when plain text, else the default value, else the name.
  WideString Caption;
  bool HasCommand = false;
  WideString Command;
  // The command is REG_EXPAND_SZ: its %NAME% variables are expanded first.
  bool CommandExpands = false;
  WideString Icon;
  bool IconExpands = false;
  bool Extended = false;
  bool Disabled = false;
  bool ProgrammaticOnly = false;
  // DelegateExecute or ExplorerCommandHandler: a COM object runs it.
  bool Com = false;
  // A cascade (SubCommands, ExtendedSubCommandsKey): its items are not static verbs.
  bool Submenu = false;
  // Another verb of the same name came earlier: Explorer shows that one.
  bool Shadowed = false;
  TContextMenuPosition Position = TContextMenuPosition::None;
};

// The extension as the projection names it: "pas" (folded to lower case, without the dot) or
// "*". Empty for a text that names no extension key.
[[nodiscard]] WideString DesktopExtName(std::u16string_view AExt);

// For "*" the verbs of "*\shell"; for an extension those of the key Explorer reads
// (TContextMenu::ExplorerKey), then those of SystemFileAssociations\.<ext>\shell. Those of
// "*\shell" are projected once, for every file, and are not repeated for each extension. A
// verb without a command key is listed with HasCommand false.
[[nodiscard]] std::vector<TDesktopVerb> ReadDesktopVerbs(const WideString& AExt);

// The verbs of a shell object's own key ("Directory\shell"); none for None.
[[nodiscard]] std::vector<TDesktopVerb> ReadDesktopVerbs(TContextMenuShellObject AShellObject);

// Every extension of the classes root that has a key ("pas", ...), and "*", in the registry's
// order.
[[nodiscard]] std::vector<WideString> ReadDesktopExtensions();
