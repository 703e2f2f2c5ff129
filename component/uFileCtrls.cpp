#include "component/uFileCtrls.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "component/RegChanges.h"
#include "component/uFileCtrlsRegFile.h"
#include "component/uFileCtrlsVerbs.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"
#include "platform/shell/Shell.h"

#ifndef _WIN32
#include <exception>

#include "component/DesktopProjection.h"
#endif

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

// Opens a key for reading only after closing the open one, so that a key that cannot be
// opened reads as having no values instead of showing the previous key's.
bool OpenForReading(TRegistry& Reg, const WideString& Key) {
  Reg.CloseKey();
  return Reg.OpenKeyReadOnly(Key);
}

// The value's text, or nothing when the open key has no such value; a value of another type
// raises as ReadString does. One query, where ValueExists and ReadString would make two.
std::optional<WideString> ReadIfExists(TRegistry& Reg, const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  if (!Reg.ReadRawData(Name, Type, Data)) return std::nullopt;
  auto Text = RegDataText(Type, Data);
  if (!Text) throw ERegistryException(FormatRegMessage(SInvalidRegType, Name));
  return Text;
}

// The value's text when it exists and reads as text; nothing otherwise. For the values whose
// other types mean nothing to Explorer, which must not end a load.
std::optional<WideString> ReadTextIfAny(TRegistry& Reg, const WideString& Name) {
  std::uint32_t Type = 0;
  std::vector<std::uint8_t> Data;
  if (!Reg.ReadRawData(Name, Type, Data)) return std::nullopt;
  return RegDataText(Type, Data);
}

// A value as a save finds it in the registry.
struct TStoredValue {
  bool Exists = false;
  bool Expand = false;
  // Its text when it reads as text, as the load reads it; nothing for another type.
  std::optional<WideString> Text;
};

// What a value read as in an entry, kept exactly: the bytes of its converted text. A digest
// would be smaller, but two texts that meet in it would lose the user's edit without a word.
using TKnownText = std::optional<std::string>;

std::string_view KnownText(const ShortString& Text) { return Text.Bytes(); }
std::string_view KnownText(const AnsiString& Text) { return Text.Bytes(); }
std::string_view KnownText(const WideString& Text) {
  return {reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(char16_t)};
}
// A verb order as its names, each after its length: two lists meet only when they are equal.
std::string KnownText(const std::vector<WideString>& Names) {
  std::string Bytes;
  for (const WideString& Name : Names) {
    Bytes += std::to_string(Name.size()) + ':';
    Bytes += KnownText(Name);
  }
  return Bytes;
}

// Names as the registry compares them, without a folded copy of each.
struct TFoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view AName) const noexcept {
    std::uint64_t Hash = 14695981039346656037ull;
    for (const char16_t C : AName) Hash = (Hash ^ WideFoldChar(C)) * 1099511628211ull;
    return static_cast<std::size_t>(Hash);
  }
};
struct TFoldedEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view A, std::u16string_view B) const noexcept {
    return WideSameName(A, B);
  }
};
template <class TValue>
using TFoldedMap = std::unordered_map<WideString, TValue, TFoldedHash, TFoldedEqual>;
using TFoldedSet = std::unordered_set<WideString, TFoldedHash, TFoldedEqual>;

TContextMenuPosition PositionOf(const std::optional<WideString>& Text) {
  return Text ? ContextMenuPositionOf(*Text) : TContextMenuPosition::None;
}

// The save of one key: reads each value through the save's reader and writes through its
// writer, which opens the key, creating it, only at the first write. Closes both at the end.
class TKeySave {
 public:
  // AKey outlives the save of the key.
  TKeySave(TRegistry& AReader, TRegistry& AWriter, const WideString& AKey, bool AMayExist,
           std::size_t& AWrites)
      : FReader(AReader), FWriter(AWriter), FKey(AKey), FWrites(AWrites) {
    FReader.CloseKey();
    // A key below a missing one is missing too: no need to ask.
    FExists = AMayExist && FReader.OpenKeyReadOnly(FKey);
  }
  TKeySave(const TKeySave&) = delete;
  TKeySave& operator=(const TKeySave&) = delete;
  ~TKeySave() {
    FReader.CloseKey();
    FWriter.CloseKey();
  }

