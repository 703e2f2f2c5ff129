// The commands that only read: list and where.
#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/Console.h"
#include "cli/VerbText.h"
#include "cli/Verbs.h"
#include "platform/registry/Registry.h"
#ifndef _WIN32
#include "component/DesktopProjection.h"
#endif

namespace shellverbs {

namespace {

// An absent value becomes null and a present but empty one "", so a reader of the JSON can tell
// them apart.
nlohmann::ordered_json OptionalText(const std::optional<WideString>& Text) {
  return Text ? nlohmann::ordered_json(Utf8(*Text)) : nlohmann::ordered_json(nullptr);
}

// What an entry and a sub-verb both have, as JSON.
template <class TVerb>
nlohmann::ordered_json VerbJson(const TVerb& Verb) {
  // A list of pairs that each start with a string becomes a JSON object, and ordered_json keeps
  // the keys in the order written here. ListVerbs adds the keys that only an entry has.
  return {
      {"name", Utf8(Verb.Name())},
      {"caption", Utf8(Verb.WideCaption())},
      {"shownCaption", Utf8(Verb.ShownCaption())},
      {"kind", NameOf(kKindNames, Verb.Kind())},
      {"command", Utf8(Verb.WideCommand())},
      {"icon", Utf8(Verb.Icon())},
      {"iconFound", Verb.IconFound()},
      {"appliesTo", OptionalText(Verb.AppliesTo())},
      {"multiSelectModel", OptionalText(Verb.MultiSelectModel())},
      {"shield", Verb.HasLUAShield()},
      {"neverDefault", Verb.NeverDefault()},
      {"separatorBefore", Verb.SeparatorBefore()},
      {"separatorAfter", Verb.SeparatorAfter()},
      {"programmaticOnly", Verb.ProgrammaticAccessOnly()},
  };
}

void AddOption(std::string& Out, const std::string& Option) {
  if (!Out.empty()) Out += ", ";
  Out += Option;
}

// The conditions an entry and a sub-verb both have.
template <class TVerb>
std::string ConditionsText(const TVerb& Verb) {
  // Stays empty when no condition holds; the callers put "none" in its place, so that OptionsText
  // can still join it to options of its own.
  std::string Out;
  if (Verb.HasLUAShield()) AddOption(Out, "shield");
  if (Verb.NeverDefault()) AddOption(Out, "never default");
  if (Verb.SeparatorBefore()) AddOption(Out, "separator before");
  if (Verb.SeparatorAfter()) AddOption(Out, "separator after");
  if (Verb.ProgrammaticAccessOnly()) AddOption(Out, "programmatic only");
  return Out;
}

// Puts the options only an entry has before the shared conditions: an extended verb with a shield
// that is never the default gives "extended, shield, never default".
std::string OptionsText(const TContextMenuItem& Item) {
  std::string Out;
  if (Item.Extended()) AddOption(Out, "extended");
  if (Item.Disabled()) AddOption(Out, "disabled");
  if (Item.Position() != TContextMenuPosition::None) {
    std::string Position("position ");
    Append(Position, PositionName(Item.Position()));
    AddOption(Out, Position);
  }
  // Already a comma-separated list, so it is added as one piece, and only when not empty, or a
  // stray comma would follow.
  const std::string Conditions = ConditionsText(Item);
  if (!Conditions.empty()) AddOption(Out, Conditions);
  return Out.empty() ? "none" : Out;
}

// The lines an entry and a sub-verb both have, after the name; Indent before each.
template <class TVerb>
void AppendVerbLines(std::string& Out, const std::string& Indent, const TVerb& Verb) {
  // Registry text goes through Printable, since a line break in a caption or command could
  // otherwise pass for a line of this listing.
  Append(Out, Indent, "caption  ", Printable(Verb.WideCaption()), "\n");
  Append(Out, Indent, "shown as ", Printable(Verb.ShownCaption()), "\n");
  Append(Out, Indent, "kind     ", NameOf(kKindNames, Verb.Kind()), "\n");
  Append(Out, Indent, "command  ", Printable(Verb.WideCommand()), "\n");
  Append(Out, Indent, "icon     ", Printable(Verb.Icon()), Verb.IconFound() ? "" : " (not found)",
         "\n");
  // These two lines are left out when the value is absent, while the lines above are printed even
  // when their text is empty.
  if (Verb.AppliesTo()) Append(Out, Indent, "applies to ", Printable(*Verb.AppliesTo()), "\n");
  if (Verb.MultiSelectModel()) {
    Append(Out, Indent, "selection ", Printable(*Verb.MultiSelectModel()), "\n");
  }
}

// What was found on the way, for text output.
std::string FoundText(const WideString& Name) {
  // The quotes keep a key that is really named none apart from nothing found.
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

// Loads the menu of one place, then builds either the JSON or the text from the same items in the
// same order, and returns it without writing it. Nothing is caught here, so a registry error ends
// the command instead of giving a partial list.
std::string ListVerbs(const std::string& AExt, const TPlace& APlace, bool AJson) {
  TMenu M(AExt, APlace);
  TContextMenu& Menu = M.Menu;
  // Every verb as Explorer shows it; a missing icon is reported, not raised.
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  // Comes after SetLoadMode, which decides what the load takes in, and before the items and their
  // order are read.
  Menu.LoadFromRegistry();
  const TContextMenuPlace Where = Menu.Place();
  const TExplorerKey Explorer = Menu.ExplorerKey();
  // As Explorer shows them: the order list first, then Position's top and bottom.
  const std::vector<int> Shown = Menu.ShownOrder();
  // The place listed need not be the one Explorer uses: if an extension's own key is listed while
  // Explorer reads its ProgID, every verb below is marked as not shown. Both sides are compared
  // below the classes key, so the root they were reached through does not matter.
  const bool ExplorerReadsHere = WideSameName(BelowClasses(Where), Explorer.Key);
  // In the menu of a file: read from here, not disabled, not only for programs.
  const auto ShownHere = [&](const TContextMenuItem& Item) {
    // Extended does not count against a verb here; it is reported as an option of its own.
    return ExplorerReadsHere && !Item.Disabled() && !Item.ProgrammaticAccessOnly();
  };

  const WideString Ext = Menu.Ext().ToWide();
  // A place as written; an extension as the component has it, without its dot.
  const std::string ExtJson = IsPlaceArgument(AExt) ? AExt : Utf8(Ext);
#ifndef _WIN32
  // Whether the Linux desktop's menus hold each verb ("projected"), or why not.
  const TDesktopReport Desktop = Menu.ShellObject() == TContextMenuShellObject::None
                                     ? DesktopStates(Ext)
                                     : DesktopStates(Menu.ShellObject());
  // The states are fetched once above and only looked up here for each verb, by its key below the
  // classes root, such as the place's key, the shell part, a backslash and the verb's name.
  const auto DesktopOf = [&](const TContextMenuItem& Item) {
    return DesktopStatusText(Desktop,
                             BelowClasses(Where) + ContextRegPathShell + u"\\" + Item.Name());
  };
#endif
  if (AJson) {
    nlohmann::ordered_json Json;
    Json["ext"] = ExtJson;
    Json["explorerKey"] = Utf8(Explorer.Key);
    Json["order"] = nlohmann::ordered_json::array();
    for (const WideString& Name : Menu.VerbOrder()) Json["order"].push_back(Utf8(Name));
    Json["verbs"] = nlohmann::ordered_json::array();
    // Shown holds indexes into Items, not verbs: with 2, 0, 1 the third loaded item is written
    // first. The text output below walks the same list, so both forms agree on the order.
    for (const int I : Shown) {
      const TContextMenuItem& Item = *Menu.Items()[I];
      nlohmann::ordered_json Verb = VerbJson(Item);
      Verb["extended"] = Item.Extended();
      Verb["disabled"] = Item.Disabled();
      Verb["position"] = PositionName(Item.Position());
      Verb["origin"] = OriginName(Item.Origin());
      Verb["shown"] = ShownHere(Item);
#ifndef _WIN32
      Verb["desktop"] = Utf8(DesktopOf(Item));
#endif
      Verb["subverbs"] = nlohmann::ordered_json::array();
      for (const TContextMenuVerb& Sub : Item.SubVerbs()) {
        nlohmann::ordered_json SubJson = VerbJson(Sub);
        // Always empty, as only one level of sub-verbs is written; the key is there so that a
        // sub-verb can be read with the same code as an entry.
        SubJson["subverbs"] = nlohmann::ordered_json::array();
        Verb["subverbs"].push_back(std::move(SubJson));
      }
      Json["verbs"].push_back(std::move(Verb));
    }
    return Dump(Json);
  }

  std::string Out;
  Append(Out, "Verbs of ", Printable(ExtKeyText(AExt)), " in ",
         PrintableKey(Where.RootKey, Where.VerbsKey + ContextRegPathShell), "\n");
  Append(Out, "Explorer reads ",
         PrintableKey(HKEY_CLASSES_ROOT, Explorer.Key + ContextRegPathShell), "\n");
  // Left out when there is no order list, whereas the JSON then has an empty array.
  if (!Menu.VerbOrder().empty()) {
    std::string Names;
    for (const WideString& Name : Menu.VerbOrder()) {
      if (!Names.empty()) Names += ", ";
      Names += Printable(Name);
    }
    Append(Out, "Order: ", Names, " (the first is the default verb)\n");
  }
  if (Menu.Items().Count() == 0) Out += "No verbs.\n";
  for (const int I : Shown) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    Append(Out, "\n", Printable(Item.Name()), "\n");
    AppendVerbLines(Out, "  ", Item);
    Append(Out, "  options  ", OptionsText(Item), "\n");
    Append(Out, "  origin   ", OriginName(Item.Origin()), "\n");
    Append(Out, "  shown    ", ShownHere(Item) ? "yes" : "no", "\n");
#ifndef _WIN32
    Append(Out, "  desktop  ", Printable(DesktopOf(Item)), "\n");
#endif
    if (!Item.SubVerbs().empty()) Out += "  subverbs\n";
    for (const TContextMenuVerb& Sub : Item.SubVerbs()) {
      Append(Out, "    ", Printable(Sub.Name()), "\n");
      AppendVerbLines(Out, "      ", Sub);
      // ConditionsText and not OptionsText, because extended, disabled and position are reported
      // for entries only.
      const std::string Conditions = ConditionsText(Sub);
      Append(Out, "      options  ", Conditions.empty() ? "none" : Conditions, "\n");
    }
  }
  return Out;
}

// Answers where verbs would be written and where Explorer reads them, without loading any verbs.
// Each scope is paired with each target, which gives nine places, or three if only one of the two
// filters is set and one if both are.
std::string DescribeWhere(const std::string& AExt, std::optional<TContextMenuScope> AScope,
                          std::optional<TContextMenuTarget> ATarget, bool AJson) {
  static constexpr std::array Scopes{TContextMenuScope::Classes, TContextMenuScope::User,
                                     TContextMenuScope::Machine};
  static constexpr std::array Targets{TContextMenuTarget::Extension, TContextMenuTarget::Explorer,
                                      TContextMenuTarget::System};
  TMenu M(AExt, {});
  TContextMenu& Menu = M.Menu;
  // Read once, before the loop below changes the menu's scope and target, so that a single answer
  // stands for all the places.
  const TExplorerKey Explorer = Menu.ExplorerKey();
  const std::string ExtJson = IsPlaceArgument(AExt) ? AExt : Utf8(Menu.Ext().ToWide());

  nlohmann::ordered_json Places = nlohmann::ordered_json::array();
  std::string Lines;
  for (const auto Scope : Scopes) {
    if (AScope && *AScope != Scope) continue;
    for (const auto Target : Targets) {
      if (ATarget && *ATarget != Target) continue;
      // One menu serves all the pairs; both values have to be set before Place is asked, or it
      // would answer for the pair before.
      Menu.SetScope(Scope);
      Menu.SetTarget(Target);
      // Depends only on the constants for writing, not on the filters, so a filtered answer may
      // hold no default at all.
      const bool Default = Scope == kWriteScope && Target == kWriteTarget;
      nlohmann::ordered_json Place{{"scope", ScopeName(Scope)}, {"target", TargetName(Target)}};
      std::string Line;
      Append(Line, "  ", ScopeName(Scope), " ", TargetName(Target), ": ");
      // The names of the scope and target are already in both forms at this point, so a pair that
      // fails is still listed, with the error in place of its key.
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
      // Set even for a place that cannot be used, while the text marks the default only after a
      // key it could print.
      Place["default"] = Default;
      Places.push_back(std::move(Place));
      Append(Lines, Line, "\n");
    }
  }

  // The loop has filled both forms, so only the frame around the places differs from here on.
  // Names that were not found are empty strings in the JSON and "none" in the text.
  if (AJson) {
    nlohmann::ordered_json Json{{"ext", ExtJson},
                                {"explorerKey", Utf8(Explorer.Key)},
                                {"reason", NameOf(kReasonNames, Explorer.Reason)},
                                {"userChoice", Utf8(Explorer.UserChoice)},
                                {"progId", Utf8(Explorer.ProgId)},
                                {"places", std::move(Places)}};
    return Dump(Json);
  }
  std::string Out;
  Append(Out, "Explorer reads the verbs of ", Printable(ExtKeyText(AExt)), " from ",
         PrintableKey(HKEY_CLASSES_ROOT, Explorer.Key + ContextRegPathShell), "\n");
  // The reason explains how an extension leads to its key, so a place gets a fixed text instead.
  // For an extension, the text takes the help wording from the same table that gives the JSON its
  // short name.
  Append(Out, "  because: ",
         Menu.ShellObject() == TContextMenuShellObject::None
             ? HelpOf(kReasonNames, Explorer.Reason)
             : "a place's own key",
         "\n");
  Append(Out, "  user choice: ", FoundText(Explorer.UserChoice), "\n");
  Append(Out, "  ProgID of the extension key: ", FoundText(Explorer.ProgId), "\n");
  Append(Out,
         "A new verb is written to (scope target: key; the commands that write use the "
         "default unless --scope or --target says otherwise):\n",
         Lines);
  // Added to the text whatever the filters are; the JSON does not carry this note.
  Out +=
      "On Windows 11 Explorer shows these verbs under \"Show more options\" (or with "
      "Shift+F10), not in its first menu.\n";
  return Out;
}

}  // namespace shellverbs
