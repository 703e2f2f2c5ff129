#include "cli/Verbs.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/Console.h"
#include "component/RegFile.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#ifndef _WIN32
#include "component/DesktopProjection.h"
#endif

namespace shellverbs {

namespace {

constexpr char16_t kClassesPrefix[] = u"Software\\Classes\\";

// Appends the parts in order. Building text by appending, not by operator+ on temporaries,
// which the 32-bit cross compiler misreads as overlapping copies.
template <class... TParts>
void Append(std::string& Out, const TParts&... Parts) {
  (Out.append(Parts), ...);
}

WideString Wide(const std::string& Utf8) { return Utf8ToWide(Utf8); }
std::string Utf8(std::u16string_view Text) { return WideToUtf8(Text); }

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

// A key path with its root for text output: each name made printable, the separators kept (a
// key name has no backslash, so every "\x" left in a name is an escape).
std::string PrintableKey(std::uint32_t Root, std::u16string_view Path) {
  std::string Out = RootName(Root);
  while (!Path.empty()) {
    const auto Slash = Path.find(u'\\');
    Out += '\\';
    Out += Printable(Path.substr(0, Slash));
    if (Slash == std::u16string_view::npos) break;
    Path.remove_prefix(Slash + 1);
  }
  return Out;
}

// The same path in JSON: the text itself.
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

// A component on the extension, scope and target of a command.
struct TMenu {
  TContextMenu Menu{nullptr};
  TMenu(const std::string& AExt, const TPlace& APlace) {
    Menu.SetExt(ExtOf(AExt));
    Menu.SetScope(APlace.Scope);
    Menu.SetTarget(APlace.Target);
    Menu.SetBackupFolder(Utf8ToWide(APlace.BackupFolder));
  }
};

// The loaded verb of that name, letter case aside, as the only entry left: the save writes
// every entry it holds, also the missing values of verbs the command was not about. Nothing
// when the name is not there (and no entry is left then).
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

// The verbs key of a place as a key below the classes root, to compare with Explorer's.
WideString BelowClasses(const TContextMenuPlace& Place) {
  const std::u16string_view Prefix(kClassesPrefix);
  std::u16string_view Key(Place.VerbsKey);
  if (Place.RootKey != HKEY_CLASSES_ROOT && Key.size() >= Prefix.size() &&
      WideSameName(Key.substr(0, Prefix.size()), Prefix)) {
    Key.remove_prefix(Prefix.size());
  }
  return WideString(Key);
}

std::string OptionsText(const TContextMenuItem& Item) {
  std::string Out;
  const auto Add = [&Out](const std::string& Option) {
    if (!Out.empty()) Out += ", ";
    Out += Option;
  };
  if (Item.Extended()) Add("extended");
  if (Item.Disabled()) Add("disabled");
  if (Item.Position() != TContextMenuPosition::None) {
    std::string Position("position ");
    Append(Position, PositionName(Item.Position()));
    Add(Position);
  }
  return Out.empty() ? "none" : Out;
}

const char* ReasonName(TExplorerKeyReason Reason) {
  switch (Reason) {
    case TExplorerKeyReason::UserChoice:
      return "userChoice";
    case TExplorerKeyReason::ProgId:
      return "progId";
    case TExplorerKeyReason::Extension:
      return "extension";
  }
  return "";
}

std::string ReasonText(const TExplorerKey& Key) {
  switch (Key.Reason) {
    case TExplorerKeyReason::UserChoice:
      return "the program the user chose for the extension (UserChoice), registered";
    case TExplorerKeyReason::ProgId:
      return "the ProgID the extension key names, registered";
    case TExplorerKeyReason::Extension:
      return "no registered ProgID: the extension key itself";
  }
  return "";
}

// What was found on the way, for text output.
std::string FoundText(const WideString& Name) {
  if (Name.empty()) return "none";
  std::string Out;
  Append(Out, "\"", Printable(Name), "\"");
  return Out;
}

std::string Dump(const nlohmann::ordered_json& Json) {
  // Every text here came through WideToUtf8, which never yields invalid UTF-8; replace anyway
  // rather than throw.
  return Json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// The first name of a key path and the rest after its backslash.
std::pair<std::u16string_view, std::u16string_view> SplitFirst(std::u16string_view Path) {
  const auto Slash = Path.find(u'\\');
  if (Slash == std::u16string_view::npos) return {Path, {}};
  return {Path.substr(0, Slash), Path.substr(Slash + 1)};
}

// Where the keys of a .reg file belong, as far as they tell it.
struct TFilePlace {
  std::optional<std::string> Ext;
  std::optional<TContextMenuScope> Scope;
  bool System = false;
};

TFilePlace PlaceOfKeys(const std::vector<TRegFileKey>& Keys) {
  TFilePlace Result;
  for (const TRegFileKey& Key : Keys) {
    auto [Root, Path] = SplitFirst(Key.Path);
    std::optional<TContextMenuScope> Scope;
    if (WideSameName(Root, u"HKEY_CLASSES_ROOT")) Scope = TContextMenuScope::Classes;
    if (WideSameName(Root, u"HKEY_CURRENT_USER")) Scope = TContextMenuScope::User;
    if (WideSameName(Root, u"HKEY_LOCAL_MACHINE")) Scope = TContextMenuScope::Machine;
    if (!Scope) continue;
    if (*Scope != TContextMenuScope::Classes) {
      const std::u16string_view Prefix(kClassesPrefix);
      if (Path.size() < Prefix.size() || !WideSameName(Path.substr(0, Prefix.size()), Prefix)) {
        continue;
      }
      Path.remove_prefix(Prefix.size());
    }
    auto [First, Rest] = SplitFirst(Path);
    if (WideSameName(First, u"SystemFileAssociations")) {
      Result.System = true;
      First = SplitFirst(Rest).first;
    }
    if (Result.Ext || First.empty() || (First != u"*" && First.front() != u'.')) continue;
    if (First.front() == u'.') First.remove_prefix(1);
    Result.Ext = Utf8(First);
    Result.Scope = Scope;
  }
  return Result;
}

}  // namespace

ShortString ExtOf(const std::string& AExt) {
  std::string_view Ext(AExt);
  if (!Ext.empty() && Ext.front() == '.') Ext.remove_prefix(1);
  return ShortString(Utf8ToWide(Ext));
}

std::string ListVerbs(const std::string& AExt, const TPlace& APlace, bool AJson) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  Menu.LoadFromRegistry();
  const TContextMenuPlace Where = Menu.Place();
  const TExplorerKey Explorer = Menu.ExplorerKey();
  const bool ExplorerReadsHere = WideSameName(BelowClasses(Where), Explorer.Key);