  [[nodiscard]] bool Exists() const noexcept { return FExists; }

  [[nodiscard]] TStoredValue Read(const WideString& Name) {
    TStoredValue Stored;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    if (!FExists || !FReader.ReadRawData(Name, Type, Data)) return Stored;
    Stored.Exists = true;
    Stored.Expand = Type == kRegExpandSz;
    Stored.Text = RegDataText(Type, Data);
    return Stored;
  }

  // The save's rule for a text value: a stored value that reads as the entry's stays as it
  // is, and so does one that another program changed since this component last knew it while
  // the entry still holds what it knew (the user did not edit it). A missing value, or one
  // that does not read as text, is always written; a text Explorer expands keeps that type.
  template <class TReadsAsEntry>
  void Text(const WideString& Name, TKnownText& Known, std::string_view Entry,
            TReadsAsEntry ReadsAsEntry, const WideString& Value) {
    const TStoredValue Stored = Read(Name);
    if (!Stored.Text || (!ReadsAsEntry(*Stored.Text) && Known != Entry)) {
      Write(Name, Value, Stored.Expand);
    }
    Known = Entry;
  }

  // An option that counts by its presence: written as an empty text when turned on, removed
  // when turned off, and looked at only when the entry differs from what the load read. An
  // entry the component never read turns nothing off.
  void Flag(const WideString& Name, std::optional<bool>& Known, bool Entry) {
    if (Known ? *Known == Entry : !Entry) return;
    const TStoredValue Stored = Read(Name);
    if (Entry && !Stored.Exists) Write(Name, WideString(), false);
    if (!Entry && Stored.Exists) Delete(Name);
    Known = Entry;
  }

  void Position(std::optional<TContextMenuPosition>& Known, TContextMenuPosition Entry) {
    if (Known ? *Known == Entry : Entry == TContextMenuPosition::None) return;
    const TStoredValue Stored = Read(ContextRegValuePosition);
    if (Entry == TContextMenuPosition::None) {
      if (Stored.Exists) Delete(ContextRegValuePosition);
    } else if (!Stored.Text || PositionOf(Stored.Text) != Entry) {
      Write(ContextRegValuePosition, ContextMenuPositionText(Entry), Stored.Expand);
    }
    Known = Entry;
  }

 private:
  // The value as stored, for the record of the change.
  std::optional<TRegValue> Old(const WideString& Name) {
    TRegValue Value;
    if (!FExists || !FReader.ReadRawData(Name, Value.Type, Value.Data)) return std::nullopt;
    return Value;
  }
  // Through the operation's changes, which open the writer's key at the first write; a dry
  // run writes nothing and counts nothing.
  void Write(const WideString& Name, const WideString& Value, bool Expand) {
    TRegValue New;
    New.Type = Expand ? kRegExpandSz : kRegSz;
    New.Data.reserve(2 * (Value.size() + 1));
    for (const char16_t C : Value) {
      New.Data.push_back(static_cast<std::uint8_t>(C & 0xFF));
      New.Data.push_back(static_cast<std::uint8_t>(C >> 8));
    }
    New.Data.insert(New.Data.end(), 2, 0);
    TRegChanges::Current().SetValue(FWriter, FKey, Name, std::move(New), Old(Name), FWrites);
  }
  void Delete(const WideString& Name) {
    TRegChanges::Current().DeleteValue(FWriter, FKey, Name, Old(Name), FWrites);
  }

  TRegistry& FReader;
  TRegistry& FWriter;
  const WideString& FKey;
  bool FExists = false;
  std::size_t& FWrites;
};

// Restores a field to what it was, also when the operation fails.
template <class T>
class TFieldScope {
 public:
  TFieldScope(T& ASlot, T AValue) noexcept : FSlot(ASlot), FOld(ASlot) { FSlot = AValue; }
  TFieldScope(const TFieldScope&) = delete;
  TFieldScope& operator=(const TFieldScope&) = delete;
  ~TFieldScope() { FSlot = FOld; }

