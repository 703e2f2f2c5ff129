#pragma once
// The MIME type the shared-mime-info database gives a file name, looked up through GLib's GIO.
// GIO is opened at the first look-up, not when the program starts: a program that never projects
// (the window that only loads, most hosts) neither maps it nor runs its initialisers. Not built
// on Windows.

#include <string>

struct TMimeGuess {
  // The type, or empty when the database knows none.
  std::string Type;
  // Why no look-up could be made (GIO could not be opened); empty when one was.
  std::string Error;
};

// By name only, through libgio-2.0.so.0, opened once per process.
[[nodiscard]] TMimeGuess GuessMimeType(const std::string& AFileName);
// The same through the GIO library ALibrary (a file name as dlopen takes it).
[[nodiscard]] TMimeGuess GuessMimeType(const std::string& AFileName, const char* ALibrary);