  const WideString Ext = Menu.Ext().ToWide();
#ifndef _WIN32
  // Whether the Linux desktop's menus hold each verb ("projected"), or why not.
  const TDesktopReport Desktop = DesktopStates(Ext);
  const auto DesktopOf = [&](const TContextMenuItem& Item) {
    return DesktopStatusText(Desktop, BelowClasses(Where) + ContextRegPathShell + u"\\" +
                                          Item.Name());
  };
#endif
  if (AJson) {
    nlohmann::ordered_json Json;
    Json["ext"] = Utf8(Ext);
    Json["explorerKey"] = Utf8(Explorer.Key);
    Json["verbs"] = nlohmann::ordered_json::array();
    for (int I = 0; I < Menu.Items().Count(); ++I) {
      const TContextMenuItem& Item = *Menu.Items()[I];
      Json["verbs"].push_back({
          {"name", Utf8(Item.Name())},
          {"caption", Utf8(Item.Caption().ToWide())},
          {"command", Utf8(Item.Command().ToWide())},
          {"icon", Utf8(Item.Icon())},
          {"extended", Item.Extended()},
          {"disabled", Item.Disabled()},
          {"position", PositionName(Item.Position())},
          {"origin", OriginName(Item.Origin())},
          {"shown", ExplorerReadsHere && !Item.Disabled()},
      });
#ifndef _WIN32
      Json["verbs"].back()["desktop"] = Utf8(DesktopOf(Item));
#endif
    }
    return Dump(Json);
  }

