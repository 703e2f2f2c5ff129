#include "component/uBase.h"

#include "platform/dialogs/Dialogs.h"
#include "platform/classes/SysUtils.h"

namespace {

// The platform's line break in message texts: LF first, then CR.
constexpr char16_t kLineBreak[] = u"\n\r";

}  // namespace

TComponentAbout::TComponentAbout(const ShortString& Comp, float Ver, const ShortString& Copy,
                                 const ShortString& Auth, const ShortString& Home)
    : FComponent(Comp), FVersion(Ver), FAuthor(Auth), FCopyright(Copy), FHomepage(Home) {}

WideString TComponentAbout::AboutText() const {
  WideString Text = FComponent.ToWide();
  Text += u" v";
  // Widened exactly, so that 1.1f shows the digits of the float it really is.
  Text += FloatToStr(static_cast<long double>(FVersion));
  Text += kLineBreak;
  Text += FCopyright.ToWide();
  Text += u' ';
  Text += FAuthor.ToWide();
  Text += kLineBreak;
  Text += FHomepage.ToWide();
  return Text;
}

void TComponentAbout::AboutDlg() const {
  TTaskDialogRequest Request;
  Request.Caption = SMsgDlgInformation;
  Request.Title = u"About...";
  Request.Text = AboutText();
  Request.Icon = TMsgDlgType::mtInformation;
  Request.Buttons = {SCloseButton};
  // Which button closed the box does not matter.
  static_cast<void>(DialogService().TaskDialog(Request));
}
