// Where the component works: the key Explorer reads an extension's verbs from, and the keys
// of the current Scope and Target.
#include <cstdint>
#include <string_view>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace {

// Where Explorer keeps the user's choice of program per extension, below HKEY_CURRENT_USER.
constexpr char16_t kFileExtsKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// The text of a value of the key, or the empty text when the key or the value is missing or
// the value is no text: names Explorer would not follow.
WideString TextOf(TRegistry& Reg, const WideString& Key, const WideString& Name) {
  Reg.CloseKey();
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  WideString Text;
  if (Reg.OpenKeyReadOnly(Key) && Reg.ReadRawData(Name, Type, Data)) {
    Text = RegDataText(Type, Data).value_or(WideString());
  }
  Reg.CloseKey();
  return Text;
}

// Whether a ProgID names a key Explorer reads: one without a backslash, or one program below
// "Applications", which Windows records when a user picks it with "Open with".
bool NamesOneKey(const WideString& AProgId) {
  constexpr std::u16string_view Applications = u"Applications\\";
  const auto Slash = AProgId.find(u'\\');
  if (Slash == WideString::npos) return true;
  const std::u16string_view Program = std::u16string_view(AProgId).substr(Slash + 1);
  return Slash + 1 == Applications.size() &&
         WideSameName(std::u16string_view(AProgId).substr(0, Slash + 1), Applications) &&
         !Program.empty() && Program.find(u'\\') == std::u16string_view::npos;
}

}  // namespace

namespace {

constexpr TContextMenuScopeRoot kScopeRoots[] = {
    {TContextMenuScope::Classes, HKEY_CLASSES_ROOT, u""},
    {TContextMenuScope::User, HKEY_CURRENT_USER, kClassesPrefix},
    {TContextMenuScope::Machine, HKEY_LOCAL_MACHINE, kClassesPrefix},
};

}  // namespace

TContextMenuScopeRoot ContextMenuScopeRoot(TContextMenuScope AScope) noexcept {
  for (const TContextMenuScopeRoot& Root : kScopeRoots) {
    if (Root.Scope == AScope) return Root;
  }
  return kScopeRoots[0];
}

std::optional<TContextMenuScope> ContextMenuScopeOfRoot(std::uint32_t ARootKey) noexcept {
  for (const TContextMenuScopeRoot& Root : kScopeRoots) {
    if (Root.RootKey == ARootKey) return Root.Scope;
  }
  return std::nullopt;
}

WideString ShellObjectKey(TContextMenuShellObject AShellObject) {
  switch (AShellObject) {
    case TContextMenuShellObject::None:
      break;
    case TContextMenuShellObject::Directory:
      return u"Directory";
    case TContextMenuShellObject::DirectoryBackground:
      return u"Directory\\Background";
    case TContextMenuShellObject::Drive:
      return u"Drive";
    case TContextMenuShellObject::Folder:
      return u"Folder";
    case TContextMenuShellObject::AllFilesystemObjects:
      return u"AllFilesystemObjects";
    case TContextMenuShellObject::DesktopBackground:
      return u"DesktopBackground";
  }
  return WideString();
}

TContextMenuPlace TContextMenu::Place() {
  TContextMenuPlace Result;
  const TContextMenuScopeRoot Root = ContextMenuScopeRoot(FScope);
  Result.RootKey = Root.RootKey;
  const WideString Prefix(Root.ClassesPrefix);
  if (FScope == TContextMenuScope::User) {
    // A process without a loaded user profile has no registry of the user to write to.
    TRegistry Reg(KEY_READ);
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKeyReadOnly(u"")) {
      throw EInvalidTarget(u"The current user's registry (HKEY_CURRENT_USER) cannot be opened");
    }
  }
  Result.ShellObject = FShellObject;
  if (FShellObject != TContextMenuShellObject::None) {
    // Explorer reads the place's own key: no ProgID, no user's choice, no other key.
    const WideString Key = ShellObjectKey(FShellObject);
    if (FTarget == TContextMenuTarget::System) {
      throw EInvalidTarget(u"The shell's place \"" + Key +
                           u"\" has no key below SystemFileAssociations");
    }
    Result.ExtKey = Prefix + Key;
    Result.VerbsKey = Result.ExtKey;
    return Result;
  }
  const WideString ExtKey = ExtStrToRegKey(FExt.ToWide());
  Result.ExtKey = Prefix + ExtKey;
  switch (FTarget) {
    case TContextMenuTarget::Extension:
      Result.VerbsKey = Result.ExtKey;
      break;
    case TContextMenuTarget::Explorer: {
      const TExplorerKey Key = ExplorerKey();
      // Such a name would name a key below another one, which Explorer does not read as a
      // ProgID; which key it then takes is not documented.
      const auto Unusable = [](const WideString& Name) { return !NamesOneKey(Name); };
      // In Explorer's order: the user's choice, then the extension's ProgID unless the user's
      // choice decided.
      const bool ChoiceDecides = Key.Reason == TExplorerKeyReason::UserChoice;
      if (Unusable(Key.UserChoice) || (!ChoiceDecides && Unusable(Key.ProgId))) {
        const WideString& Name = Unusable(Key.UserChoice) ? Key.UserChoice : Key.ProgId;
        throw EInvalidTarget(u"The ProgID \"" + Name + u"\" of \"" + ExtKey +
                             u"\" contains a backslash: Explorer reads no key of that name");
      }
      // Without a registered ProgID Explorer reads the extension key itself, and so do load
      // and save: a script that writes where Explorer reads must work for any extension.
      Result.VerbsKey = Prefix + Key.Key;
      break;
    }
    case TContextMenuTarget::System:
      if (ExtKey == u"*") {
        throw EInvalidTarget(u"All files (\"*\") have no key below SystemFileAssociations");
      }
      Result.VerbsKey = Prefix + u"SystemFileAssociations\\" + ExtKey;
      break;
  }
  return Result;
}

TExplorerKey TContextMenu::ExplorerKey() {
  TExplorerKey Result;
  if (FShellObject != TContextMenuShellObject::None) {
    Result.Key = ShellObjectKey(FShellObject);
    return Result;
  }
  const WideString ExtKey = ExtStrToRegKey(FExt.ToWide());
  Result.Key = ExtKey;
  // For all files Explorer reads "*\shell" itself: neither a user's choice nor a ProgID.
  if (ExtKey == u"*") return Result;
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CURRENT_USER);
  Result.UserChoice = TextOf(Reg, kFileExtsKey + ExtKey + u"\\UserChoice", u"ProgId");
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Result.ProgId = TextOf(Reg, ExtKey, u"");
  // Registered: a key of that name exists. A name with a backslash would name another key.
  const auto Registered = [&Reg](const WideString& ProgId) {
    return !ProgId.empty() && NamesOneKey(ProgId) && Reg.KeyExists(ProgId);
  };
  if (Registered(Result.UserChoice)) {
    Result.Key = Result.UserChoice;
    Result.Reason = TExplorerKeyReason::UserChoice;
  } else if (Registered(Result.ProgId)) {
    Result.Key = Result.ProgId;
    Result.Reason = TExplorerKeyReason::ProgId;
  }
  return Result;
}
