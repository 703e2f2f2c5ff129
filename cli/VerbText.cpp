/*
 * Turns a command's EXT and place into a component ready to use, and registry keys, values and
 * changes into text. PlaceOf decides whether EXT is one of the shell's places; both the
 * component's setup and the key's display name rest on it, so they agree on what EXT means.
 * ChangeLines renders the change list the component returns, one line for each change, with the
 * value helpers above it.
 */
#include "cli/VerbText.h"

#include <cstdint>
#include <string>

#include "cli/Console.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace shellverbs {

std::string PrintableKey(std::uint32_t Root, std::u16string_view Path) {
  std::string Out = Utf8(RootKeyName(Root));
  Append(Out, "\\", Printable(Path));
  return Out;
}

std::string JsonKey(std::uint32_t Root, std::u16string_view Path) {
  std::string Out = Utf8(RootKeyName(Root));
  Append(Out, "\\", Utf8(Path));
  return Out;
}

std::optional<TContextMenuShellObject> PlaceOf(std::string_view AExt) {
  return ValueOf(kPlaceNames, AExt);
}

WideString ExtKeyText(const std::string& AExt) {
  if (const auto Place = PlaceOf(AExt)) return ShellObjectKey(*Place);
  return ExtStrToRegKey(ExtOf(AExt).ToWide());
}

TMenu::TMenu(const std::string& AExt, const TPlace& APlace) {
  if (IsPlaceArgument(AExt)) {
    // Looked up again although the parser has checked it, because this constructor can also be
    // reached with an unchecked EXT.
    const auto Place = PlaceOf(AExt);
    // The command line's check lets no other name through.
    if (!Place) throw EUsageError(u"unknown place \"" + Utf8ToWide(AExt) + u"\"");
    Menu.SetShellObject(*Place);
  } else {
    Menu.SetExt(ExtOf(AExt));
  }
  Menu.SetScope(APlace.Scope);
  Menu.SetTarget(APlace.Target);
  Menu.SetBackupFolder(Utf8ToWide(APlace.BackupFolder));
  Menu.SetDryRun(APlace.DryRun);
}

TContextMenuItem* LoadOnlyVerb(TContextMenu& Menu, std::u16string_view Name) {
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  Menu.LoadFromRegistry();
  TContextMenuItem* Found = nullptr;
  // Runs from the end so that a deletion does not shift the entries still to be visited. The
  // result points to an entry of Menu and is usable only as long as Menu holds it.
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

WideString BelowClasses(const TContextMenuPlace& Place) {
  const std::u16string_view Prefix(kClassesPrefix);
  std::u16string_view Key(Place.VerbsKey);
  // Under the classes root itself the path has no prefix to drop; under other roots it is dropped
  // whatever its letter case, and a key without it is returned unchanged.
  if (Place.RootKey != HKEY_CLASSES_ROOT && Key.size() >= Prefix.size() &&
      WideSameName(Key.substr(0, Prefix.size()), Prefix)) {
    Key.remove_prefix(Prefix.size());
  }
  return WideString(Key);
}

namespace {

// A value's data for a line of text: a text as it is (its first NUL ends it), a number in hex,
// anything else by its size.
std::string ValueText(const TRegValue& Value) {
  if (Value.Type == kRegSz || Value.Type == kRegExpandSz) {
    std::u16string Text;
    // Registry text is UTF-16 with the low byte first: 41 00 gives "A". An odd byte at the end is
    // ignored, and a missing NUL does no harm since the size ends the loop as well.
    for (std::size_t I = 0; I + 1 < Value.Data.size(); I += 2) {
      const auto C = static_cast<char16_t>(Value.Data[I] | Value.Data[I + 1] << 8);
      if (C == u'\0') break;
      Text += C;
    }
    std::string Out = "\"";
    Append(Out, Printable(Text), "\"");
    return Out;
  }
  // A number whose data is not exactly four bytes falls through to the size and type below.
  if (Value.Type == kRegDword && Value.Data.size() == 4) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string Out = "dword:";
    // The lowest byte is stored first, so reading from index 3 down gives the usual order: 01 00
    // 00 00 becomes dword:00000001.
    for (int I = 3; I >= 0; --I) {
      Out += Hex[Value.Data[static_cast<std::size_t>(I)] >> 4];
      Out += Hex[Value.Data[static_cast<std::size_t>(I)] & 0xF];
    }
    return Out;
  }
  std::string Out = std::to_string(Value.Data.size());
  Append(Out, " bytes of type ", std::to_string(Value.Type));
  return Out;
}

std::string ValueName(const WideString& Name) {
  // Left without quotes, so that it cannot be mistaken for a value of that name.
  if (Name.empty()) return "the default value";
  std::string Out = "\"";
  Append(Out, Printable(Name), "\"");
  return Out;
}

}  // namespace

// ADryRun changes only the wording, not which changes are listed. A replaced value reads like: set
// KEY: "Icon" = "b.ico" (was "a.ico").
std::string ChangeLines(const TChanges& AChanges, bool ADryRun) {
  if (AChanges.empty()) return "Nothing to change.\n";
  std::string Out;
  for (const TRegChange& Change : AChanges) {
    const std::string Key = Printable(Change.Key);
    switch (Change.Kind) {
      case TRegChange::TKind::SetValue:
        Append(Out, ADryRun ? "would set " : "set ", Key, ": ", ValueName(Change.ValueName), " = ",
               Change.New ? ValueText(*Change.New) : std::string("?"));
        // Old is empty when the change records no earlier data; the "was" part is then left out.
        if (Change.Old) Append(Out, " (was ", ValueText(*Change.Old), ")");
        break;
      case TRegChange::TKind::DeleteValue:
        Append(Out, ADryRun ? "would delete " : "deleted ", Key, ": ", ValueName(Change.ValueName));
        if (Change.Old) Append(Out, " (was ", ValueText(*Change.Old), ")");
        break;
      case TRegChange::TKind::DeleteKey:
        Append(Out, ADryRun ? "would delete " : "deleted ", Key, " with its subkeys");
        break;
    }
    Out += "\n";
  }
  return Out;
}

}  // namespace shellverbs
