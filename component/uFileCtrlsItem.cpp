// The entries: their default names, the checks of their fields, and which fields a host
// assigned.
#include <algorithm>
#include <string>
#include <string_view>

#include "component/uFileCtrls.h"
#include "component/uFileCtrlsVerbs.h"

namespace {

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

}  // namespace

bool IconFileFound(const WideString& AIcon) {
  if (AIcon.empty()) return true;
  // Found as Windows finds it: variables expanded, a bare name on the search path. The whole
  // value first, since a file may have a comma or quotes in its name.
  const WideString Location = ExpandEnvironmentText(AIcon);
  return FileExistsOnSearchPath(Location) || FileExistsOnSearchPath(IconFilePart(Location));
}

WideString IconLocationFile(const WideString& ALocation) {
  return FileExists(ALocation) ? ALocation : IconFilePart(ALocation);
}

TContextMenuItem::TContextMenuItem(TCollection* Collection) : TCollectionItem(Collection) {
  // Made in place: a load replaces it at once, often without a new allocation.
  constexpr std::u16string_view Prefix = u"TContextMenuItem";
  const std::string Digits = std::to_string(ID());
  FName.reserve(Prefix.size() + Digits.size());
  FName.append(Prefix).append(Digits.begin(), Digits.end());
}

TContextMenuItem::~TContextMenuItem() = default;

const TContextMenuVerb& TContextMenuItem::Read() const noexcept {
  static const TContextMenuVerb Command;
  return FRead ? *FRead : Command;
}

void TContextMenuItem::SetName(const WideString& Value) {
  if (Value.empty()) throw EInvalidItemName(u"Invalid context menu item name");
  if (Value.find(u'\\') != WideString::npos) {
    throw EInvalidItemName(u"Invalid contect menu item name");
  }
  // Under another name the loaded verb's key is not this entry's any more.
  if (!WideSameName(Value, FName)) FLoadedVerb = false;
  FName = Value;
}

void TContextMenuItem::SetCaption(const ShortString& Value) {
  FCaption = Value;
  FWideCaption = Value.ToWide();
  FAssigned = static_cast<std::uint8_t>((FAssigned | fCaption) & ~fWideCaption);
}

void TContextMenuItem::SetCommand(const AnsiString& Value) {
  FCommand = Value;
  FWideCommand = Value.ToWide();
  FAssigned = static_cast<std::uint8_t>((FAssigned | fCommand) & ~fWideCommand);
}

void TContextMenuItem::SetWideCaption(const WideString& Value) {
  FCaption = ShortString(Value);
  FWideCaption = Value;
  FAssigned |= fCaption | fWideCaption;
}

void TContextMenuItem::SetWideCommand(const WideString& Value) {
  FCommand = AnsiString(Value);
  FWideCommand = Value;
  FAssigned |= fCommand | fWideCommand;
}

void TContextMenuItem::SetIcon(const WideString& Value) {
  if (!IconFileFound(Value)) {
    throw EFileNotFoundException(u"Icon file not found: \"" + Value + u"\"");
  }
  FIcon = Value;
  if (FRead) FRead->FIconFound = true;
  FAssigned |= fIcon;
}

void TContextMenuItem::SetExtended(bool Value) noexcept {
  FExtended = Value;
  FAssigned |= fExtended;
}

void TContextMenuItem::SetDisabled(bool Value) noexcept {
  FDisabled = Value;
  FAssigned |= fDisabled;
}

void TContextMenuItem::SetPosition(TContextMenuPosition Value) noexcept {
  FPosition = Value;
  FAssigned |= fPosition;
}
