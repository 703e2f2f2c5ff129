#pragma once
// How the store keeps a name: as given, UTF-16LE, and folded per UTF-16 unit (WideFoldChar)
// as UTF-16BE, so that the BLOB order of the folded name is the order in which the registry
// enumerates. A folded path joins its parts' folded names with the folded backslash, the unit
// 0x005C that no name may contain. The registry's semantics, the migration of earlier formats
// and the merged classes root all read and write these bytes, so they are spelled here alone.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Text.h"

namespace quorvane::registry::store {

using Bytes = std::string;

// The separator of a folded path.
inline constexpr std::string_view kFoldedSeparator{"\0\\", 2};

inline void AppendFolded(Bytes& Out, std::u16string_view Name) {
  const std::size_t Start = Out.size();
  Out.resize(Start + 2 * Name.size());
  char* P = Out.data() + Start;
  for (const char16_t C : Name) {
    const char16_t F = WideFoldChar(C);
    *P++ = static_cast<char>(F >> 8);
    *P++ = static_cast<char>(F & 0xFF);
  }
}

// The converters fill a buffer the caller keeps, so that a call allocates nothing once warm.
inline void Folded(std::u16string_view Name, Bytes& Out) {
  Out.clear();
  AppendFolded(Out, Name);
}

[[nodiscard]] inline Bytes Folded(std::u16string_view Name) {
  Bytes Out;
  AppendFolded(Out, Name);
  return Out;
}

inline void LittleEndian(std::u16string_view Name, Bytes& Out) {
  Out.resize(2 * Name.size());
  char* P = Out.data();
  for (const char16_t C : Name) {
    *P++ = static_cast<char>(C & 0xFF);
    *P++ = static_cast<char>(C >> 8);
  }
}

[[nodiscard]] inline Bytes LittleEndian(std::u16string_view Name) {
  Bytes Out;
  LittleEndian(Name, Out);
  return Out;
}

[[nodiscard]] inline WideString FromLittleEndian(std::string_view Data) {
  const auto* P = reinterpret_cast<const unsigned char*>(Data.data());
  WideString Out(Data.size() / 2, u'\0');
  for (std::size_t I = 0; I < Out.size(); ++I) {
    Out[I] = static_cast<char16_t>(P[2 * I] | (P[2 * I + 1] << 8));
  }
  return Out;
}

// The folded path of Parts, and where the path of each leading run of parts ends in it.
inline void FoldedPath(const std::vector<std::u16string_view>& Parts,
                       std::vector<std::size_t>& Ends, Bytes& Out) {
  Out.clear();
  Ends.clear();
  for (const auto Part : Parts) {
    if (!Out.empty()) Out.append(kFoldedSeparator);
    AppendFolded(Out, Part);
    Ends.push_back(Out.size());
  }
}

// Whether the two bytes at P are the separator.
[[nodiscard]] inline bool IsFoldedSeparator(const char* P) {
  return P[0] == kFoldedSeparator[0] && P[1] == kFoldedSeparator[1];
}

// Where the part of a folded path that begins at Start ends: at the next separator, or at the
// path's end.
[[nodiscard]] inline std::size_t PartEnd(const char* Path, std::size_t Size, std::size_t Start) {
  for (std::size_t I = Start; I + 1 < Size; I += 2) {
    if (IsFoldedSeparator(Path + I)) return I;
  }
  return Size;
}

// Where the parent's part of a folded path ends: at its last separator; 0 for a key right
// below its hive.
[[nodiscard]] inline std::size_t ParentEnd(const char* Path, std::size_t Size) {
  for (std::size_t I = Size; I >= 2; I -= 2) {
    if (IsFoldedSeparator(Path + I - 2)) return I - 2;
  }
  return 0;
}

// The last part of a folded path: the key's own folded name.
[[nodiscard]] inline std::string_view LastPart(std::string_view Path) {
  const std::size_t End = ParentEnd(Path.data(), Path.size());
  return Path.substr(End == 0 ? 0 : End + kFoldedSeparator.size());
}

}  // namespace quorvane::registry::store
