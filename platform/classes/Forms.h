#pragma once
// The application object: the program's title and its default exception handler.

#include <exception>

#include "platform/classes/Classes.h"
#include "platform/text/Text.h"

class TApplication : public TComponent {
 public:
  TApplication();

  [[nodiscard]] WideString ClassName() const override { return u"TApplication"; }

  // Sets the title from the executable's file name.
  void Initialize();

  [[nodiscard]] const WideString& Title() const noexcept { return FTitle; }
  void SetTitle(const WideString& Value) { FTitle = Value; }
  [[nodiscard]] bool MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

  // Shows the exception's message in the error box, titled with Title, with a full stop
  // appended when the message's last character's code is above the full stop's.
  void HandleException(const std::exception& E);
  void ShowException(const WideString& Message);

 private:
  WideString FTitle;
  bool FMainFormOnTaskBar = false;
};

// The program's one application object.
[[nodiscard]] TApplication& Application();

// The file name without its folder, cut at its first dot, every character after the first in
// lower case: "C:\\x\\MyProg.Exe" -> "Myprog".
[[nodiscard]] WideString TitleFromExeName(const WideString& ExeName);
// The full path of the running executable.
[[nodiscard]] WideString ExeFileName();
// The message as the error box shows it.
[[nodiscard]] WideString ErrorBoxText(const WideString& Message);
