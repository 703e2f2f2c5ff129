// The order of a key's verbs: the shell key's default value as a list of names whose first is
// the default verb, and the order Explorer shows the entries in.
#include <algorithm>
#include <string_view>
#include <vector>

#include "component/uFileCtrls.h"
#include "component/uFileCtrlsVerbs.h"

namespace {

bool IsOrderSeparator(char16_t C) { return C == u',' || C == u' '; }

// A name the list can hold: not empty, and no separator in it.
void CheckOrderName(const WideString& AName) {
  if (AName.empty()) throw EInvalidItemName(u"A verb name in the verb order cannot be empty");
  if (std::any_of(AName.begin(), AName.end(), IsOrderSeparator)) {
    throw EInvalidItemName(u"The verb name \"" + AName +
                           u"\" cannot be in the verb order: it has a comma or a space");
  }
}

}  // namespace

std::vector<WideString> ParseVerbOrder(std::u16string_view AText) {
  std::vector<WideString> Names;
  std::size_t At = 0;
  while (At < AText.size()) {
    while (At < AText.size() && IsOrderSeparator(AText[At])) ++At;
    const std::size_t Start = At;
    while (At < AText.size() && !IsOrderSeparator(AText[At])) ++At;
    if (At > Start) Names.emplace_back(AText.substr(Start, At - Start));
  }
  return Names;
}

bool VerbOrderUsesSpaces(std::u16string_view AText) {
  return AText.find(u',') == std::u16string_view::npos &&
         AText.find(u' ') != std::u16string_view::npos;
}

WideString JoinVerbOrder(const std::vector<WideString>& AOrder, bool ASpaces) {
  WideString Text;
  for (const WideString& Name : AOrder) {
    if (!Text.empty()) Text += ASpaces ? u' ' : u',';
    Text += Name;
  }
  return Text;
}

void TContextMenu::SetVerbOrder(const std::vector<WideString>& Value) {
  for (const WideString& Name : Value) CheckOrderName(Name);
  FVerbOrder = Value;
  FDefaultVerb = FVerbOrder.empty() ? WideString() : FVerbOrder.front();
}

void TContextMenu::SetDefaultVerb(const WideString& Value) {
  std::vector<WideString> Order;
  if (!Value.empty()) {
    CheckOrderName(Value);
    Order.push_back(Value);
    // One name or none is replaced, as the value of one name always was.
    if (FVerbOrder.size() > 1) {
      for (const WideString& Name : FVerbOrder) {
        if (!WideSameName(Name, Value)) Order.push_back(Name);
      }
    }
  }
  SetVerbOrder(Order);
}

std::vector<int> TContextMenu::ShownOrder() const {
  const int Count = FItems->Count();
  std::vector<bool> Taken(static_cast<std::size_t>(Count), false);
  std::vector<int> Listed;
  Listed.reserve(Taken.size());
  for (const WideString& Name : FVerbOrder) {
    for (int I = 0; I < Count; ++I) {
      if (Taken[static_cast<std::size_t>(I)] || !WideSameName(FItems->Items(I)->Name(), Name)) {
        continue;
      }
      Taken[static_cast<std::size_t>(I)] = true;
      Listed.push_back(I);
      break;
    }
  }
  for (int I = 0; I < Count; ++I) {
    if (!Taken[static_cast<std::size_t>(I)]) Listed.push_back(I);
  }
  // Explorer moves each Top verb to the top and each Bottom one to the bottom as it meets
  // them: the last of several is the one at the end.
  std::vector<int> Top, Middle, Bottom;
  for (const int I : Listed) {
    switch (FItems->Items(I)->Position()) {
      case TContextMenuPosition::Top:
        Top.insert(Top.begin(), I);
        break;
      case TContextMenuPosition::Bottom:
        Bottom.push_back(I);
        break;
      case TContextMenuPosition::None:
        Middle.push_back(I);
        break;
    }
  }
  Top.insert(Top.end(), Middle.begin(), Middle.end());
  Top.insert(Top.end(), Bottom.begin(), Bottom.end());
  return Top;
}
