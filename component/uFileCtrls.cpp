#include "component/uFileCtrls.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Registry.h"

namespace {

constexpr char16_t kIconValue[] = u"icon";
constexpr char16_t kDefaultValue[] = u"";

// Letters and digits of ASCII only; a byte above 127 is a character of the narrow code page.
bool HasOnlyAsciiAlnum(const ShortString& Value) {
  for (const char C : Value.Bytes()) {
    const bool Digit = C >= '0' && C <= '9';
    const bool Upper = C >= 'A' && C <= 'Z';
    const bool Lower = C >= 'a' && C <= 'z';
    if (!Digit && !Upper && !Lower) return false;
  }
  return true;
}

WideString DecimalText(int Value) {
  const std::string Digits = std::to_string(Value);
  return WideString(Digits.begin(), Digits.end());
}

// The file part of an icon location in the registry's own form: a path, optionally in double
// quotes, optionally followed by "," and a decimal icon index. The value itself when it has
// neither.
WideString IconFilePart(const WideString& Value) {
  std::u16string_view File(Value);
  const auto Comma = File.rfind(u',');
  if (Comma != std::u16string_view::npos) {
    std::u16string_view Index = File.substr(Comma + 1);
    if (!Index.empty() && Index.front() == u'-') Index.remove_prefix(1);
    const bool Decimal = !Index.empty() && std::all_of(Index.begin(), Index.end(), [](char16_t C) {
      return C >= u'0' && C <= u'9';
    });
    if (Decimal) File = File.substr(0, Comma);
  }
  if (File.size() >= 2 && File.front() == u'"' && File.back() == u'"') {
    File = File.substr(1, File.size() - 2);
  }
  return WideString(File);
}

// Opens a key for reading only after closing the open one, so that a key that cannot be
// opened reads as having no values instead of showing the previous key's.
void OpenForReading(TRegistry& Reg, const WideString& Key) {
  Reg.CloseKey();
  static_cast<void>(Reg.OpenKeyReadOnly(Key));
}

// The value's text, or empty when the open key has no such value.
WideString ReadIfExists(TRegistry& Reg, const WideString& Name) {
  return Reg.ValueExists(Name) ? Reg.ReadString(Name) : WideString();
}

}  // namespace

WideString ExtStrToRegKey(const WideString& ExtStr) {
  if (ExtStr == u"*") return ExtStr;
  return u"." + ExtStr;
}

TContextMenuItem::TContextMenuItem(TCollection* Collection)
    : TCollectionItem(Collection), FName(ClassName() + DecimalText(ID())) {}

TContextMenuItem::~TContextMenuItem() = default;

void TContextMenuItem::SetName(const WideString& Value) {
  if (Value.empty()) throw EInvalidItemName(u"Invalid context menu item name");
  if (Value.find(u'\\') != WideString::npos) {
    throw EInvalidItemName(u"Invalid contect menu item name");
  }
  FName = Value;
}

void TContextMenuItem::SetIcon(const WideString& Value) {
  // The whole value first: a file may have a comma or quotes in its name.
  if (!FileExists(Value) && !Value.empty() && !FileExists(IconFilePart(Value))) {
    throw EFileNotFoundException(u"Icon file not found: \"" + Value + u"\"");
  }
  FIcon = Value;
}

TContextMenu::TContextMenu(TComponent* AOwner) : TComponent(AOwner) {
  auto About = std::make_unique<TComponentAbout>(
      ShortString(ContextMenuComponent_Name), ContextMenuComponent_Version,
      ShortString(ContextMenuComponent_Copyright), ShortString(ContextMenuComponent_Author),
      ShortString());
  auto Items = std::make_unique<TContextMenuItems>();
  FAbout = About.release();
  FItems = Items.release();
  FExt = ShortString(u"*");
  FAutoLoad = false;
}

TContextMenu::~TContextMenu() {
  delete FAbout;
  delete FItems;
}

void TContextMenu::SetExt(const ShortString& Value) {
  if (Value == FExt) return;
  if (!Value.IsEmpty()) {
    if (Value.Bytes() != "*" && !HasOnlyAsciiAlnum(Value)) {
      throw EInvalidExt(u"Invalid file extension value");
    }
    FExt = Value;
  } else {
    FExt = ShortString(u"*");
  }
  if (FAutoLoad) LoadFromRegistry();
}

