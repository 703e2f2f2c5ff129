#pragma once
// The platform's base exception, file test and number formatting.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text/Text.h"

// Base of every exception class of the system: a message in wide text.
class Exception : public std::exception {
 public:
  explicit Exception(WideString AMessage);

  [[nodiscard]] const WideString& Message() const noexcept { return FMessage; }
  // The message in UTF-8.
  [[nodiscard]] const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  WideString FMessage;
  std::string FUtf8;
};

class EFileNotFoundException : public Exception {
 public:
  using Exception::Exception;
};

// True for an existing file; false for a directory or nothing. A link counts when its target
// is a file.
[[nodiscard]] bool FileExists(const WideString& FileName);

// The text with each %NAME% of a variable that the process's environment has replaced by its
// value, as Windows expands a REG_EXPAND_SZ value; unknown names stay as written.
[[nodiscard]] WideString ExpandEnvironmentText(const WideString& Text);

#ifndef _WIN32
// The same expansion, telling the caller of each name left as written because no variable of
// that name is set: AOnUnknown returning false ends the expansion there, with the text so far.
// Names AIsName refuses (when given) are not looked up, and stay as written unreported.
[[nodiscard]] WideString ExpandEnvironmentText(
    const WideString& Text, const std::function<bool(std::u16string_view AName)>& AOnUnknown,
    bool (*AIsName)(std::u16string_view AName) = nullptr);
#endif

// True for a file that exists, a bare file name (no folder in it) also where Windows looks for
// one: the program's folder, the system folders, the working folder and PATH. Off Windows a
// bare name must exist as given.
[[nodiscard]] bool FileExistsOnSearchPath(const WideString& FileName);

struct TFormatSettings {
  WideChar DecimalSeparator = u'.';
};

// Initialised from the user's locale when the program starts; tests may change it.
extern TFormatSettings FormatSettings;

// Reads the decimal separator of the user's locale (the environment off Windows).
[[nodiscard]] TFormatSettings GetLocaleFormatSettings();

// General format with 15 significant digits, no trailing zeros: 1 -> "1", 1.5 -> "1.5",
// float 1.1 widened -> "1.10000002384186"; very large or small values as "1.5E20", "1E-7".
[[nodiscard]] WideString FloatToStr(long double Value);
[[nodiscard]] WideString FloatToStr(long double Value, const TFormatSettings& Settings);
