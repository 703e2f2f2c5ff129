/*
 * Formats numbers as decimal text and builds the base exception. FloatToStr lets snprintf round to
 * 15 significant digits, then lays the bare digits out again as fixed or exponent text and puts in
 * the separator last. The overload without settings reads the global FormatSettings at each call.
 */
#include "platform/classes/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>

// FUtf8 converts the member, as AMessage has already been moved from; this relies on FMessage
// being declared first.
Exception::Exception(WideString AMessage)
    : FMessage(std::move(AMessage)), FUtf8(WideToUtf8(FMessage)) {}

TFormatSettings FormatSettings = GetLocaleFormatSettings();

WideString FloatToStr(long double Value) { return FloatToStr(Value, FormatSettings); }

WideString FloatToStr(long double Value, const TFormatSettings& Settings) {
  if (std::isnan(Value)) return u"NAN";
  if (std::isinf(Value)) return Value > 0 ? u"INF" : u"-INF";

  // Mantissa digits and decimal exponent, rounded to 15 significant digits.
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.14Le", Value);
  std::string Sci(Buf);
  const auto EPos = Sci.find('e');
  const int Exp = std::atoi(Sci.c_str() + EPos + 1);
  std::string Digits;
  bool Negative = false;
  for (std::size_t I = 0; I < EPos; ++I) {
    if (Sci[I] == '-') Negative = true;
    if (Sci[I] >= '0' && Sci[I] <= '9') Digits += Sci[I];
  }
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  // Tested before the sign is used, so that negative zero reads "0" too.
  if (Digits == "0") return u"0";

  std::string Out = Negative ? "-" : "";
  const char Sep = '\x01';  // placeholder, replaced by the locale's separator below
  const int Precision = 15;
  // 0.00001 (Exp -5) still reads "0.00001", with four zeros put in after the separator; 0.000001
  // reads "1E-6".
  if (Exp >= Precision || Exp < -5) {
    Out += Digits[0];
    if (Digits.size() > 1) Out += Sep + Digits.substr(1);
    Out += 'E';
    Out += std::to_string(Exp);
  } else if (Exp < 0) {
    Out += '0';
    Out += Sep;
    Out.append(static_cast<std::size_t>(-Exp - 1), '0');
    Out += Digits;
  } else {
    const auto IntLen = static_cast<std::size_t>(Exp) + 1;
    // 1200 has the digits "12" and IntLen 4, so two zeros come back.
    if (Digits.size() <= IntLen) {
      Out += Digits;
      Out.append(IntLen - Digits.size(), '0');
    } else {
      Out += Digits.substr(0, IntLen);
      Out += Sep;
      Out += Digits.substr(IntLen);
    }
  }
  WideString Result;
  for (const char C : Out) Result += C == Sep ? Settings.DecimalSeparator : static_cast<WideChar>(C);
  return Result;
}