 private:
  T& FSlot;
  T FOld;
};
template <class T>
using TPointerScope = TFieldScope<T*>;

// The names of a key's subkeys, found as the registry compares them; empty when it is missing.
TFoldedSet FoldedSubKeys(TRootKey Root, const WideString& Key) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  TStringList Names;
  if (Reg.OpenKeyReadOnly(Key)) Reg.GetKeyNames(Names);
  TFoldedSet Result;
  Result.reserve(Names.size());
  for (WideString& Name : Names) Result.insert(std::move(Name));
  return Result;
}

}  // namespace

struct TContextMenu::TKnownValues {
  // The place they belong to: hive, extension key and verbs key, folded.
  WideString Place;
  TKnownText Alias;
  // The verb order (the shell key's default value), as a list of names.
  TKnownText VerbOrder;
  // Read by an AllVerbs load: a save writes only what a host assigned since.
  bool AllVerbs = false;
  // Counts the saves: an entry remembers the last one that wrote its key.
  std::uint32_t Save = 0;
  struct TEntry {
    TKnownText Caption, Icon, Command;
    std::optional<bool> Extended, Disabled;
    std::optional<TContextMenuPosition> Position;
    std::uint32_t SavedIn = 0;
  };
  // By entry name, as the registry compares names.
  TFoldedMap<TEntry> Entries;

  static WideString PlaceName(const TContextMenuPlace& APlace) {
    return DecimalText(static_cast<int>(APlace.RootKey & 0xFF)) + u"\\" +
           WideFoldCase(APlace.ExtKey) + u"\\\\" + WideFoldCase(APlace.VerbsKey);
  }
  // Forgets what it knew unless it belongs to APlace.
  void Adopt(const TContextMenuPlace& APlace) {
    // The place exactly as given last: a save asks for each entry, and that is not folded anew.
    if (APlace.RootKey == Given.RootKey && APlace.ExtKey == Given.ExtKey &&
        APlace.VerbsKey == Given.VerbsKey && !Place.empty()) {
      return;
    }
    const WideString Name = PlaceName(APlace);
    if (Place != Name) {
      *this = TKnownValues();
      Place = Name;
    }
    Given = APlace;
  }
  TContextMenuPlace Given;
};

TContextMenuPosition ContextMenuPositionOf(std::u16string_view AText) {
  if (WideSameName(AText, u"Top")) return TContextMenuPosition::Top;
  if (WideSameName(AText, u"Bottom")) return TContextMenuPosition::Bottom;
  return TContextMenuPosition::None;
}

const char16_t* ContextMenuPositionText(TContextMenuPosition APosition) {
  return APosition == TContextMenuPosition::Top ? u"Top" : u"Bottom";
}

