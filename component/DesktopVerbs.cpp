#include "component/DesktopVerbs.h"

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "platform/registry/Registry.h"

namespace {

// The value's text and whether Explorer expands it; nothing when it is missing or no text.
struct TText {
  WideString Text;
  bool Expands = false;
};

std::optional<TText> ReadText(TRegistry& Reg, const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  if (!Reg.ReadRawData(Name, Type, Data)) return std::nullopt;
  auto Text = RegDataText(Type, Data);
  if (!Text) return std::nullopt;
  return TText{*Text, Type == kRegExpandSz};
}

bool Has(const TStringList& Names, std::u16string_view Name) {
  for (const WideString& N : Names) {
    if (WideSameName(N, Name)) return true;
  }
  return false;
}

void ReadShell(TRegistry& Reg, const WideString& Owner, std::unordered_set<WideString>& Seen,
               std::vector<TDesktopVerb>& Out) {
  const WideString Shell = Owner + u"\\shell";
  Reg.CloseKey();
  if (!Reg.OpenKeyReadOnly(Shell)) return;
  TStringList Names;
  Reg.GetKeyNames(Names);
  TStringList Values;
  for (const WideString& Name : Names) {
    TDesktopVerb Verb;
    Verb.Name = Name;
    Verb.Key = Shell + u"\\" + Name;
    Verb.Shadowed = !Seen.insert(WideFoldCase(Name)).second;
    Reg.CloseKey();
    if (!Reg.OpenKeyReadOnly(Verb.Key)) continue;
    Reg.GetValueNames(Values);
    const auto MuiVerb = Has(Values, u"MUIVerb") ? ReadText(Reg, u"MUIVerb") : std::nullopt;
    const auto Default = Has(Values, u"") ? ReadText(Reg, u"") : std::nullopt;
    if (MuiVerb && !MuiVerb->Text.empty() && MuiVerb->Text.front() != u'@') {
      Verb.Caption = MuiVerb->Text;
    } else if (Default && !Default->Text.empty()) {
      Verb.Caption = Default->Text;
    } else {
      Verb.Caption = Name;
    }
    if (Has(Values, u"Icon")) {
      if (const auto Icon = ReadText(Reg, u"Icon")) {
        Verb.Icon = Icon->Text;
        Verb.IconExpands = Icon->Expands;
      }
    }
    Verb.Extended = Has(Values, ContextRegValueExtended);
    Verb.Disabled = Has(Values, ContextRegValueLegacyDisable);
    Verb.ProgrammaticOnly = Has(Values, u"ProgrammaticAccessOnly");
    Verb.Com = Has(Values, u"ExplorerCommandHandler");
    Verb.Submenu = Has(Values, u"SubCommands") || Has(Values, u"ExtendedSubCommandsKey");
    if (Has(Values, ContextRegValuePosition)) {
      const auto Position = ReadText(Reg, ContextRegValuePosition);
      if (Position) Verb.Position = ContextMenuPositionOf(Position->Text);
    }
    Reg.CloseKey();
    Verb.Submenu = Verb.Submenu || Reg.KeyExists(Verb.Key + u"\\ExtendedSubCommandsKey");
    if (Reg.OpenKeyReadOnly(Verb.Key + u"\\command")) {
      Reg.GetValueNames(Values);
      Verb.Com = Verb.Com || Has(Values, u"DelegateExecute");
      if (const auto Command = Has(Values, u"") ? ReadText(Reg, u"") : std::nullopt) {
        Verb.HasCommand = true;
        Verb.Command = Command->Text;
        Verb.CommandExpands = Command->Expands;
      }
      Reg.CloseKey();
    }
    Out.push_back(std::move(Verb));
  }
  Reg.CloseKey();
}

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

WideString DesktopExtName(std::u16string_view AExt) {
  if (AExt == u"*") return WideString(u"*");
  if (!AExt.empty() && AExt.front() == u'.') AExt.remove_prefix(1);
  if (!IsExtName(AExt)) return WideString();
  return WideLowerCase(AExt);
}

std::vector<TDesktopVerb> ReadDesktopVerbs(const WideString& AExt) {
  const WideString Ext = DesktopExtName(AExt);
  std::vector<TDesktopVerb> Verbs;
  if (Ext.empty()) return Verbs;
  // One snapshot, and one transaction for every accessor of the reading.
  const TRegistryOperation Operation;
  std::unordered_set<WideString> Seen;
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (Ext == u"*") {
    ReadShell(Reg, u"*", Seen, Verbs);
    return Verbs;
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  const TExplorerKey Explorer = Menu.ExplorerKey();
  ReadShell(Reg, Explorer.Key, Seen, Verbs);
  ReadShell(Reg, u"SystemFileAssociations\\." + Ext, Seen, Verbs);
  return Verbs;
}

std::vector<TDesktopVerb> ReadDesktopVerbs(TContextMenuShellObject AShellObject) {
  std::vector<TDesktopVerb> Verbs;
  if (AShellObject == TContextMenuShellObject::None) return Verbs;
  const TRegistryOperation Operation;
  std::unordered_set<WideString> Seen;
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ReadShell(Reg, ShellObjectKey(AShellObject), Seen, Verbs);
  return Verbs;
}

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
    if (Name.size() < 2 || Name.front() != u'.') continue;
    const WideString Ext = DesktopExtName(Name);
    if (!Ext.empty() && Seen.insert(Ext).second) Out.push_back(Ext);
  }
  Out.push_back(u"*");
  return Out;
}
