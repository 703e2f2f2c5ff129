#include "component/uFileCtrls.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The value's text, or nothing when the open key has no such value.
std::optional<WideString> ReadIfExists(TRegistry& Reg, const WideString& Name) {
  if (!Reg.ValueExists(Name)) return std::nullopt;
  return Reg.ReadString(Name);
}

// A value as a save finds it in the registry.
struct TStoredValue {
  bool Exists = false;
  // Its text when it reads as text, as the load reads it; nothing for another type.
  std::optional<WideString> Text;
};

TStoredValue ReadStored(TRegistry& Reg, const WideString& Name) {
  TStoredValue Stored;
  Stored.Exists = Reg.ValueExists(Name);
  if (!Stored.Exists) return Stored;
  try {
    Stored.Text = Reg.ReadString(Name);
  } catch (const ERegistryException&) {
    // Not text: written over as any value that does not read as the entry's.
  }
  return Stored;
}

// Restores the save's reader pointer, also when the save fails.
class TReaderScope {
 public:
  TReaderScope(TRegistry*& ASlot, TRegistry* AReader) noexcept : FSlot(ASlot), FOld(ASlot) {
    FSlot = AReader;
  }
  TReaderScope(const TReaderScope&) = delete;
  TReaderScope& operator=(const TReaderScope&) = delete;
  ~TReaderScope() { FSlot = FOld; }

 private:
  TRegistry*& FSlot;
  TRegistry* FOld;
};

// What a value read as in an entry, kept exactly: the bytes of its converted text. A digest
// would be smaller, but two texts that meet in it would lose the user's edit without a word.
using TKnownText = std::optional<std::string>;

std::string KnownText(const ShortString& Text) { return Text.Bytes(); }
std::string KnownText(const AnsiString& Text) { return Text.Bytes(); }
std::string KnownText(const WideString& Text) {
  return std::string(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(char16_t));
}

// A name as the registry compares it.
WideString Folded(std::u16string_view Name) {
  WideString Out(Name);
  for (char16_t& C : Out) C = WideFoldChar(C);
  return Out;
}

// Whether a save writes one value. A stored value that reads as the entry's stays as it is; so
// does one that another program changed since this component last knew it, while the entry
// still reads as what it knew: the user did not edit it. Anything else is written, a value not
// yet stored too; the caller then records what it wrote.
template <class TReadsAsEntry>
bool MustWrite(const TStoredValue& Stored, TKnownText& Known, const std::string& Entry,
               TReadsAsEntry ReadsAsEntry) {
  if (Stored.Exists && ((Stored.Text && ReadsAsEntry(*Stored.Text)) || Known == Entry)) {
    Known = Entry;
    return false;
  }
  return true;
}

}  // namespace

struct TContextMenu::TKnownValues {
  // The extension key they belong to, folded.
  WideString ExtKey;
  TKnownText Alias;
  struct TEntry {
    TKnownText Caption, Icon, Command;
  };
  // By folded entry name.
  std::unordered_map<WideString, TEntry> Entries;

  // Forgets what it knew unless it belongs to AExtKey.
  void Adopt(const WideString& AExtKey) {
    if (ExtKey == Folded(AExtKey)) return;
    Reset(AExtKey);
  }
  void Reset(const WideString& AExtKey) {
    ExtKey = Folded(AExtKey);
    Alias.reset();
    Entries.clear();
  }
};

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
  FKnown = std::make_unique<TKnownValues>();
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
  FKnown->Reset(ExtKey);
  if (Reg.KeyExists(ExtKey)) {
    OpenForReading(Reg, ExtKey);
    // Taken as stored: the alias check applies to what a host sets, not to the registry.
    if (const auto Alias = ReadIfExists(Reg, kDefaultValue)) {
      FAlias = ShortString(*Alias);
      FKnown->Alias = KnownText(FAlias);
    }
    Reg.CloseKey();
  }

  const WideString ShellKey = ExtKey + ContextRegPathShell;
  if (!Reg.KeyExists(ShellKey)) return;
  OpenForReading(Reg, ShellKey);
  if (Reg.HasSubKeys()) {
    Reg.GetKeyNames(Names);
    const std::size_t Count = Names.size();
    FKnown->Entries.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I) {
      const WideString& Name = Names[I];
      const WideString EntryKey = ShellKey + u"\\" + Name;
      const WideString CommandKey = EntryKey + ContextRegPathCommand;
      if (!Reg.KeyExists(CommandKey)) continue;

      OpenForReading(Reg, EntryKey);
      const auto CaptionRead = ReadIfExists(Reg, kDefaultValue);
      const auto IconRead = ReadIfExists(Reg, kIconValue);
      Reg.CloseKey();

      OpenForReading(Reg, CommandKey);
      const auto CommandRead = ReadIfExists(Reg, kDefaultValue);
      Reg.CloseKey();

      const ShortString Caption = CaptionRead ? ShortString(*CaptionRead) : ShortString();
      const AnsiString Command = CommandRead ? AnsiString(*CommandRead) : AnsiString();
      const WideString Icon = IconRead.value_or(WideString());
      TKnownValues::TEntry& Known = FKnown->Entries[Folded(Name)];
      Known = {};
      if (CaptionRead) Known.Caption = KnownText(Caption);
      if (IconRead) Known.Icon = KnownText(Icon);
      if (CommandRead) Known.Command = KnownText(Command);
      CreateMenuItem(Name, Caption, Command, Icon);
    }
  }
  Reg.CloseKey();
}