void TContextMenu::SetAutoLoad(bool Value) {
  FAutoLoad = Value;
  if (FAutoLoad) LoadFromRegistry();
}

void TContextMenu::SetAlias(const ShortString& Value) {
  if (Value == FAlias) return;
  if (!Value.IsEmpty() && !HasOnlyAsciiAlnum(Value)) {
    throw EInvalidAlias(u"Invalid extension alias value");
  }
  FAlias = Value;
}

void TContextMenu::CreateMenuItem(const WideString& AName, const ShortString& ACaption,
                                  const AnsiString& ACommand, const WideString& AIcon) {
  // Added before the checks: a failing check leaves the entry in Items, half filled.
  TContextMenuItem* Item = FItems->Add();
  Item->SetName(AName);
  Item->SetCaption(ACaption);
  Item->SetCommand(ACommand);
  Item->SetIcon(AIcon);
  if (FCreateItemEvent) FCreateItemEvent(this);
}

void TContextMenu::LoadFromRegistry() {
  FItems->Clear();

  TRegistry Reg;
  TStringList Names;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_READ);

  const WideString ExtKey = ExtStrToRegKey(FExt.ToWide());
  if (Reg.KeyExists(ExtKey)) {
    OpenForReading(Reg, ExtKey);
    // Taken as stored: the alias check applies to what a host sets, not to the registry.
    if (Reg.ValueExists(kDefaultValue)) FAlias = ShortString(Reg.ReadString(kDefaultValue));
    Reg.CloseKey();
  }

  const WideString ShellKey = ExtKey + ContextRegPathShell;
  if (!Reg.KeyExists(ShellKey)) return;
  OpenForReading(Reg, ShellKey);
  if (Reg.HasSubKeys()) {
    Reg.GetKeyNames(Names);
    const std::size_t Count = Names.size();
    for (std::size_t I = 0; I < Count; ++I) {
      const WideString& Name = Names[I];
      const WideString EntryKey = ShellKey + u"\\" + Name;
      const WideString CommandKey = EntryKey + ContextRegPathCommand;
      if (!Reg.KeyExists(CommandKey)) continue;

      OpenForReading(Reg, EntryKey);
      const WideString Caption = ReadIfExists(Reg, kDefaultValue);
      const WideString Icon = ReadIfExists(Reg, kIconValue);
      Reg.CloseKey();

      OpenForReading(Reg, CommandKey);
      const WideString Command = ReadIfExists(Reg, kDefaultValue);
      Reg.CloseKey();

      CreateMenuItem(Name, ShortString(Caption), AnsiString(Command), Icon);
    }
  }
  Reg.CloseKey();
}

void TContextMenu::SaveToRegistry() {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_WRITE);

  // A key that cannot be created is not checked here: the write that follows then fails.
  static_cast<void>(Reg.OpenKey(ExtStrToRegKey(FExt.ToWide()), true));
  Reg.WriteString(kDefaultValue, FAlias.ToWide());
  Reg.CloseKey();

  // Fixed before the first pass: entries an OnCreateEntry handler adds wait for the next save.
  const int Count = FItems->Count();
  for (int I = 0; I < Count; ++I) {
    const TContextMenuItem& Item = *FItems->Items(I);
    // Copies, since a handler of OnCreateEntry may destroy the entry.
    const WideString Name = Item.Name();
    const ShortString Caption = Item.Caption();
    const AnsiString Command = Item.Command();
    const WideString Icon = Item.Icon();
    CreateRegistryEntry(Reg, Name, Caption, Command, Icon);
  }
}

void TContextMenu::CreateRegistryEntry(TRegistry& ARegistry, const WideString& AName,
                                       const ShortString& ACaption, const AnsiString& ACommand,
                                       const WideString& AIcon) {
  const WideString EntryKey = ExtStrToRegKey(FExt.ToWide()) + ContextRegPathShell + u"\\" + AName;

  static_cast<void>(ARegistry.OpenKey(EntryKey, true));
  ARegistry.WriteString(kDefaultValue, ACaption.ToWide());
  ARegistry.WriteString(kIconValue, AIcon);
  ARegistry.CloseKey();

  static_cast<void>(ARegistry.OpenKey(EntryKey + ContextRegPathCommand, true));
  ARegistry.WriteString(kDefaultValue, ACommand.ToWide());
  ARegistry.CloseKey();

  if (FCreateEntryEvent) FCreateEntryEvent(this);
}
