// The platform's own dialogs where there is no system dialog to show: plain text.
#include <cstdio>

#include "platform/dialogs/Dialogs.h"

namespace {

// Messages go to standard error; questions are answered with Cancel.
class TTextDialogService final : public TDialogService {
 public:
  void ShowError(const WideString& Caption, const WideString& Text) override {
    std::fprintf(stderr, "%s: %s\n", WideToUtf8(Caption).c_str(), WideToUtf8(Text).c_str());
  }
  int TaskDialog(const TTaskDialogRequest& Request) override {
    std::fprintf(stderr, "%s\n%s\n%s\n", WideToUtf8(Request.Caption).c_str(),
                 WideToUtf8(Request.Title).c_str(), WideToUtf8(Request.Text).c_str());
    return Request.Buttons.empty() ? -1 : 0;
  }
  bool InputQuery(const TInputQueryRequest&, WideString&) override { return false; }
  bool OpenFile(const TOpenDialogRequest&, WideString&) override { return false; }
};

}  // namespace

TDialogService& PlatformDialogService() {
  static TTextDialogService Service;
  return Service;
}
