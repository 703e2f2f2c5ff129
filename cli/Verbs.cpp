#include "cli/Verbs.h"

#include <string_view>
#include <utility>
#include <vector>

#include "cli/Console.h"
#include "cli/VerbText.h"
#include "component/RegFile.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace shellverbs {

namespace {

// The first name of a key path and the rest after its backslash.
std::pair<std::u16string_view, std::u16string_view> SplitFirst(std::u16string_view Path) {
  const auto Slash = Path.find(u'\\');
  if (Slash == std::u16string_view::npos) return {Path, {}};
  return {Path.substr(0, Slash), Path.substr(Slash + 1)};
}

// Where the keys of a .reg file belong, as far as its first key below a classes root tells.
struct TFilePlace {
  std::optional<TContextMenuScope> Scope;
  bool System = false;
};

TFilePlace PlaceOfKeys(const std::vector<TRegFileKey>& Keys) {
  for (const TRegFileKey& Key : Keys) {
    auto [Root, Path] = SplitFirst(Key.Path);
    const std::optional<TRootKey> RootKey = RootKeyOfName(Root);
    const std::optional<TContextMenuScope> Scope =
        RootKey ? ContextMenuScopeOfRoot(*RootKey) : std::nullopt;
    if (!Scope) continue;
    const std::u16string_view Prefix = ContextMenuScopeRoot(*Scope).ClassesPrefix;
    if (Path.size() < Prefix.size() || !WideSameName(Path.substr(0, Prefix.size()), Prefix)) {
      continue;
    }
    Path.remove_prefix(Prefix.size());
    return {Scope, WideSameName(SplitFirst(Path).first, u"SystemFileAssociations")};
  }
  return {};
}

Exception NoVerb(TContextMenu& Menu, const WideString& Name) {
  const TContextMenuPlace Where = Menu.Place();
  return Exception(u"No verb \"" + Name + u"\" in " +
                   Utf8ToWide(JsonKey(Where.RootKey, Where.VerbsKey + ContextRegPathShell)));
}

// Runs the component's write and gives its changes. A write the registry refused after others
// were made raises EWritesCutShort with those, so that the log still shows what was changed.
template <class TWrite>
TChanges Written(TContextMenu& AMenu, TWrite AWrite) {
  try {
    AWrite();
  } catch (const Exception& E) {
    if (AMenu.DryRun() || AMenu.Changes().empty()) throw;
    throw EWritesCutShort(E.Message(), AMenu.Changes());
  }
  return AMenu.Changes();
}

}  // namespace

ShortString ExtOf(const std::string& AExt) {
  std::string_view Ext(AExt);
  if (!Ext.empty() && Ext.front() == '.') Ext.remove_prefix(1);
  return ShortString(Utf8ToWide(Ext));
}

TChanges SetVerb(const std::string& AExt, const TPlace& APlace, const std::string& AName,
                 const TVerbChange& AChange) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  // The save then writes only what is set here.
  const WideString Name = Wide(AName);
  TContextMenuItem* Item = LoadOnlyVerb(Menu, Name);
  // Every check runs before the save: a refused one writes nothing.
  if (Item && AChange.Command && Item->Kind() != TContextMenuVerbKind::Command) {
    // A command line beside its sub-verbs or its COM object would change what the verb is.
    throw Exception(u"The verb \"" + Item->Name() + u"\" runs no command line (" +
                    (Item->Kind() == TContextMenuVerbKind::Submenu ? u"a submenu"
                                                                    : u"a COM verb") +
                    u"): --command is not set on it");
  }
  if (!Item) {
    // A verb without a command would show an entry that does nothing.
    if (!AChange.Command) throw EUsageError(u"a new verb needs --command");
    Item = Menu.Items().Add();
    Item->SetName(Name);
  }
  // Stored exactly as given, whatever the narrow code page holds.
  if (AChange.Caption) Item->SetWideCaption(Wide(*AChange.Caption));
  if (AChange.Command) Item->SetWideCommand(Wide(*AChange.Command));
  if (AChange.Icon) Item->SetIcon(Wide(*AChange.Icon));
  if (AChange.Extended) Item->SetExtended(*AChange.Extended);
  if (AChange.Position) Item->SetPosition(*AChange.Position);
  return Written(Menu, [&Menu] { Menu.SaveToRegistry(); });
}

TChanges SetVerbDisabled(const std::string& AExt, const TPlace& APlace,
                         const std::string& AName, bool ADisabled) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  const WideString Name = Wide(AName);
  TContextMenuItem* Item = LoadOnlyVerb(Menu, Name);
  if (!Item) throw NoVerb(Menu, Name);
  Item->SetDisabled(ADisabled);
  return Written(Menu, [&Menu] { Menu.SaveToRegistry(); });
}

