#include "cli/VerbText.h"

#include "cli/Console.h"
#include "platform/Registry.h"

namespace shellverbs {

const char* RootName(std::uint32_t Root) {
  switch (Root) {
    case HKEY_CLASSES_ROOT:
      return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
      return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
      return "HKEY_LOCAL_MACHINE";
    default:
      return "HKEY_USERS";
  }
}

std::string PrintableKey(std::uint32_t Root, std::u16string_view Path) {
  std::string Out = RootName(Root);
  Append(Out, "\\", Printable(Path));
  return Out;
}

std::string JsonKey(std::uint32_t Root, std::u16string_view Path) {
  return std::string(RootName(Root)) + "\\" + Utf8(Path);
}

const char* ScopeName(TContextMenuScope Scope) {
  switch (Scope) {
    case TContextMenuScope::Classes:
      return "classes";
    case TContextMenuScope::User:
      return "user";
    case TContextMenuScope::Machine:
      return "machine";
  }
  return "";
}

const char* TargetName(TContextMenuTarget Target) {
  switch (Target) {
    case TContextMenuTarget::Extension:
      return "extension";
    case TContextMenuTarget::Explorer:
      return "explorer";
    case TContextMenuTarget::System:
      return "system";
  }
  return "";
}

const char* PositionName(TContextMenuPosition Position) {
  switch (Position) {
    case TContextMenuPosition::None:
      return "none";
    case TContextMenuPosition::Top:
      return "top";
    case TContextMenuPosition::Bottom:
      return "bottom";
  }
  return "";
}

const char* OriginName(TContextMenuOrigin Origin) {
  switch (Origin) {
    case TContextMenuOrigin::None:
      return "none";
    case TContextMenuOrigin::User:
      return "user";
    case TContextMenuOrigin::Machine:
      return "machine";
    case TContextMenuOrigin::Both:
      return "both";
  }
  return "";
}

TMenu::TMenu(const std::string& AExt, const TPlace& APlace) {
  Menu.SetExt(ExtOf(AExt));
  Menu.SetScope(APlace.Scope);
  Menu.SetTarget(APlace.Target);
  Menu.SetBackupFolder(Utf8ToWide(APlace.BackupFolder));
}

TContextMenuItem* KeepOnlyVerb(TContextMenu& Menu, std::u16string_view Name) {
  TContextMenuItem* Found = nullptr;
  for (int I = Menu.Items().Count() - 1; I >= 0; --I) {
    TContextMenuItem* Item = Menu.Items()[I];
    if (!Found && WideSameName(Item->Name(), Name)) {
      Found = Item;
    } else {
      Menu.Items().Delete(I);
    }
  }
  return Found;
}

WideString BelowClasses(const TContextMenuPlace& Place) {
  const std::u16string_view Prefix(kClassesPrefix);
  std::u16string_view Key(Place.VerbsKey);
  if (Place.RootKey != HKEY_CLASSES_ROOT && Key.size() >= Prefix.size() &&
      WideSameName(Key.substr(0, Prefix.size()), Prefix)) {
    Key.remove_prefix(Prefix.size());
  }
  return WideString(Key);
}

}  // namespace shellverbs
