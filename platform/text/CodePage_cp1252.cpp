// Off Windows the narrow code page is Windows-1252, with '?' as its default character.
#include "platform/text/Text.h"

#include <array>

namespace {

constexpr char kDefaultChar = '?';

// Code points of the bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToByte(char16_t C) {
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return static_cast<char>(C);
  // The five undefined bytes round-trip through the C1 controls of the same value.
  if (C >= 0x80 && C <= 0x9F && kHigh[C - 0x80] == 0) return static_cast<char>(C);
  for (std::size_t I = 0; I < kHigh.size(); ++I) {
    if (kHigh[I] != 0 && kHigh[I] == C) return static_cast<char>(0x80 + I);
  }
  return kDefaultChar;
}

}  // namespace

std::string WideToNarrow(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    // A surrogate pair is one character the code page cannot hold: one default character.
    if (IsHighSurrogate(C) && I + 1 < Text.size() && IsLowSurrogate(Text[I + 1])) {
      ++I;
    }
    Out += ToByte(C);
  }
  return Out;
}

WideString NarrowToWide(std::string_view Bytes) {
  WideString Out;
  Out.reserve(Bytes.size());
  for (const char Ch : Bytes) {
    const auto B = static_cast<unsigned char>(Ch);
    if (B >= 0x80 && B <= 0x9F) {
      // Undefined bytes map to the C1 control of the same value, as the system converter does.
      const char16_t C = kHigh[B - 0x80];
      Out += C != 0 ? C : static_cast<char16_t>(B);
    } else {
      Out += static_cast<char16_t>(B);
    }
  }
  return Out;
}
