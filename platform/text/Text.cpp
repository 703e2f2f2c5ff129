/*
 * Converts between UTF-16 and UTF-8, builds the length-limited ShortString, and maps, folds and
 * compares case one UTF-16 unit at a time. Both UTF conversions decode a code point first and then
 * pass it to AppendUtf8 or AppendUtf16; bad input becomes U+FFFD instead of an error. The case
 * functions answer ASCII directly and search sorted range tables for the rest.
 */
#include "platform/text/Text.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

void AppendUtf16(WideString& Out, char32_t C) {
  if (C < 0x10000) {
    Out += static_cast<char16_t>(C);
  } else {
    // U+1F600 less 0x10000 leaves 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten,
    // 0x200, give 0xDE00.
    C -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (C >> 10));
    Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
  }
}

}  // namespace

std::string WideToUtf8(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (IsHighSurrogate(C) && I + 1 < Text.size() && IsLowSurrogate(Text[I + 1])) {
      AppendUtf8(Out, 0x10000 + ((char32_t(C) - 0xD800) << 10) + (char32_t(Text[I + 1]) - 0xDC00));
      ++I;
    } else if (IsHighSurrogate(C) || IsLowSurrogate(C)) {
      AppendUtf8(Out, kReplacement);
    } else {
      AppendUtf8(Out, C);
    }
  }
  return Out;
}

WideString Utf8ToWide(std::string_view Text) {
  WideString Out;
  Out.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    const auto B0 = static_cast<unsigned char>(Text[I]);
    std::size_t Len = 0;
    char32_t C = 0;
    // The smallest code point that needs Len bytes, so that an overlong form is refused below: C0
    // 80 decodes to 0, which is under 0x80.
    char32_t Min = 0;
    if (B0 < 0x80) {
      Len = 1, C = B0;
    } else if ((B0 & 0xE0) == 0xC0) {
      Len = 2, C = B0 & 0x1Fu, Min = 0x80;
    } else if ((B0 & 0xF0) == 0xE0) {
      Len = 3, C = B0 & 0x0Fu, Min = 0x800;
    } else if ((B0 & 0xF8) == 0xF0) {
      Len = 4, C = B0 & 0x07u, Min = 0x10000;
    }
    // Len is still 0 for a stray continuation byte or a lead of 0xF8 and up. A sequence that the
    // end of the text cuts off is refused here, before its bytes are read.
    bool Valid = Len != 0 && I + Len <= Text.size();
    for (std::size_t K = 1; Valid && K < Len; ++K) {
      const auto B = static_cast<unsigned char>(Text[I + K]);
      if ((B & 0xC0) != 0x80) {
        Valid = false;
      } else {
        C = (C << 6) | (B & 0x3Fu);
      }
    }
    if (Valid && (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF))) Valid = false;
    if (Valid) {
      AppendUtf16(Out, C);
      I += Len;
    } else {
      // Only one byte is given up, so the bytes after it are tried afresh: E2 82 41 yields U+FFFD
      // twice and then 'A'.
      Out += static_cast<char16_t>(kReplacement);
      ++I;
    }
  }
  return Out;
}

ShortString::ShortString(std::u16string_view Text) {
  FBytes = WideToNarrow(Text.substr(0, MaxLength));
  // A unit may take several bytes in a multi-byte code page, so 255 units can still convert to
  // more than 255 bytes.
  if (FBytes.size() > MaxLength) FBytes.resize(MaxLength);
}

ShortString ShortString::FromBytes(std::string_view Bytes) {
  ShortString S;
  S.FBytes.assign(Bytes.substr(0, MaxLength));
  return S;
}

#include <algorithm>
#include <iterator>

#include "platform/text/CaseTables.inc"

namespace {

template <std::size_t N>
char16_t MapCase(const quorvane::text::CaseRange (&Table)[N], char16_t C) noexcept {
  // The rows are sorted by First and do not overlap.
  const auto* It = std::upper_bound(std::begin(Table), std::end(Table), C,
                                    [](char16_t V, const auto& R) { return V < R.First; });
  if (It == std::begin(Table)) return C;
  const auto& R = *std::prev(It);
  // A row covers only every Stride-th unit from First: with First 0x100 and Stride 2, 0x102 is
  // mapped but 0x101 is returned as it is.
  if (C > R.Last || (C - R.First) % R.Stride != 0) return C;
  return static_cast<char16_t>(C + R.Delta);
}

}  // namespace

// ASCII, by far the most common in names, skips the search.
char16_t WideUpperChar(char16_t C) noexcept {
  if (C < 0x80) return C >= u'a' && C <= u'z' ? static_cast<char16_t>(C - 0x20) : C;
  return MapCase(quorvane::text::kUpperRanges, C);
}

char16_t WideLowerChar(char16_t C) noexcept {
  if (C < 0x80) return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 0x20) : C;
  return MapCase(quorvane::text::kLowerRanges, C);
}

// The fold needs a round trip: 0xC9 lowers to 0xE9, which raises to 0xC9 again, so it folds to
// 0xE9. A unit that fails this is returned unchanged.
char16_t WideFoldTableChar(char16_t C) noexcept {
  const char16_t Lower = WideLowerChar(C);
  return Lower != C && WideUpperChar(Lower) == C ? Lower : C;
}

WideString WideFoldCase(std::u16string_view Text) {
  WideString Out(Text);
  for (char16_t& C : Out) C = WideFoldChar(C);
  return Out;
}

bool WideSameName(std::u16string_view A, std::u16string_view B) {
  // Folding replaces unit for unit and keeps the length, so texts of different lengths cannot
  // match.
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (WideFoldChar(A[I]) != WideFoldChar(B[I])) return false;
  }
  return true;
}

WideString WideUpperCase(std::u16string_view Text) {
  WideString Out(Text);
  for (auto& C : Out) C = WideUpperChar(C);
  return Out;
}

WideString WideLowerCase(std::u16string_view Text) {
  WideString Out(Text);
  for (auto& C : Out) C = WideLowerChar(C);
  return Out;
}
