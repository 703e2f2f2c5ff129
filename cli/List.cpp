// The commands that only read: list and where.
#include <nlohmann/json.hpp>

#include <array>
#include <string_view>
#include <utility>

#include "cli/Console.h"
#include "cli/VerbText.h"
#include "cli/Verbs.h"
#include "platform/Registry.h"
#ifndef _WIN32
#include "component/DesktopProjection.h"
#endif

namespace shellverbs {

namespace {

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
}  // namespace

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
  static constexpr std::array Targets{TContextMenuTarget::Extension, TContextMenuTarget::Explorer,
                                      TContextMenuTarget::System};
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
      const bool Default = Scope == kWriteScope && Target == kWriteTarget;
      nlohmann::ordered_json Place{{"scope", ScopeName(Scope)}, {"target", TargetName(Target)}};
      std::string Line;
      Append(Line, "  ", ScopeName(Scope), " ", TargetName(Target), ": ");
      try {
        const TContextMenuPlace Where = Menu.Place();
        const WideString Shell = Where.VerbsKey + ContextRegPathShell;
        Place["key"] = JsonKey(Where.RootKey, Shell);
        Line += PrintableKey(Where.RootKey, Shell);
        if (Default) Line += "  (default)";
      } catch (const Exception& E) {
        // A target that cannot be used here is part of the answer, not a failure.
        Place["error"] = Utf8(E.Message());
        Append(Line, "cannot be used: ", Printable(E.Message()));
      }
      Place["default"] = Default;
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
  Append(Out,
         "A new verb is written to (scope target: key; the commands that write use the "
         "default unless --scope or --target says otherwise):\n",
         Lines);
  Out +=
      "On Windows 11 Explorer shows these verbs under \"Show more options\" (or with "
      "Shift+F10), not in its first menu.\n";
  return Out;
}

}  // namespace shellverbs
