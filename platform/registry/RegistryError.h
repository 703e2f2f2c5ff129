#pragma once
// The registry accessor's exception, apart from Registry.h so that backends built on
// <windows.h> can raise it.

#include "platform/classes/SysUtils.h"

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// The accessor's messages; %s stands for the value's name.
inline constexpr char16_t SRegSetDataFailed[] = u"Fehler beim Setzen der Daten f\u00fcr '%s'";
inline constexpr char16_t SRegGetDataFailed[] = u"Fehler beim Holen der Daten f\u00fcr '%s'";
inline constexpr char16_t SInvalidRegType[] = u"Ung\u00fcltiger Datentyp f\u00fcr '%s'";

// The message with %s replaced by Name.
[[nodiscard]] WideString FormatRegMessage(const char16_t* Format, const WideString& Name);
