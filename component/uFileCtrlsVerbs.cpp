/*
 * Reads one verb key of the registry into a TContextMenuVerb and turns such a verb into an entry
 * of the component. Read works through a single TRegistry with one open key at a time: first the
 * verb key's values, then its subkey names, then the command key, and from these it derives the
 * kind, the shown caption and the sub-verbs. VerbsBelow calls Read again for each verb of a
 * submenu, but asks for no further sub-verbs, so the nesting ends there. AddLoadedVerb then takes
 * over the finished verb.
 */
#include "component/uFileCtrlsVerbs.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/shell/Shell.h"

namespace {

// Names two things Read looks for: a value holding the path of a shared key, and a subkey holding
// the verb's own sub-verbs.
constexpr char16_t kSubCommandsKey[] = u"ExtendedSubCommandsKey";

// The open key's values, listed once: a verb has few of them.
class TValues {
 public:
  // Without an open key the list stays empty and every lookup answers "missing". Text and Dword
  // still read through the registry object, so the key must stay open while they are used.
  explicit TValues(TRegistry& AReg) : FReg(AReg) {
    if (FReg.HasCurrentKey()) FReg.GetValueNames(FNames);
  }
  [[nodiscard]] bool Has(std::u16string_view Name) const {
    return std::any_of(FNames.begin(), FNames.end(),
                       [Name](const WideString& N) { return WideSameName(N, Name); });
  }
  // Its text when it exists and reads as text; AExpands tells whether it is REG_EXPAND_SZ.
  [[nodiscard]] std::optional<WideString> Text(const WideString& Name,
                                               bool* AExpands = nullptr) const {
    if (!Has(Name)) return std::nullopt;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    if (!FReg.ReadRawData(Name, Type, Data)) return std::nullopt;
    auto Read = RegDataText(Type, Data);
    // AExpands is written only for a value that reads as text; otherwise the caller's flag keeps
    // what it had.
    if (Read && AExpands) {
      *AExpands = Type == static_cast<std::uint32_t>(TRegDataType::ExpandString);
    }
    return Read;
  }
  [[nodiscard]] std::optional<std::uint32_t> Dword(const WideString& Name) const {
    if (!Has(Name)) return std::nullopt;
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    if (!FReg.ReadRawData(Name, Type, Data)) return std::nullopt;
    if (Type != kRegDword || Data.size() != 4) {
      return std::nullopt;
    }
    // Lowest byte first: 20 00 00 00 gives 0x20. The last byte is cast before its shift, since
    // 0x80 and above would not fit a signed int.
    return static_cast<std::uint32_t>(Data[0] | Data[1] << 8 | Data[2] << 16 |
                                      static_cast<std::uint32_t>(Data[3]) << 24);
  }

 private:
  TRegistry& FReg;
  TStringList FNames;
};

constexpr std::uint32_t kSeparatorBefore = 0x20;  // ECF_SEPARATORBEFORE
constexpr std::uint32_t kSeparatorAfter = 0x40;   // ECF_SEPARATORAFTER

// The verbs below a shell key, each read whole, without their own sub-verbs.
std::vector<TContextMenuVerb> VerbsBelow(const TContextMenuVerbReader& AReader, TRootKey ARoot,
                                         const WideString& AShellKey) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(ARoot);
  TStringList Names;
  // A shell key that does not open leaves no names, and the result is an empty list.
  if (Reg.OpenKeyReadOnly(AShellKey)) Reg.GetKeyNames(Names);
  std::vector<TContextMenuVerb> Verbs;
  Verbs.reserve(Names.size());
  for (const WideString& Name : Names) {
    Verbs.push_back(AReader.Read(Reg, AShellKey + u"\\" + Name, Name, nullptr));
  }
  return Verbs;
}

}  // namespace