WideString ExtStrToRegKey(const WideString& ExtStr) {
  if (ExtStr == u"*") return ExtStr;
  return u"." + ExtStr;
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

void TContextMenu::SetShellObject(TContextMenuShellObject Value) {
  if (Value == FShellObject) return;
  FShellObject = Value;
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
  FAliasAssigned = true;
}

void TContextMenu::CreateMenuItem(const WideString& AName, const ShortString& ACaption,
                                  const AnsiString& ACommand, const WideString& AIcon) {
  AddMenuItem(AName, ACaption, ACommand, AIcon, nullptr);
}

void TContextMenu::AddMenuItem(const WideString& AName, ShortString ACaption, AnsiString ACommand,
                               const WideString& AIcon, TLoadedOptions* AOptions) {
  // Added before the checks: a failing check leaves the entry in Items, half filled.
  TContextMenuItem* Item = FItems->Add();
  Item->SetName(AName);
  if (AOptions) {
    // The texts as the load read them, not converted back from the narrow ones.
    Item->FCaption = std::move(ACaption);
    Item->FCommand = std::move(ACommand);
    Item->FExtended = AOptions->Extended;
    Item->FDisabled = AOptions->Disabled;
    Item->FPosition = AOptions->Position;
    Item->FOrigin = AOptions->Origin;
    Item->FWideCaption = std::move(AOptions->WideCaption);
    Item->FWideCommand = std::move(AOptions->WideCommand);
    // As the setters leave them, should the icon's check below fail.
    Item->FAssigned = TContextMenuItem::fCaption | TContextMenuItem::fCommand;
  } else {
    Item->SetCaption(ACaption);
    Item->SetCommand(ACommand);
  }
  Item->SetIcon(AIcon);
  // Nothing of a loaded entry is the host's yet: a save leaves its options as the load read them.
  if (AOptions) Item->FAssigned = 0;
  if (FCreateItemEvent) FCreateItemEvent(this);
}

void TContextMenu::LoadFromRegistry() {
  // What an OnCreateItem handler writes commits with the load, when it returns.
  const TRegistryOperation Operation(TRegistryOperationKind::Read);
  // First: a place that cannot be used leaves the entries as they are.
  const TContextMenuPlace Where = Place();
  FItems->Clear();

  TRegistry Reg;
  TStringList Names;
  TStringList ValueNames;
  Reg.SetRootKey(Where.RootKey);
  Reg.SetAccess(KEY_READ);

  // Taken over only when the load succeeds: a failed one must not move what a save compares
  // against.
  TKnownValues Known;
  Known.Adopt(Where);
  FAliasAssigned = false;
  Known.AllVerbs = FLoadMode == TContextMenuLoadMode::AllVerbs;
  // A shell object's default value is no alias.
  if (Where.ShellObject == TContextMenuShellObject::None && OpenForReading(Reg, Where.ExtKey)) {
    // Taken as stored: the alias check applies to what a host sets, not to the registry.
    if (const auto Alias = ReadIfExists(Reg, kDefaultValue)) {
      FAlias = ShortString(*Alias);
      Known.Alias = KnownText(FAlias);
    }
    Reg.CloseKey();
  }

  const WideString ShellKey = Where.VerbsKey + ContextRegPathShell;
  SetVerbOrder({});
  FOrderSpaces = false;
  Known.VerbOrder = KnownText(FVerbOrder);
  if (!OpenForReading(Reg, ShellKey)) {
    *FKnown = std::move(Known);
    return;
  }
  std::uint32_t OrderType = 0;
  std::vector<std::uint8_t> OrderData;
  if (Reg.ReadRawData(kDefaultValue, OrderType, OrderData)) {
    // Another type names no verb: it stays as it is unless a host sets an order.
    const auto Order = RegDataText(OrderType, OrderData);
    FVerbOrder = ParseVerbOrder(Order.value_or(WideString()));
    FDefaultVerb = FVerbOrder.empty() ? WideString() : FVerbOrder.front();
    FOrderSpaces = Order && VerbOrderUsesSpaces(*Order);
    Known.VerbOrder = Order ? TKnownText(KnownText(FVerbOrder)) : std::nullopt;
  }
  Reg.GetKeyNames(Names);
  if (!Names.empty()) {
    // Where each entry lives, by the explicit paths of both parts: right on Windows, under Wine
    // (whose classes root is the machine's part alone) and on the store alike.
    WideString ClassesShell = ShellKey;
    if (Where.RootKey != HKEY_CLASSES_ROOT) {
      ClassesShell.erase(0, std::char_traits<char16_t>::length(kClassesPrefix));
    }
    const auto InUser = FoldedSubKeys(HKEY_CURRENT_USER, kClassesPrefix + ClassesShell);
    // The classes root lists what either part holds (under Wine, the machine's part alone): with
    // nothing in the user's part, every entry it lists is the machine's.
    const bool AllInMachine = Where.RootKey == HKEY_CLASSES_ROOT && InUser.empty();
    const auto InMachine = AllInMachine
                               ? TFoldedSet()
                               : FoldedSubKeys(HKEY_LOCAL_MACHINE, kClassesPrefix + ClassesShell);
    TContextMenuVerbReader Verbs;
    Verbs.Root = Where.RootKey;
    if (Where.RootKey != HKEY_CLASSES_ROOT) Verbs.ClassesPrefix = kClassesPrefix;
    const std::size_t Count = Names.size();
    Known.Entries.reserve(Count);
    for (std::size_t I = 0; I < Count; ++I) {
      const WideString& Name = Names[I];
      WideString EntryKey;
      EntryKey.reserve(ShellKey.size() + 1 + Name.size());
      EntryKey.append(ShellKey).append(1, u'\\').append(Name);
      const WideString CommandKey = EntryKey + ContextRegPathCommand;
      if (!Known.AllVerbs && !Reg.KeyExists(CommandKey)) continue;

      TLoadedOptions Options;
      const bool User = InUser.count(Name) > 0;
      const bool Machine = AllInMachine || InMachine.count(Name) > 0;
      Options.Origin = User && Machine ? TContextMenuOrigin::Both
                       : User          ? TContextMenuOrigin::User
                       : Machine       ? TContextMenuOrigin::Machine
                                       : TContextMenuOrigin::None;
      TKnownValues::TEntry& Entry = Known.Entries[Name];
      Entry = {};
      if (Known.AllVerbs) {
        // One reading of the key: the verb, its options and what a save compares against.
        std::vector<TContextMenuVerb> SubVerbs;
        TContextMenuVerbOptions Read;
        TContextMenuVerb Verb = Verbs.Read(Reg, EntryKey, Name, &SubVerbs, &Read);
        Options.Extended = Read.Extended;
        Options.Disabled = Read.Disabled;
        Options.Position = Read.Position;
        if (Read.HasCaption) Entry.Caption = KnownText(Verb.Caption());
        if (Read.HasIcon) Entry.Icon = KnownText(Verb.Icon());
        if (Verb.HasCommand()) Entry.Command = KnownText(Verb.Command());
        Entry.Extended = Options.Extended;
        Entry.Disabled = Options.Disabled;
        Entry.Position = Options.Position;
        AddLoadedVerb(std::move(Verb), std::move(SubVerbs), Options);
        continue;
      }
      OpenForReading(Reg, EntryKey);
      // One listing tells which values there are: most entries have few of them.
      Reg.GetValueNames(ValueNames);
      const auto Has = [&ValueNames](std::u16string_view Value) {
        return std::any_of(ValueNames.begin(), ValueNames.end(),
                           [Value](const WideString& N) { return WideSameName(N, Value); });
      };
      auto CaptionRead = Has(kDefaultValue) ? ReadIfExists(Reg, kDefaultValue) : std::nullopt;
      auto IconRead = Has(kIconValue) ? ReadIfExists(Reg, kIconValue) : std::nullopt;
      Options.Extended = Has(ContextRegValueExtended);
      Options.Disabled = Has(ContextRegValueLegacyDisable);
      if (Has(ContextRegValuePosition)) {
        Options.Position = PositionOf(ReadTextIfAny(Reg, ContextRegValuePosition));
      }
      Reg.CloseKey();

      OpenForReading(Reg, CommandKey);
      auto CommandRead = ReadIfExists(Reg, kDefaultValue);
      Reg.CloseKey();

      ShortString Caption = CaptionRead ? ShortString(*CaptionRead) : ShortString();
      AnsiString Command = CommandRead ? AnsiString(*CommandRead) : AnsiString();
      const WideString Icon = std::move(IconRead).value_or(WideString());
      if (CaptionRead) Entry.Caption = KnownText(Caption);
      if (IconRead) Entry.Icon = KnownText(Icon);
      if (CommandRead) Entry.Command = KnownText(Command);
      Entry.Extended = Options.Extended;
      Entry.Disabled = Options.Disabled;
      Entry.Position = Options.Position;
      Options.WideCaption = std::move(CaptionRead).value_or(WideString());
      Options.WideCommand = std::move(CommandRead).value_or(WideString());
      AddMenuItem(Name, std::move(Caption), std::move(Command), Icon, &Options);
    }
  }
  Reg.CloseKey();
  *FKnown = std::move(Known);
}

void TContextMenu::SaveToRegistry() {
  const TShellNotice Notice(FWrites, FExt, FShellObject);
  // The save and what its OnCreateEntry handlers write commit whole, when it returns.
  const TRegistryOperation Operation;
  // Before the first write: a save whose backup fails writes nothing. A dry run only records.
  const TRegChanges Changes(FDryRun, FChanges);
  const TDryRunKeep<TKnownValues> Known(*FKnown, FDryRun);
  if (!FBackupFolder.empty() && !FDryRun) static_cast<void>(WriteRegFileBackup(*this));
  const TContextMenuPlace Where = Place();
  const TPointerScope<const TContextMenuPlace> Saving(FSavePlace, &Where);
  TRegistry Reg;
  Reg.SetRootKey(Where.RootKey);
  Reg.SetAccess(KEY_WRITE);
  TRegistry Stored(KEY_READ);
  Stored.SetRootKey(Where.RootKey);
  const TPointerScope<TRegistry> Scope(FStoredReader, &Stored);
  bool ShellMissing = false;

  FKnown->Adopt(Where);
  ++FKnown->Save;
  {
    TKeySave Ext(Stored, Reg, Where.ExtKey, true, FWrites);
    // In one part of the classes an empty alias where that part has none would hide the other
    // part's ProgID in the merged view: it is written only over a value of its own.
    const bool InPart = FScope != TContextMenuScope::Classes;
    // After an AllVerbs load only an alias the host set is written.
    const bool Unedited = FKnown->AllVerbs && !FAliasAssigned;
    // A shell object's default value is no alias: never written.
    const bool Object = Where.ShellObject != TContextMenuShellObject::None;
    if (!Object && !Unedited && (!InPart || !FAlias.IsEmpty() || Ext.Read(kDefaultValue).Exists)) {
      Ext.Text(kDefaultValue, FKnown->Alias, KnownText(FAlias),
               [this](const WideString& Text) { return ShortString(Text) == FAlias; },
               FAlias.ToWide());
    }
  }
  {
    const WideString ShellKey = Where.VerbsKey + ContextRegPathShell;
    TKeySave Shell(Stored, Reg, ShellKey, true, FWrites);
    // Below a shell key that is missing (not merely refused) only this save makes entry keys.
    if (!Shell.Exists() && !Stored.KeyRefused(ShellKey)) {
      ShellMissing = true;
    }
    const std::string Order = KnownText(FVerbOrder);
    // Written only when changed from what the load read, or set by a host that never loaded;
    // a stored list of the same names, in whatever form, stays.
    if (FKnown->VerbOrder ? *FKnown->VerbOrder != Order : !FVerbOrder.empty()) {
      Shell.Text(
          kDefaultValue, FKnown->VerbOrder, Order,
          [this](const WideString& Text) { return ParseVerbOrder(Text) == FVerbOrder; },
          JoinVerbOrder(FVerbOrder, FOrderSpaces));
    }
  }

  // A handler may write any key: then every entry's key is looked for.
  const TFieldScope<bool> Missing(FShellMissing, ShellMissing && !FCreateEntryEvent);
  // Fixed before the first pass: entries an OnCreateEntry handler adds wait for the next save.
  const int Count = FItems->Count();
  for (int I = 0; I < Count; ++I) {
    const TContextMenuItem& Item = *FItems->Items(I);
    // Also when the entry's save fails: no pointer to it outlives this pass.
    const TPointerScope<const TContextMenuItem> Options(FSavedOptions, &Item);
    if (!FCreateEntryEvent) {
      // Nothing but a handler could destroy the entry meanwhile.
      CreateRegistryEntry(Reg, Item.Name(), Item.Caption(), Item.Command(), Item.Icon());
      continue;
    }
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
    // Called outside a save: a place, a reader, a notice and a record of its own, and a dry
    // run as a save's.
    const TContextMenuPlace Own = Place();
    const TPointerScope<const TContextMenuPlace> Saving(FSavePlace, &Own);
    const TShellNotice Notice(FWrites, FExt, FShellObject);
    const TRegChanges Changes(FDryRun, FChanges);
    const TDryRunKeep<TKnownValues> Known(*FKnown, FDryRun);
    TRegistry Stored(KEY_READ);
    Stored.SetRootKey(Own.RootKey);
    const TPointerScope<TRegistry> Scope(FStoredReader, &Stored);
    CreateRegistryEntry(ARegistry, AName, ACaption, ACommand, AIcon);
    return;
  }
  const TContextMenuPlace& Where = *FSavePlace;
  FKnown->Adopt(Where);
  // The entry of this pass, for what the arguments do not carry; a call from a handler of
  // OnCreateEntry has none. Its fields are copied: the entry itself may go in that handler.
  const TContextMenuItem* const Saved = std::exchange(FSavedOptions, nullptr);
  using F = TContextMenuItem::TField;
  const auto Set = [Saved](F Field) { return Saved && Saved->Assigned(Field); };
  // A verb an AllVerbs load read gets only the fields a host assigned since.
  const bool OnlyAssigned = Saved && Saved->FLoadedVerb && FKnown->AllVerbs;
  const bool WriteCaption = !OnlyAssigned || Set(F::fCaption);
  const bool WriteIcon = !OnlyAssigned || Set(F::fIcon);
  const bool WriteCommand = !OnlyAssigned || Set(F::fCommand);
  // Text a host set as wide text is stored exactly so.
  const std::optional<WideString> WideCaption =
      Set(F::fWideCaption) ? std::optional(Saved->WideCaption()) : std::nullopt;
  const std::optional<WideString> WideCommand =
      Set(F::fWideCommand) ? std::optional(Saved->WideCommand()) : std::nullopt;
  // Options only as a host set them: what a load read stays as it is, and an entry made anew
  // under a loaded name leaves the stored ones alone.
  const bool SetExtended = Set(F::fExtended), SetDisabled = Set(F::fDisabled);
  const bool SetPosition = Set(F::fPosition);
  const bool Extended = SetExtended && Saved->Extended();
  const bool Disabled = SetDisabled && Saved->Disabled();
  const TContextMenuPosition Position =
      SetPosition ? Saved->Position() : TContextMenuPosition::None;

  TKnownValues::TEntry& Known = FKnown->Entries[AName];
  const std::u16string_view Shell = ContextRegPathShell;
  WideString EntryKey;
  EntryKey.reserve(Where.VerbsKey.size() + Shell.size() + 1 + AName.size());
  EntryKey.append(Where.VerbsKey).append(Shell).append(1, u'\\').append(AName);
  const auto Exactly = [](const WideString& Value) {
    return [&Value](const WideString& Text) { return Text == Value; };
  };
  // With the shell key missing when the save began, only an earlier entry of this save under
  // the same name can have made the key.
  const bool MayExist = !FShellMissing || Known.SavedIn == FKnown->Save;
  Known.SavedIn = FKnown->Save;
  bool EntryStored = false;
  {
    TKeySave Entry(*FStoredReader, ARegistry, EntryKey, MayExist, FWrites);
    EntryStored = Entry.Exists();
    if (WideCaption) {
      Entry.Text(kDefaultValue, Known.Caption, KnownText(*WideCaption), Exactly(*WideCaption),
                 *WideCaption);
    } else if (WriteCaption) {
      Entry.Text(kDefaultValue, Known.Caption, KnownText(ACaption),
                 [&](const WideString& Text) { return ShortString(Text) == ACaption; },
                 ACaption.ToWide());
    }
    if (WriteIcon) Entry.Text(kIconValue, Known.Icon, KnownText(AIcon), Exactly(AIcon), AIcon);
    if (SetExtended) Entry.Flag(ContextRegValueExtended, Known.Extended, Extended);
    if (SetDisabled) Entry.Flag(ContextRegValueLegacyDisable, Known.Disabled, Disabled);
    if (SetPosition) Entry.Position(Known.Position, Position);
  }
  if (WriteCommand || WideCommand) {
    const WideString CommandPath = EntryKey + ContextRegPathCommand;
    TKeySave CommandKey(*FStoredReader, ARegistry, CommandPath, EntryStored, FWrites);
    if (WideCommand) {
      CommandKey.Text(kDefaultValue, Known.Command, KnownText(*WideCommand),
                      Exactly(*WideCommand), *WideCommand);
    } else {
      CommandKey.Text(kDefaultValue, Known.Command, KnownText(ACommand),
                      [&](const WideString& Text) { return AnsiString(Text) == ACommand; },
                      ACommand.ToWide());
    }
  }

  if (FCreateEntryEvent) FCreateEntryEvent(this);
}
