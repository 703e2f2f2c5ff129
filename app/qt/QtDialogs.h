#pragma once
// The platform's dialogs as Qt Widgets dialogs: error box, task-style dialog, text input and
// open-file dialog.

#include <QStringList>

#include "platform/dialogs/Dialogs.h"

class TQtDialogService final : public TDialogService {
 public:
  void ShowError(const WideString& Caption, const WideString& Text) override;
  int TaskDialog(const TTaskDialogRequest& Request) override;
  bool InputQuery(const TInputQueryRequest& Request, WideString& Value) override;
  bool OpenFile(const TOpenDialogRequest& Request, WideString& FileName) override;
};

namespace quorvane::app {

// "Icons (*.ico)|*.ico|All (*.*)|*.*" -> {"Icons (*.ico)", "All (*.*)"}: Qt reads the patterns
// from the last parentheses, so they are appended unless the name already ends with them.
[[nodiscard]] QStringList QtNameFilters(const WideString& Filter);

}  // namespace quorvane::app