TContextMenuVerb TContextMenuVerbReader::Read(TRegistry& AReg, const WideString& AKey,
                                              const WideString& AName,
                                              std::vector<TContextMenuVerb>* ASubVerbs,
                                              TContextMenuVerbOptions* AOptions) const {
  TContextMenuVerb Verb;
  Verb.FName = AName;
  AReg.CloseKey();
  // A key that does not open is no error: the verb then has its name and no values.
  static_cast<void>(AReg.OpenKeyReadOnly(AKey));
  std::optional<WideString> MuiVerb, SharedSubVerbs;
  bool Handler = false, Submenu = false;
  {
    const TValues Values(AReg);
    const auto Caption = Values.Text(u"");
    Verb.FWideCaption = Caption.value_or(WideString());
    Verb.FCaption = ShortString(Verb.FWideCaption);
    const auto Icon = Values.Text(u"icon", &Verb.FIconExpands);
    Verb.FIcon = Icon.value_or(WideString());
    MuiVerb = Values.Text(u"MUIVerb");
    Verb.FAppliesTo = Values.Text(u"AppliesTo");
    Verb.FMultiSelectModel = Values.Text(u"MultiSelectModel");
    Verb.FHasLUAShield = Values.Has(u"HasLUAShield");
    Verb.FNeverDefault = Values.Has(u"NeverDefault");
    Verb.FProgrammaticAccessOnly = Values.Has(u"ProgrammaticAccessOnly");
    Verb.FCommandFlags = Values.Dword(u"CommandFlags");
    const std::uint32_t Flags = Verb.FCommandFlags.value_or(0);
    // Either the named value or the flag bit is enough: CommandFlags 0x60 sets both separators.
    Verb.FSeparatorBefore = Values.Has(u"SeparatorBefore") || (Flags & kSeparatorBefore) != 0;
    Verb.FSeparatorAfter = Values.Has(u"SeparatorAfter") || (Flags & kSeparatorAfter) != 0;
    Verb.FSubCommands = Values.Text(u"SubCommands");
    SharedSubVerbs = Values.Text(kSubCommandsKey);
    Handler = Values.Has(u"ExplorerCommandHandler");
    // Counts the values whatever their type, so one that is no text still makes a submenu, though
    // it gives no path to follow.
    Submenu = Values.Has(u"SubCommands") || Values.Has(kSubCommandsKey);
    if (AOptions) {
      AOptions->Extended = Values.Has(ContextRegValueExtended);
      AOptions->Disabled = Values.Has(ContextRegValueLegacyDisable);
      const auto Position = Values.Text(ContextRegValuePosition);
      AOptions->Position = Position ? ContextMenuPositionOf(*Position) : TContextMenuPosition::None;
      AOptions->HasCaption = Caption.has_value();
      AOptions->HasIcon = Icon.has_value();
    }
  }
  // The verb key's subkeys, listed once, tell whether its command and submenu keys exist; a
  // key that could not be opened or listed, or has none, is asked for each.
  TStringList SubKeys;
  // Has to run before the CloseKey below, while the verb key is still the open one.
  if (AReg.HasCurrentKey()) AReg.GetKeyNames(SubKeys);
  const auto Listed = [&SubKeys](std::u16string_view Name) {
    return SubKeys.empty() ||
           std::any_of(SubKeys.begin(), SubKeys.end(),
                       [Name](const WideString& N) { return WideSameName(N, Name); });
  };
  const WideString OwnSubVerbs = AKey + u"\\" + kSubCommandsKey;
  const bool OwnSubKey = Listed(kSubCommandsKey) && AReg.KeyExists(OwnSubVerbs);
  Submenu = Submenu || OwnSubKey;

  AReg.CloseKey();
  if (Listed(u"command") && AReg.OpenKeyReadOnly(AKey + ContextRegPathCommand)) {
    const TValues Values(AReg);
    const auto Command = Values.Text(u"", &Verb.FCommandExpands);
    Verb.FHasCommand = Command.has_value();
    Verb.FWideCommand = Command.value_or(WideString());
    // A handler can be named in either key, so the kind is settled only after both are read.
    Handler = Handler || Values.Has(u"DelegateExecute");
  }
  AReg.CloseKey();
  Verb.FCommand = AnsiString(Verb.FWideCommand);

  // Handler wins over Submenu: a verb with both ExplorerCommandHandler and SubCommands is a
  // Handler, and its sub-verbs are not read.
  Verb.FKind = Handler   ? TContextMenuVerbKind::Handler
               : Submenu ? TContextMenuVerbKind::Submenu
                         : TContextMenuVerbKind::Command;
  // The shown caption is MUIVerb, else the default value, else the key's name: a key "open" with
  // neither value shows "open".
  const WideString Fallback = Verb.FWideCaption.empty() ? AName : Verb.FWideCaption;
  if (MuiVerb && !MuiVerb->empty()) {
    // An indirect string that does not resolve (always so off Windows) shows the default value.
    Verb.FShownCaption =
        MuiVerb->front() == u'@' ? LoadIndirectString(*MuiVerb).value_or(Fallback) : *MuiVerb;
  } else {
    Verb.FShownCaption = Fallback;
  }
  Verb.FIconFound = IconFileFound(Verb.FIcon);

  if (ASubVerbs && Verb.FKind == TContextMenuVerbKind::Submenu) {
    // The verb's own subkey goes before the shared path. A submenu known by its SubCommands value
    // alone leaves ASubVerbs untouched.
    if (OwnSubKey) {
      *ASubVerbs = VerbsBelow(*this, AReg.RootKey(), OwnSubVerbs + ContextRegPathShell);
    } else if (SharedSubVerbs && !SharedSubVerbs->empty()) {
      // In the scope's own classes first: Wine's classes root does not merge the user's.
      WideString Shared = *SharedSubVerbs + ContextRegPathShell;
      // "\Foo\shell" becomes "Foo\shell", a path relative to the root that can follow
      // ClassesPrefix.
      if (Shared.front() == u'\\') Shared.erase(0, 1);
      TRegistry Probe(KEY_READ);
      Probe.SetRootKey(Root);
      const bool InScope = Root != HKEY_CLASSES_ROOT && Probe.KeyExists(ClassesPrefix + Shared);
      *ASubVerbs = InScope ? VerbsBelow(*this, Root, ClassesPrefix + Shared)
                           : VerbsBelow(*this, HKEY_CLASSES_ROOT, Shared);
    }
  }
  return Verb;
}

