// On Windows the narrow code page is the system's ANSI code page, with its own default
// character.
#include <windows.h>

#include <string>

#include "platform/text/Text.h"

namespace {

// A text of 2^31 units cannot exist in a 32-bit process, so the lengths fit the API's int.
int Length(std::size_t Size) { return static_cast<int>(Size); }

// Best-fit mapping would turn an unrepresentable character into a look-alike ('A' for an A with
// macron); the code page's default character is wanted instead. UTF-8 as the ANSI code page
// takes no flags, and represents everything anyway.
void AppendNarrow(std::string& Out, std::u16string_view Piece, DWORD Flags) {
  if (Piece.empty()) return;
  const auto* Source = reinterpret_cast<const wchar_t*>(Piece.data());
  const int Units = Length(Piece.size());
  const int Size = WideCharToMultiByte(CP_ACP, Flags, Source, Units, nullptr, 0, nullptr, nullptr);
  if (Size <= 0) return;
  const std::size_t Old = Out.size();
  Out.resize(Old + static_cast<std::size_t>(Size));
  const int Written =
      WideCharToMultiByte(CP_ACP, Flags, Source, Units, Out.data() + Old, Size, nullptr, nullptr);
  Out.resize(Old + static_cast<std::size_t>(Written > 0 ? Written : 0));
}

std::string DefaultChar() {
  CPINFO Info{};
  if (GetCPInfo(CP_ACP, &Info) == 0 || Info.DefaultChar[0] == 0) return "?";
  const auto* Bytes = reinterpret_cast<const char*>(Info.DefaultChar);
  return std::string(Bytes, Info.DefaultChar[1] == 0 ? 1 : 2);
}

}  // namespace

std::string WideToNarrow(std::u16string_view Text) {
  std::string Out;
  if (GetACP() == CP_UTF8) {
    AppendNarrow(Out, Text, 0);
    return Out;
  }
  // A surrogate pair is one character, which no ANSI code page holds; the converter would give
  // one default character for each of its halves.
  const std::string Default = DefaultChar();
  std::size_t Start = 0;
  for (std::size_t I = 0; I + 1 < Text.size(); ++I) {
    if (IsHighSurrogate(Text[I]) && IsLowSurrogate(Text[I + 1])) {
      AppendNarrow(Out, Text.substr(Start, I - Start), WC_NO_BEST_FIT_CHARS);
      Out += Default;
      ++I;
      Start = I + 1;
    }
  }
  AppendNarrow(Out, Text.substr(Start), WC_NO_BEST_FIT_CHARS);
  return Out;
}

WideString NarrowToWide(std::string_view Bytes) {
  if (Bytes.empty()) return {};
  const int Count = Length(Bytes.size());
  const int Size = MultiByteToWideChar(CP_ACP, 0, Bytes.data(), Count, nullptr, 0);
  if (Size <= 0) return {};
  WideString Out(static_cast<std::size_t>(Size), u'\0');
  const int Written = MultiByteToWideChar(CP_ACP, 0, Bytes.data(), Count,
                                          reinterpret_cast<wchar_t*>(Out.data()), Size);
  Out.resize(static_cast<std::size_t>(Written > 0 ? Written : 0));
  return Out;
}