  std::string Out;
  Append(Out, "Verbs of ", Printable(ExtStrToRegKey(Ext)), " in ",
         PrintableKey(Where.RootKey, Where.VerbsKey + ContextRegPathShell), "\n");
  Append(Out, "Explorer reads ",
         PrintableKey(HKEY_CLASSES_ROOT, Explorer.Key + ContextRegPathShell), "\n");
  if (Menu.Items().Count() == 0) Out += "No verbs.\n";
  for (int I = 0; I < Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    Append(Out, "\n", Printable(Item.Name()), "\n");
    Append(Out, "  caption  ", Printable(Item.Caption().ToWide()), "\n");
    Append(Out, "  command  ", Printable(Item.Command().ToWide()), "\n");
    Append(Out, "  icon     ", Printable(Item.Icon()), "\n");
    Append(Out, "  options  ", OptionsText(Item), "\n");
    Append(Out, "  origin   ", OriginName(Item.Origin()), "\n");
    Append(Out, "  shown    ", ExplorerReadsHere && !Item.Disabled() ? "yes" : "no", "\n");
#ifndef _WIN32
    Append(Out, "  desktop  ", Printable(DesktopOf(Item)), "\n");
#endif
  }
  return Out;
}

std::string DescribeWhere(const std::string& AExt, std::optional<TContextMenuScope> AScope,
                          std::optional<TContextMenuTarget> ATarget, bool AJson) {
  static constexpr std::array Scopes{TContextMenuScope::Classes, TContextMenuScope::User,
                                     TContextMenuScope::Machine};
  static constexpr std::array Targets{TContextMenuTarget::Extension,
                                      TContextMenuTarget::Explorer, TContextMenuTarget::System};
  TMenu M(AExt, {});
  TContextMenu& Menu = M.Menu;
  const TExplorerKey Explorer = Menu.ExplorerKey();
  const WideString Ext = Menu.Ext().ToWide();

  nlohmann::ordered_json Places = nlohmann::ordered_json::array();
  std::string Lines;
  for (const auto Scope : Scopes) {
    if (AScope && *AScope != Scope) continue;
    for (const auto Target : Targets) {
      if (ATarget && *ATarget != Target) continue;
      Menu.SetScope(Scope);
      Menu.SetTarget(Target);
      nlohmann::ordered_json Place{{"scope", ScopeName(Scope)}, {"target", TargetName(Target)}};
      std::string Line;
      Append(Line, "  ", ScopeName(Scope), " ", TargetName(Target), ": ");
      try {
        const TContextMenuPlace Where = Menu.Place();
        const WideString Shell = Where.VerbsKey + ContextRegPathShell;
        Place["key"] = JsonKey(Where.RootKey, Shell);
        Line += PrintableKey(Where.RootKey, Shell);
      } catch (const Exception& E) {
        // A target that cannot be used here is part of the answer, not a failure.
        Place["error"] = Utf8(E.Message());
        Append(Line, "cannot be used: ", Printable(E.Message()));
      }
      Places.push_back(std::move(Place));
      Append(Lines, Line, "\n");
    }
  }

  if (AJson) {
    nlohmann::ordered_json Json{{"ext", Utf8(Ext)},
                        {"explorerKey", Utf8(Explorer.Key)},
                        {"reason", ReasonName(Explorer.Reason)},
                        {"userChoice", Utf8(Explorer.UserChoice)},
                        {"progId", Utf8(Explorer.ProgId)},
                        {"places", std::move(Places)}};
    return Dump(Json);
  }
  std::string Out;
  Append(Out, "Explorer reads the verbs of ", Printable(ExtStrToRegKey(Ext)), " from ",
         PrintableKey(HKEY_CLASSES_ROOT, Explorer.Key + ContextRegPathShell), "\n");
  Append(Out, "  because: ", ReasonText(Explorer), "\n");
  Append(Out, "  user choice: ", FoundText(Explorer.UserChoice), "\n");
  Append(Out, "  ProgID of the extension key: ", FoundText(Explorer.ProgId), "\n");
  Append(Out, "A new verb is written to (scope target: key):\n", Lines);
  return Out;
}

void SetVerb(const std::string& AExt, const TPlace& APlace, const std::string& AName,
             const TVerbChange& AChange) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  Menu.LoadFromRegistry();
  const WideString Name = Wide(AName);
  TContextMenuItem* Item = KeepOnlyVerb(Menu, Name);
  // Every check runs before the save: a refused one writes nothing.
  if (!Item) {
    Item = Menu.Items().Add();
    Item->SetName(Name);
  }
  if (AChange.Caption) Item->SetCaption(ShortString(Wide(*AChange.Caption)));
  if (AChange.Command) Item->SetCommand(AnsiString(Wide(*AChange.Command)));
  if (AChange.Icon) Item->SetIcon(Wide(*AChange.Icon));
  if (AChange.Extended) Item->SetExtended(*AChange.Extended);
  if (AChange.Position) Item->SetPosition(*AChange.Position);
  Menu.SaveToRegistry();
}