// Fills the fields directly, because the setters would mark them as assigned by a host and SetIcon
// would raise for a missing file. SetName alone is called, so a name it refuses still ends the
// load with its exception.
void TContextMenu::AddLoadedVerb(TContextMenuVerb AVerb, std::vector<TContextMenuVerb> ASubVerbs,
                                 const TLoadedOptions& AOptions) {
  TContextMenuItem* Item = FItems->Add();
  Item->SetName(AVerb.Name());
  Item->FCaption = AVerb.Caption();
  Item->FWideCaption = AVerb.WideCaption();
  Item->FCommand = AVerb.Command();
  Item->FWideCommand = AVerb.WideCommand();
  // Kept as stored: a missing file is marked (IconFound), and ends no load.
  Item->FIcon = AVerb.Icon();
  Item->FExtended = AOptions.Extended;
  Item->FDisabled = AOptions.Disabled;
  Item->FPosition = AOptions.Position;
  Item->FOrigin = AOptions.Origin;
  // Moves the verb away, so every copy from AVerb has to come before this.
  Item->FRead = std::make_unique<TContextMenuVerb>(std::move(AVerb));
  Item->FSubVerbs = std::move(ASubVerbs);
  Item->FAssigned = 0;
  // Set after SetName, which clears it when the name differs from the default one.
  Item->FLoadedVerb = true;
  // Comes last, so that the handler meets a complete entry.
  if (FCreateItemEvent) FCreateItemEvent(this);
}
