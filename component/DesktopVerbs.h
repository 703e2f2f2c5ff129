#pragma once
// The verbs Explorer shows for a file of one extension, or on one of the shell's places, for
// the Linux desktop projection: read by the component's own AllVerbs load, one load for each
// key Explorer reads, so that the projection follows the same rules as every other reader.

#include <memory>
#include <unordered_set>
#include <vector>

#include "component/uFileCtrls.h"

// A verb as the projection meets it.
struct TDesktopVerb {
  // The verb as the AllVerbs load read it; owned by the TDesktopVerbs it came from.
  const TContextMenuItem* Verb = nullptr;
  // The verb's key below HKEY_CLASSES_ROOT ("txtfile\shell\open").
  WideString Key;
  // Another verb of the same name came earlier: Explorer shows that one.
  bool Shadowed = false;
};

// The extension as the projection names it: "pas" (folded to lower case, without the dot) or
// "*". Empty for a text that names no extension key.
[[nodiscard]] WideString DesktopExtName(std::u16string_view AExt);

class TDesktopVerbs {
 public:
  // For "*" the verbs of "*\shell"; for an extension those of the key Explorer reads
  // (TContextMenu::ExplorerKey), then those of SystemFileAssociations\.<ext>\shell. Those of
  // "*\shell" are projected once, for every file, and are not repeated for each extension.
  // All read from one snapshot of the classes root. Raises what the load raises.
  explicit TDesktopVerbs(const WideString& AExt);
  // The verbs of a shell object's own key ("Directory\shell"); none for None.
  explicit TDesktopVerbs(TContextMenuShellObject AShellObject);
  TDesktopVerbs(const TDesktopVerbs&) = delete;
  TDesktopVerbs& operator=(const TDesktopVerbs&) = delete;
  ~TDesktopVerbs();

  // In Explorer's order: key by key, each key's in the registry's order.
  [[nodiscard]] const std::vector<TDesktopVerb>& Verbs() const noexcept { return FVerbs; }

 private:
  // Loads one key's verbs, set up by ASetUp on a fresh component, and adds them.
  template <class TSetUp>
  void Load(TSetUp ASetUp);

  std::vector<std::unique_ptr<TContextMenu>> FMenus;
  std::vector<TDesktopVerb> FVerbs;
  // The folded names of the keys loaded so far.
  std::unordered_set<WideString> FSeen;
};

// Every extension of the classes root that has a key ("pas", ...), and "*", in the registry's
// order.
[[nodiscard]] std::vector<WideString> ReadDesktopExtensions();
