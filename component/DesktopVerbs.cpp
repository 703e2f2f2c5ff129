/*
 * Reads the verbs of one extension or shell place into a flat list, with one TContextMenu load per
 * registry key. The constructors hold a TRegistryOperation while Load appends each menu's verbs to
 * FVerbs; the order of the loads decides which of two verbs with the same name is marked as
 * shadowed. The menus stay in FMenus because FVerbs points into them. ReadDesktopExtensions lists
 * the extensions to read this way.
 */
#include "component/DesktopVerbs.h"

#include <unordered_set>

#include "platform/registry/Registry.h"

namespace {

bool IsExtName(std::u16string_view Name) {
  if (Name.empty()) return false;
  for (const char16_t C : Name) {
    const bool Alnum =
        (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
    if (!Alnum) return false;
  }
  return true;
}

}  // namespace

// ".PAS" gives "pas"; "tar.gz", "." and an empty text give an empty name, since only one leading
// dot is dropped and the rest must be ASCII letters and digits.
WideString DesktopExtName(std::u16string_view AExt) {
  if (AExt == u"*") return WideString(u"*");
  if (!AExt.empty() && AExt.front() == u'.') AExt.remove_prefix(1);
  if (!IsExtName(AExt)) return WideString();
  return WideLowerCase(AExt);
}

template <class TSetUp>
void TDesktopVerbs::Load(TSetUp ASetUp) {
  auto Menu = std::make_unique<TContextMenu>(nullptr);
  Menu->SetLoadMode(TContextMenuLoadMode::AllVerbs);
  ASetUp(*Menu);
  Menu->LoadFromRegistry();
  // The classes root's own path of the verbs key, as Explorer reads it.
  const WideString Shell = Menu->Place().VerbsKey + ContextRegPathShell + u"\\";
  // A key's names are unique: only an earlier key's verb comes before one.
  std::vector<WideString> Names;
  for (int I = 0; I < Menu->Items().Count(); ++I) {
    const TContextMenuItem* Item = Menu->Items()[I];
    Names.push_back(WideFoldCase(Item->Name()));
    FVerbs.push_back({Item, Shell + Item->Name(), FSeen.count(Names.back()) > 0});
  }
  FSeen.insert(Names.begin(), Names.end());
  // Moving the unique_ptr leaves the menu itself in place, so the item pointers just stored stay
  // valid.
  FMenus.push_back(std::move(Menu));
}

TDesktopVerbs::TDesktopVerbs(const WideString& AExt) {
  const WideString Ext = DesktopExtName(AExt);
  if (Ext.empty()) return;
  // One snapshot, and one transaction for every accessor of the reading.
  const TRegistryOperation Operation;
  const ShortString Name(Ext);
  Load([&Name](TContextMenu& Menu) {
    Menu.SetExt(Name);
    // "*" is read itself; an extension where Explorer reads, its ProgID when it has one.
    if (Menu.ExplorerKey().Reason != TExplorerKeyReason::Extension) {
      Menu.SetTarget(TContextMenuTarget::Explorer);
    }
  });
  if (Ext == u"*") return;
  // Loaded second, so a verb here whose name the first load already had is marked as shadowed.
  Load([&Name](TContextMenu& Menu) {
    Menu.SetExt(Name);
    Menu.SetTarget(TContextMenuTarget::System);
  });
}

TDesktopVerbs::TDesktopVerbs(TContextMenuShellObject AShellObject) {
  if (AShellObject == TContextMenuShellObject::None) return;
  const TRegistryOperation Operation;
  Load([AShellObject](TContextMenu& Menu) { Menu.SetShellObject(AShellObject); });
}

TDesktopVerbs::~TDesktopVerbs() = default;

std::vector<WideString> ReadDesktopExtensions() {
  std::vector<WideString> Out;
  const TRegistryOperation Operation;
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  TStringList Names;
  if (Reg.OpenKeyReadOnly(u"")) Reg.GetKeyNames(Names);
  Reg.CloseKey();
  std::unordered_set<WideString> Seen;
  for (const WideString& Name : Names) {
    // Passes over ProgIDs and other keys without a leading dot, and a lone dot.
    if (Name.size() < 2 || Name.front() != u'.') continue;
    const WideString Ext = DesktopExtName(Name);
    if (!Ext.empty() && Seen.insert(Ext).second) Out.push_back(Ext);
  }
  Out.push_back(u"*");
  return Out;
}