void TContextMenu::SaveToRegistry() {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  Reg.SetAccess(KEY_WRITE);
  TRegistry Stored(KEY_READ);
  Stored.SetRootKey(HKEY_CLASSES_ROOT);
  const TReaderScope Scope(FStoredReader, &Stored);

  const WideString ExtKey = ExtStrToRegKey(FExt.ToWide());
  FKnown->Adopt(ExtKey);
  OpenForReading(Stored, ExtKey);
  if (MustWrite(ReadStored(Stored, kDefaultValue), FKnown->Alias, KnownText(FAlias),
                [this](const WideString& Text) { return ShortString(Text) == FAlias; })) {
    // A key that cannot be created is not checked here: the write that follows then fails.
    static_cast<void>(Reg.OpenKey(ExtKey, true));
    Reg.WriteString(kDefaultValue, FAlias.ToWide());
    Reg.CloseKey();
    FKnown->Alias = KnownText(FAlias);
  }
  Stored.CloseKey();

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
  if (!FStoredReader) {
    // Called outside a save: read what is stored through an accessor of its own.
    TRegistry Stored(KEY_READ);
    Stored.SetRootKey(HKEY_CLASSES_ROOT);
    const TReaderScope Scope(FStoredReader, &Stored);
    CreateRegistryEntry(ARegistry, AName, ACaption, ACommand, AIcon);
    return;
  }
  TRegistry& Stored = *FStoredReader;
  const WideString ExtKey = ExtStrToRegKey(FExt.ToWide());
  FKnown->Adopt(ExtKey);
  TKnownValues::TEntry& Known = FKnown->Entries[Folded(AName)];
  const WideString EntryKey = ExtKey + ContextRegPathShell + u"\\" + AName;

  // A missing entry key has no values and no command key to read.
  Stored.CloseKey();
  const bool EntryStored = Stored.OpenKeyReadOnly(EntryKey);
  const TStoredValue Caption = EntryStored ? ReadStored(Stored, kDefaultValue) : TStoredValue();
  const TStoredValue Icon = EntryStored ? ReadStored(Stored, kIconValue) : TStoredValue();
  const std::string CaptionKnown = KnownText(ACaption);
  const std::string IconKnown = KnownText(AIcon);
  const bool WriteCaption =
      MustWrite(Caption, Known.Caption, CaptionKnown,
                [&](const WideString& Text) { return ShortString(Text) == ACaption; });
  const bool WriteIcon =
      MustWrite(Icon, Known.Icon, IconKnown, [&](const WideString& Text) { return Text == AIcon; });
  if (WriteCaption || WriteIcon) {
    static_cast<void>(ARegistry.OpenKey(EntryKey, true));
    if (WriteCaption) {
      ARegistry.WriteString(kDefaultValue, ACaption.ToWide());
      Known.Caption = CaptionKnown;
    }
    if (WriteIcon) {
      ARegistry.WriteString(kIconValue, AIcon);
      Known.Icon = IconKnown;
    }
    ARegistry.CloseKey();
  }

  const WideString CommandKey = EntryKey + ContextRegPathCommand;
  Stored.CloseKey();
  const bool CommandStored = EntryStored && Stored.OpenKeyReadOnly(CommandKey);
  const TStoredValue Command = CommandStored ? ReadStored(Stored, kDefaultValue) : TStoredValue();
  const std::string CommandKnown = KnownText(ACommand);
  if (MustWrite(Command, Known.Command, CommandKnown,
                [&](const WideString& Text) { return AnsiString(Text) == ACommand; })) {
    // A command Explorer expands keeps that type.
    const bool Expand =
        Command.Exists && Stored.GetDataType(kDefaultValue) == TRegDataType::ExpandString;
    static_cast<void>(ARegistry.OpenKey(CommandKey, true));
    if (Expand) {
      ARegistry.WriteExpandString(kDefaultValue, ACommand.ToWide());
    } else {
      ARegistry.WriteString(kDefaultValue, ACommand.ToWide());
    }
    ARegistry.CloseKey();
    Known.Command = CommandKnown;
  }
  Stored.CloseKey();

  if (FCreateEntryEvent) FCreateEntryEvent(this);
}
