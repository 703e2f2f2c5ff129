#pragma once
// A dialog service for tests: records every dialog shown and answers from a script.

#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/dialogs/Dialogs.h"

class FakeDialogs final : public TDialogService {
 public:
  struct Error {
    WideString Caption;
    WideString Text;
  };
  // The answer to the next input or open-file dialog: nullopt cancels it.
  using Answer = std::optional<WideString>;

  FakeDialogs() : FPrevious(SetDialogService(this)) {}
  ~FakeDialogs() override { SetDialogService(FPrevious); }

  void ShowError(const WideString& Caption, const WideString& Text) override {
    Errors.push_back({Caption, Text});
  }
  int TaskDialog(const TTaskDialogRequest& Request) override {
    TaskDialogs.push_back(Request);
    return Request.Buttons.empty() ? -1 : 0;
  }
  bool InputQuery(const TInputQueryRequest& Request, WideString& Value) override {
    InputQueries.push_back({Request, Value});
    return Reply(Value);
  }
  bool OpenFile(const TOpenDialogRequest& Request, WideString& FileName) override {
    OpenFiles.push_back(Request);
    return Reply(FileName);
  }

  // Queues the answer to the next input or open-file dialog.
  void Script(Answer A) { FAnswers.push_back(std::move(A)); }

  struct InputQueryCall {
    TInputQueryRequest Request;
    WideString Preset;
  };
  std::vector<Error> Errors;
  std::vector<TTaskDialogRequest> TaskDialogs;
  std::vector<InputQueryCall> InputQueries;
  std::vector<TOpenDialogRequest> OpenFiles;

 private:
  bool Reply(WideString& Value) {
    // A dialog the test did not expect is a test failure, not a silent cancel.
    if (FAnswers.empty()) throw std::logic_error("FakeDialogs: no scripted answer left");
    Answer A = std::move(FAnswers.front());
    FAnswers.pop_front();
    if (!A) return false;
    Value = *A;
    return true;
  }

  TDialogService* FPrevious;
  std::deque<Answer> FAnswers;
};
