/*
 * Forwards each dialog request to the installed service, or to the platform's own while none is
 * installed. The service is looked up anew for every dialog, so a change of service takes effect
 * at the next one.
 */
#include "platform/dialogs/Dialogs.h"

namespace {

TDialogService* GService = nullptr;

}  // namespace

TDialogService& DialogService() {
  return GService != nullptr ? *GService : PlatformDialogService();
}

TDialogService* SetDialogService(TDialogService* Service) {
  TDialogService* Old = GService;
  GService = Service;
  return Old;
}

bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& Value) {
  TInputQueryRequest Request;
  Request.Caption = ACaption;
  Request.Prompt = APrompt;
  // The service edits a copy, so a cancelled dialog leaves the caller's text as it was.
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