TChanges OrderVerbs(const std::string& AExt, const TPlace& APlace,
                    const std::vector<std::string>& ANames) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  // Every verb, so that any of them may be named; the save then writes the order alone.
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  Menu.LoadFromRegistry();
  std::vector<WideString> Order;
  for (const std::string& Given : ANames) {
    const WideString Name = Wide(Given);
    const TContextMenuItem* Found = nullptr;
    for (int I = 0; I < Menu.Items().Count() && !Found; ++I) {
      if (WideSameName(Menu.Items()[I]->Name(), Name)) Found = Menu.Items()[I];
    }
    if (!Found) throw NoVerb(Menu, Name);
    for (const WideString& Earlier : Order) {
      if (WideSameName(Earlier, Name)) {
        throw EUsageError(u"the verb \"" + Name + u"\" is named twice");
      }
    }
    Order.push_back(Found->Name());
  }
  Menu.SetVerbOrder(Order);
  return Written(Menu, [&Menu] { Menu.SaveToRegistry(); });
}

TChanges RemoveVerb(const std::string& AExt, const TPlace& APlace, const std::string& AName) {
  TMenu M(AExt, APlace);
  const WideString Name = Wide(AName);
  bool Removed = false;
  TChanges Changes = Written(M.Menu, [&] { Removed = M.Menu.RemoveVerb(Name); });
  if (!Removed) throw NoVerb(M.Menu, Name);
  return Changes;
}

std::string ExportVerbs(const std::string& AExt, const TPlace& APlace) {
  TMenu M(AExt, APlace);
  std::string Bytes = M.Menu.ExportToBytes();
  // A file without keys would restore nothing: no backup is better than an empty one.
  if (ParseRegFile(Bytes).empty()) {
    const TContextMenuPlace Where = M.Menu.Place();
    const std::string Ext = JsonKey(Where.RootKey, Where.ExtKey);
    const std::string Verbs = JsonKey(Where.RootKey, Where.VerbsKey + ContextRegPathShell);
    std::string Message("Nothing to export: ");
    if (WideSameName(Where.ExtKey, Where.VerbsKey)) {
      Append(Message, Ext, " does not exist");
    } else {
      Append(Message, "neither ", Ext, " nor ", Verbs, " exists");
    }
    throw Exception(Wide(Message));
  }
  return Bytes;
}

void ExportVerbsToFile(const std::string& AExt, const TPlace& APlace, const std::string& AFile) {
  const std::string Bytes = ExportVerbs(AExt, APlace);
  // The old file stays as it was until the new one is complete.
  TStagedFile Staged(Wide(AFile), Bytes, false);
  if (!Staged.Written() || !Staged.Replace(Wide(AFile))) {
    throw ERegFileError(u"Cannot write the file \"" + Wide(AFile) + u"\"");
  }
}

TChanges ImportVerbs(const std::string& AExt, std::string_view ABytes,
                     std::optional<TContextMenuScope> AScope,
                     std::optional<TContextMenuTarget> ATarget, const TPlace& AOptions,
                     TRegImportMode AMode) {
  // The component's own reading of the file, only to learn whose keys it holds; the import
  // reads and checks it again, whole, before its first write.
  const TFilePlace File = PlaceOfKeys(ParseRegFile(ABytes));
  TPlace Place = AOptions;
  Place.Scope = AScope.value_or(File.Scope.value_or(kWriteScope));
  Place.Target = ATarget.value_or(File.System ? TContextMenuTarget::System : kWriteTarget);
  TMenu M(AExt, Place);
  if (!Place.BackupFolder.empty() && !Place.DryRun) {
    static_cast<void>(WriteRegFileBackup(M.Menu));
  }
  return Written(M.Menu, [&] { M.Menu.ImportFromBytes(ABytes, AMode); });
}

TChanges ImportVerbsFromFile(const std::string& AExt, const std::string& AFile,
                             std::optional<TContextMenuScope> AScope,
                             std::optional<TContextMenuTarget> ATarget, const TPlace& AOptions,
                             TRegImportMode AMode) {
  std::string Bytes;
  if (!ReadWholeFile(Wide(AFile), Bytes)) {
    throw ERegFileError(u"Cannot read the file \"" + Wide(AFile) + u"\"");
  }
  return ImportVerbs(AExt, Bytes, AScope, ATarget, AOptions, AMode);
}

}  // namespace shellverbs
