/*
 * Derives the program's title from its executable's name and shows errors under it through the
 * dialog service.
 */
#include "platform/classes/Forms.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/classes/SysUtils.h"

TApplication::TApplication() : TComponent(nullptr) { FTitle = TitleFromExeName(ExeFileName()); }

void TApplication::Initialize() { FTitle = TitleFromExeName(ExeFileName()); }

WideString ErrorBoxText(const WideString& Message) {
  // Compared by character code: "Failed" and "Why?" gain a full stop, "Done!" and "(x)" do not,
  // since ! and ) lie below it.
  if (!Message.empty() && Message.back() > u'.') return Message + u'.';
  return Message;
}

void TApplication::ShowException(const WideString& Message) {
  DialogService().ShowError(FTitle, ErrorBoxText(Message));
}

void TApplication::HandleException(const std::exception& E) {
  if (const auto* Ex = dynamic_cast<const Exception*>(&E)) {
    ShowException(Ex->Message());
  } else {
    // The text of other exceptions is taken as UTF-8.
    ShowException(Utf8ToWide(E.what()));
  }
}

TApplication& Application() {
  static TApplication App;
  return App;
}

WideString TitleFromExeName(const WideString& ExeName) {
  const auto Slash = ExeName.find_last_of(u"\\/");
  WideString Name = Slash == WideString::npos ? ExeName : ExeName.substr(Slash + 1);
  // Cut at the first dot, not the last: "My.Tool.exe" gives "My".
  const auto Dot = Name.find(u'.');
  if (Dot != WideString::npos) Name.resize(Dot);
  for (std::size_t I = 1; I < Name.size(); ++I) Name[I] = WideLowerChar(Name[I]);
  return Name;
}
