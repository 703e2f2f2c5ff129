#pragma once
// Text types of the platform: wide UTF-16 text, narrow text in the narrow code page, and the
// 255-byte short string, with the conversions between them.

#include <cstddef>
#include <string>
#include <string_view>

using WideChar = char16_t;
using WideString = std::u16string;

// Narrow code page: the system's ANSI code page on Windows, Windows-1252 elsewhere. Characters
// the code page cannot represent (an unpaired surrogate too) become its default character.
[[nodiscard]] std::string WideToNarrow(std::u16string_view Text);
[[nodiscard]] WideString NarrowToWide(std::string_view Bytes);

// UTF-8 is used only at the edges (exception what(), the toolkit). An unpaired surrogate
// becomes U+FFFD; invalid UTF-8 sequences too.
[[nodiscard]] std::string WideToUtf8(std::u16string_view Text);
[[nodiscard]] WideString Utf8ToWide(std::string_view Text);

// The halves of a character beyond U+FFFF in UTF-16; a half without its other half is unpaired.
[[nodiscard]] constexpr bool IsHighSurrogate(char16_t C) noexcept {
  return C >= 0xD800 && C <= 0xDBFF;
}
[[nodiscard]] constexpr bool IsLowSurrogate(char16_t C) noexcept {
  return C >= 0xDC00 && C <= 0xDFFF;
}

// Narrow text of any length.
class AnsiString {
 public:
  AnsiString() = default;
  explicit AnsiString(std::u16string_view Text) : FBytes(WideToNarrow(Text)) {}
  [[nodiscard]] static AnsiString FromBytes(std::string_view Bytes) {
    AnsiString S;
    S.FBytes.assign(Bytes);
    return S;
  }

  [[nodiscard]] const std::string& Bytes() const noexcept { return FBytes; }
  [[nodiscard]] WideString ToWide() const { return NarrowToWide(FBytes); }
  [[nodiscard]] std::size_t Length() const noexcept { return FBytes.size(); }
  [[nodiscard]] bool IsEmpty() const noexcept { return FBytes.empty(); }

  friend bool operator==(const AnsiString&, const AnsiString&) = default;

 private:
  std::string FBytes;
};

// Narrow text of at most 255 bytes. From wide text it keeps the first 255 UTF-16 units,
// converts them and cuts the result after 255 bytes.
class ShortString {
 public:
  static constexpr std::size_t MaxLength = 255;

  ShortString() = default;
  explicit ShortString(std::u16string_view Text);
  [[nodiscard]] static ShortString FromBytes(std::string_view Bytes);

  [[nodiscard]] const std::string& Bytes() const noexcept { return FBytes; }
  [[nodiscard]] WideString ToWide() const { return NarrowToWide(FBytes); }
  [[nodiscard]] std::size_t Length() const noexcept { return FBytes.size(); }
  [[nodiscard]] bool IsEmpty() const noexcept { return FBytes.empty(); }

  friend bool operator==(const ShortString&, const ShortString&) = default;

 private:
  std::string FBytes;
};

// Simple (one-to-one) Unicode case mappings, one UTF-16 unit at a time, as the system's
// case-insensitive comparisons of names use them.
[[nodiscard]] char16_t WideUpperChar(char16_t C) noexcept;
[[nodiscard]] char16_t WideLowerChar(char16_t C) noexcept;
// WideFoldChar by the case tables, for any unit.
[[nodiscard]] char16_t WideFoldTableChar(char16_t C) noexcept;
// How the registry compares names: a unit becomes its simple lower case when that maps back
// to it, so a sign whose lower case belongs to another capital (kelvin, ohm, title-case
// digraphs) stays apart, and dotless i, long s and final sigma fold to nothing else.
[[nodiscard]] inline char16_t WideFoldChar(char16_t C) noexcept {
  // ASCII, which most names are, folds to itself but for its capitals.
  if (C < 0x80) return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C + 0x20) : C;
  return WideFoldTableChar(C);
}
// A name as the registry compares it: each unit folded with WideFoldChar.
[[nodiscard]] WideString WideFoldCase(std::u16string_view Text);
// Whether two names are the same to the registry.
[[nodiscard]] bool WideSameName(std::u16string_view A, std::u16string_view B);
[[nodiscard]] WideString WideUpperCase(std::u16string_view Text);
[[nodiscard]] WideString WideLowerCase(std::u16string_view Text);