void SetVerbDisabled(const std::string& AExt, const TPlace& APlace, const std::string& AName,
                     bool ADisabled) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  Menu.LoadFromRegistry();
  const WideString Name = Wide(AName);
  TContextMenuItem* Item = KeepOnlyVerb(Menu, Name);
  if (!Item) {
    const TContextMenuPlace Where = Menu.Place();
    throw Exception(u"No verb \"" + Name + u"\" in " +
                    Utf8ToWide(JsonKey(Where.RootKey, Where.VerbsKey + ContextRegPathShell)));
  }
  Item->SetDisabled(ADisabled);
  Menu.SaveToRegistry();
}

std::string ExportVerbs(const std::string& AExt, const TPlace& APlace) {
  TMenu M(AExt, APlace);
  return M.Menu.ExportToBytes();
}

void ExportVerbsToFile(const std::string& AExt, const TPlace& APlace, const std::string& AFile) {
  TMenu M(AExt, APlace);
  M.Menu.ExportToFile(Wide(AFile));
}

void ImportVerbs(std::string_view ABytes, std::optional<TContextMenuScope> AScope,
                 std::optional<TContextMenuTarget> ATarget, const std::string& ABackupFolder) {
  // The component's own reading of the file, only to learn whose keys it holds; the import
  // reads and checks it again, whole, before its first write.
  const TFilePlace File = PlaceOfKeys(ParseRegFile(ABytes));
  TPlace Place;
  Place.Scope = AScope.value_or(File.Scope.value_or(TContextMenuScope::Classes));
  Place.Target = ATarget.value_or(File.System ? TContextMenuTarget::System
                                              : TContextMenuTarget::Explorer);
  Place.BackupFolder = ABackupFolder;
  // A file that names no extension's key is one the import refuses, with its own message.
  TMenu M(File.Ext.value_or("*"), Place);
  if (!ABackupFolder.empty()) static_cast<void>(WriteRegFileBackup(M.Menu));
  M.Menu.ImportFromBytes(ABytes);
}

void ImportVerbsFromFile(const std::string& AFile, std::optional<TContextMenuScope> AScope,
                         std::optional<TContextMenuTarget> ATarget,
                         const std::string& ABackupFolder) {
  std::string Bytes;
  if (!ReadWholeFile(Wide(AFile), Bytes)) {
    throw ERegFileError(u"Cannot read the file \"" + Wide(AFile) + u"\"");
  }
  ImportVerbs(Bytes, AScope, ATarget, ABackupFolder);
}

}  // namespace shellverbs
