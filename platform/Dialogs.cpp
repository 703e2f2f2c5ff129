/*
 * Sends each dialog to one replaceable service, or to a plain text one while none is set.
 * InputQuery and TOpenDialog::Execute pack their arguments into a request, and take over the
 * answer only when the service returns true.
 */
#include "platform/Dialogs.h"

#include <cstdio>

namespace {

// Without a toolkit: messages go to standard error, questions are answered with Cancel.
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
  // False leaves the caller's text as it was.
  bool InputQuery(const TInputQueryRequest&, WideString&) override { return false; }
  bool OpenFile(const TOpenDialogRequest&, WideString&) override { return false; }
};

// Built at its first use, so it does not depend on the order in which static objects are
// initialized.
TTextDialogService& TextService() {
  static TTextDialogService Service;
  return Service;
}

TDialogService* GService = nullptr;

}  // namespace

TDialogService& DialogService() { return GService != nullptr ? *GService : TextService(); }

// Returns the service set before, so a caller can put it back; null stands for the text service in
// both directions. The pointer is only stored, never deleted here.
TDialogService* SetDialogService(TDialogService* Service) {
  TDialogService* Old = GService;
  GService = Service;
  return Old;
}

bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& Value) {
  TInputQueryRequest Request;
  Request.Caption = ACaption;
  Request.Prompt = APrompt;
  // The service edits a copy: Value stays unchanged on a cancel, even if the service wrote to its
  // argument.
  WideString Edited = Value;
  if (!DialogService().InputQuery(Request, Edited)) return false;
  Value = Edited;
  return true;
}

bool TOpenDialog::Execute() {
  TOpenDialogRequest Request;
  Request.Title = FTitle;
  Request.Filter = FFilter;
  Request.FilterIndex = FFilterIndex;
  Request.FileName = FFileName;
  Request.Options = FOptions;
  WideString Chosen = FFileName;
  if (!DialogService().OpenFile(Request, Chosen)) return false;
  FFileName = Chosen;
  return true;
}
