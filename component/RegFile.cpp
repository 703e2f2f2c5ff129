/*
 * Converts between registry keys in memory and the bytes of a .reg file. For writing,
 * FormatRegFile builds one UTF-16 text, value by value, and turns it into little-endian bytes
 * behind a byte order mark. For reading, Decode settles the encoding and cuts the bytes into
 * lines, and TParser then walks those lines once, adding values to the latest key. The parser's
 * methods share the line index, which hex data moves forward when it runs over several lines. A
 * fault found in reading ends it through Refuse with an exception that names the line, so a caller
 * never gets part of a file.
 */
#include "component/RegFile.h"

#include <optional>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNames.h"

namespace {

// Written by FormatRegFile, and expected at the top of UTF-16 and UTF-8 files.
constexpr char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";
// Expected just where Decode chose the narrow encoding; the writer does not use it.
constexpr char16_t kHeader4[] = u"REGEDIT4";
// The registry's own limits, checked here so that no write of an import fails on them half
// way.
constexpr std::size_t kMaxKeyName = 255;
// Counted in UTF-16 units, as the key name limit is.
constexpr std::size_t kMaxValueName = 16383;
// Levels of keys below the root; below Software\Classes of a hive they count from there, as the
// merged classes root shows them.
constexpr std::size_t kMaxDepth = 512;
// The last column hex data may use before its line is continued.
constexpr std::size_t kHexWrapColumn = 76;

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

// --- Writing ---------------------------------------------------------------------------------

void AppendQuoted(WideString& Out, std::u16string_view Text) {
  Out += u'"';
  for (const char16_t C : Text) {
    // Backslash and quote are the two characters that Quoted accepts after a backslash: a\b is
    // written as "a\\b".
    if (C == u'\\' || C == u'"') Out += u'\\';
    Out += C;
  }
  Out += u'"';
}

// The text of REG_SZ data when "..." reads back as exactly these bytes: whole UTF-16 units, one
// NUL at the end and none before it, no line break.
std::optional<WideString> PlainText(const std::vector<std::uint8_t>& Data) {
  // Even an empty text needs the two bytes of its NUL, so data of no bytes is left to the hex
  // form.
  if (Data.size() < 2 || Data.size() % 2 != 0) return std::nullopt;
  WideString Text;
  // Stops before the last unit, which must be the NUL checked below. The bytes 41 00 00 00 give
  // "A", and 00 00 gives an empty text.
  for (std::size_t I = 0; I + 2 < Data.size(); I += 2) {
    const auto C = static_cast<char16_t>(Data[I] | (Data[I + 1] << 8));
    if (C == u'\0' || C == u'\r' || C == u'\n') return std::nullopt;
    Text += C;
  }
  if (Data[Data.size() - 2] != 0 || Data.back() != 0) return std::nullopt;
  return Text;
}

void AppendHexNumber(WideString& Out, std::uint32_t Value, int MinDigits) {
  WideString Digits;
  // Runs at least once, so that zero still gets a digit. With MinDigits 8 the value 10 becomes
  // 0000000a; with 1 the type 7 stays 7.
  do {
    Digits.insert(Digits.begin(), kHexDigits[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  while (static_cast<int>(Digits.size()) < MinDigits) Digits.insert(Digits.begin(), u'0');
  Out += Digits;
}

// Wrapped as the system's editor wraps: after a comma that ends past the wrap column, a
// backslash and a new line indented by two spaces; at least one byte on the first line.
void AppendHexData(WideString& Out, std::size_t LineStart, const std::vector<std::uint8_t>& Data) {
  for (std::size_t I = 0; I < Data.size(); ++I) {
    Out += kHexDigits[Data[I] >> 4];
    Out += kHexDigits[Data[I] & 15];
    // The last byte gets neither a comma nor a line break after it, as the reader refuses data
    // that ends in a comma.
    if (I + 1 == Data.size()) break;
    Out += u',';
    // The first line is measured from the value's name, so a long name leaves room for fewer
    // bytes. After "a"=hex: (8 columns) the 23rd byte and its comma reach column 77 and cause the
    // break.
    if (Out.size() - LineStart > kHexWrapColumn) {
      Out += u"\\\r\n  ";
      // The two spaces of the indent count as part of the new line: 25 bytes with their commas
      // bring it to column 77.
      LineStart = Out.size() - 2;
    }
  }
}

// Uses the readable forms just where they read back as the same bytes, and hex for the rest. A
// REG_DWORD that does not have four bytes is therefore written as hex(4):, which keeps both its
// type and its odd length.
void AppendValue(WideString& Out, const TRegFileValue& Value) {
  const std::size_t LineStart = Out.size();
  if (Value.Name.empty()) {
    Out += u'@';
  } else {
    AppendQuoted(Out, Value.Name);
  }
  Out += u'=';
  if (Value.Delete) {
    Out += u'-';
  } else if (Value.Type == kRegDword && Value.Data.size() == 4) {
    Out += u"dword:";
    // The first byte is the lowest: 01 02 00 00 is written as dword:00000201.
    const std::uint32_t Number = Value.Data[0] | (Value.Data[1] << 8) | (Value.Data[2] << 16) |
                                 (std::uint32_t(Value.Data[3]) << 24);
    AppendHexNumber(Out, Number, 8);
  } else if (const auto Text = Value.Type == kRegSz ? PlainText(Value.Data) : std::nullopt) {
    AppendQuoted(Out, *Text);
  } else {
    if (Value.Type == kRegBinary) {
      Out += u"hex:";
    } else {
      Out += u"hex(";
      AppendHexNumber(Out, Value.Type, 1);
      Out += u"):";
    }
    AppendHexData(Out, LineStart, Value.Data);
  }
  Out += u"\r\n";
}

// --- Reading ---------------------------------------------------------------------------------

[[noreturn]] void Refuse(int Line, std::u16string_view What) {
  throw EInvalidRegFile(RegFileLineMessage(Line, What));
}

// The choice outlives the decoding: it decides which header Run expects and whether the hex data
// of text types must be widened.
enum class TEncoding { Utf16, Utf8, Narrow };

struct TDecoded {
  std::vector<WideString> Lines;
  TEncoding Encoding = TEncoding::Utf8;
};

// Accepts CR LF and a bare LF alike. The text after the last break is a line too, even when empty,
// so the result has at least one line.
void SplitLines(std::u16string_view Text, std::vector<WideString>& Lines) {
  std::size_t Start = 0;
  while (true) {
    const std::size_t End = Text.find(u'\n', Start);
    std::u16string_view Line =
        Text.substr(Start, End == std::u16string_view::npos ? End : End - Start);
    if (!Line.empty() && Line.back() == u'\r') Line.remove_suffix(1);
    Lines.emplace_back(Line);
    if (End == std::u16string_view::npos) break;
    Start = End + 1;
  }
}

// Byte-oriented encodings are checked a line at a time, so that a fault names its line.
void DecodeByLines(std::string_view Bytes, TEncoding Encoding, std::vector<WideString>& Lines) {
  int Number = 0;
  std::size_t Start = 0;
  while (true) {
    ++Number;
    const std::size_t End = Bytes.find('\n', Start);
    const std::string_view Raw =
        Bytes.substr(Start, End == std::string_view::npos ? End : End - Start);
    WideString Line = Encoding == TEncoding::Narrow ? NarrowToWide(Raw) : Utf8ToWide(Raw);
    // Bytes that do not survive the way to UTF-16 and back were not valid UTF-8; comparing the two
    // finds them without a decoder that reports errors.
    if (Encoding == TEncoding::Utf8 && WideToUtf8(Line) != Raw) {
      Refuse(Number, u"the text is not valid UTF-8");
    }
    if (!Line.empty() && Line.back() == u'\r') Line.pop_back();
    Lines.push_back(std::move(Line));
    if (End == std::string_view::npos) break;
    Start = End + 1;
  }
}

// The tests go from the surest sign to the weakest: UTF-16, then the UTF-8 mark, then the header's
// own text. REGEDIT4 in a UTF-16 file or behind a UTF-8 mark does not make the file narrow, and
// Run then refuses it for its header.
TDecoded Decode(std::string_view Bytes) {
  TDecoded Result;
  const auto Byte = [&Bytes](std::size_t I) { return static_cast<unsigned char>(Bytes[I]); };
  const bool Utf16Bom = Bytes.size() >= 2 && Byte(0) == 0xFF && Byte(1) == 0xFE;
  // Without a mark, UTF-16LE shows itself by the zero high byte of the header's first letter.
  const bool Utf16Bare = !Utf16Bom && Bytes.size() >= 2 && Byte(0) != 0 && Byte(1) == 0;
  if (Utf16Bom || Utf16Bare) {
    Result.Encoding = TEncoding::Utf16;
    const std::string_view Units = Bytes.substr(Utf16Bom ? 2 : 0);
    WideString Text(Units.size() / 2, u'\0');
    for (std::size_t I = 0; I < Text.size(); ++I) {
      Text[I] = static_cast<char16_t>(static_cast<unsigned char>(Units[2 * I]) |
                                      (static_cast<unsigned char>(Units[2 * I + 1]) << 8));
    }
    SplitLines(Text, Result.Lines);
    // Tested after the split, because the number of lines is what places the fault on the last
    // one.
    if (Units.size() % 2 != 0) {
      Refuse(static_cast<int>(Result.Lines.size()), u"the UTF-16 text ends in half a character");
    }
    return Result;
  }
  if (Bytes.size() >= 3 && Byte(0) == 0xEF && Byte(1) == 0xBB && Byte(2) == 0xBF) {
    DecodeByLines(Bytes.substr(3), TEncoding::Utf8, Result.Lines);
    return Result;
  }
  const std::string_view Narrow("REGEDIT4");
  // Looks at the first eight bytes alone; whether the whole line is right is left to Run.
  const bool Version4 = Bytes.substr(0, Narrow.size()) == Narrow;
  Result.Encoding = Version4 ? TEncoding::Narrow : TEncoding::Utf8;
  DecodeByLines(Bytes, Result.Encoding, Result.Lines);
  return Result;
}

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t'; }

std::u16string_view TrimLeft(std::u16string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  return Text;
}

std::u16string_view TrimRight(std::u16string_view Text) {
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  return -1;
}

// 1 to 8 hex digits, the whole of Text.
std::optional<std::uint32_t> HexNumber(std::u16string_view Text) {
  // Eight digits fill the 32 bits exactly, so the shift below cannot lose any.
  if (Text.empty() || Text.size() > 8) return std::nullopt;
  std::uint32_t Value = 0;
  for (const char16_t C : Text) {
    const int Digit = HexDigit(C);
    if (Digit < 0) return std::nullopt;
    Value = (Value << 4) | static_cast<std::uint32_t>(Digit);
  }
  return Value;
}

// Low byte first, as the registry and a UTF-16LE file hold text. With Terminate "A" gives 41 00 00
// 00. Without it nothing is added, for data that brings its own NUL and for the text of a whole
// file.
std::vector<std::uint8_t> Utf16Data(std::u16string_view Text, bool Terminate) {
  std::vector<std::uint8_t> Data;
  Data.reserve((Text.size() + 1) * 2);
  for (const char16_t C : Text) {
    Data.push_back(static_cast<std::uint8_t>(C & 0xFF));
    Data.push_back(static_cast<std::uint8_t>(C >> 8));
  }
  if (Terminate) Data.insert(Data.end(), {0, 0});
  return Data;
}

// Good for one Run, which moves the keys out. The views passed between its methods point into
// FFile.Lines, so the lines must not change while it runs.
class TParser {
 public:
  explicit TParser(TDecoded AFile) : FFile(std::move(AFile)) {}

  std::vector<TRegFileKey> Run() {
    const std::u16string_view Expected =
        FFile.Encoding == TEncoding::Narrow ? std::u16string_view(kHeader4) : kHeader5;
    // Blanks after the header are allowed, but none before it.
    if (FFile.Lines.empty() || TrimRight(FFile.Lines[0]) != Expected) {
      Refuse(1,
             u"unknown header; expected \"Windows Registry Editor Version 5.00\" or "
             u"\"REGEDIT4\"");
    }
    // HexBytes may have moved FIndex to the last line of its data, so this step goes on behind the
    // continued lines.
    for (FIndex = 1; FIndex < FFile.Lines.size(); ++FIndex) {
      const std::u16string_view Line = TrimLeft(FFile.Lines[FIndex]);
      if (TrimRight(Line).empty() || Line.front() == u';') continue;
      if (Line.front() == u'[') {
        // Trimmed on the right because KeyLine looks for the closing bracket at the very end. A
        // comment behind the bracket is therefore refused, while a "]" inside the path belongs to
        // the name.
        KeyLine(TrimRight(Line));
      } else if (Line.front() == u'"' || Line.front() == u'@') {
        ValueLine(Line);
      } else {
        Refuse(LineNumber(), u"a line that is neither a key, a value nor a comment");
      }
    }
    return std::move(FKeys);
  }

 private:
  // FIndex counts from zero and lines from one. Inside continued hex data this is the line being
  // read, not the one where the value began.
  [[nodiscard]] int LineNumber() const { return static_cast<int>(FIndex) + 1; }

  void KeyLine(std::u16string_view Line) {
    if (Line.size() < 2 || Line.back() != u']') Refuse(LineNumber(), u"a key without its \"]\"");
    std::u16string_view Path = Line.substr(1, Line.size() - 2);
    TRegFileKey Key;
    Key.Line = LineNumber();
    if (!Path.empty() && Path.front() == u'-') {
      Key.Delete = true;
      Path.remove_prefix(1);
    }
    CheckKeyPath(Path);
    Key.Path.assign(Path);
    FKeys.push_back(std::move(Key));
  }

  void CheckKeyPath(std::u16string_view Path) const {
    const std::size_t RootEnd = Path.find(u'\\');
    const std::u16string_view Root = Path.substr(0, RootEnd);
    const std::optional<TRootKey> Known = RootKeyOfName(Root);
    if (!Known) Refuse(LineNumber(), u"a key outside the registry's root keys");
    // A file may neither fill nor delete a whole hive: at least one key name must follow the root.
    if (RootEnd == std::u16string_view::npos) Refuse(LineNumber(), u"a root key itself");
    std::size_t Start = RootEnd + 1;
    std::size_t Depth = 0;
    bool Classes = false;
    std::u16string_view First;
    while (true) {
      const std::size_t End = Path.find(u'\\', Start);
      const std::size_t Length = (End == std::u16string_view::npos ? Path.size() : End) - Start;
      // Catches a doubled backslash as well as one at the end of the path.
      if (Length == 0) Refuse(LineNumber(), u"a key path with an empty key name");
      if (Length > kMaxKeyName) Refuse(LineNumber(), u"a key name longer than 255 characters");
      const std::u16string_view Name = Path.substr(Start, Length);
      if (++Depth == 1) First = Name;
      if (Depth == 2) {
        // Below HKEY_CLASSES_ROOT the names Software and Classes are ordinary keys, so they earn
        // no extra levels there.
        Classes = IsClassesPath(First, Name) && *Known != HKEY_CLASSES_ROOT;
      }
      if (End == std::u16string_view::npos) break;
      Start = End + 1;
    }
    // The two levels of Software\Classes are not counted. HKEY_CURRENT_USER\Software\Classes\.pas
    // has depth 3 here but is one level deep in the merged view, so such paths may reach depth
    // 514.
    if (Depth > kMaxDepth + (Classes ? 2 : 0)) {
      Refuse(LineNumber(), u"a key more than 512 levels deep");
    }
    if (Path.find(u'\0') != std::u16string_view::npos) Refuse(LineNumber(), u"a NUL character");
  }

  // A quoted text at the front of Text, with \\ and \" as its only escapes; consumed from Text.
  WideString Quoted(std::u16string_view& Text) const {
    WideString Out;
    // Starts behind the opening quote, which the callers have already seen.
    std::size_t I = 1;
    for (; I < Text.size() && Text[I] != u'"'; ++I) {
      if (Text[I] == u'\\') {
        ++I;
        // The end is tested first, so that a backslash as the last character does not lead to a
        // read past the text.
        if (I == Text.size() || (Text[I] != u'\\' && Text[I] != u'"')) {
          Refuse(LineNumber(), u"a backslash in quotes that escapes neither \\ nor \"");
        }
      }
      if (Text[I] == u'\0') Refuse(LineNumber(), u"a NUL character");
      Out += Text[I];
    }
    if (I == Text.size()) Refuse(LineNumber(), u"a text without its closing quote");
    // Leaves what follows the closing quote: from "a\\b"=- the name is a\b and Text becomes =-.
    Text.remove_prefix(I + 1);
    return Out;
  }

  void ValueLine(std::u16string_view Line) {
    if (FKeys.empty()) Refuse(LineNumber(), u"a value before the first key");
    // Values belong to the key line read last, and a deleted key can take none.
    if (FKeys.back().Delete) Refuse(LineNumber(), u"a value in a key that the file deletes");
    TRegFileValue Value;
    // Taken before Data runs, since continued hex data moves the line number on.
    Value.Line = LineNumber();
    if (Line.front() == u'@') {
      Line.remove_prefix(1);
    } else {
      Value.Name = Quoted(Line);
      if (Value.Name.empty()) Refuse(LineNumber(), u"an empty value name; the default is @");
      if (Value.Name.size() > kMaxValueName) {
        Refuse(LineNumber(), u"a value name longer than 16383 characters");
      }
    }
    // The sign must follow the name directly, and Data accepts no blank right after it either.
    if (Line.empty() || Line.front() != u'=') Refuse(LineNumber(), u"a value name without \"=\"");
    Line.remove_prefix(1);
    Data(Line, Value);
    FKeys.back().Values.push_back(std::move(Value));
  }

  void EndOfLine(std::u16string_view Rest) const {
    if (!TrimRight(Rest).empty()) Refuse(LineNumber(), u"text after the value");
  }

  // Fills in the type and bytes, or the delete mark, from what follows the equals sign. The words
  // dword and hex match in lower case only.
  void Data(std::u16string_view Text, TRegFileValue& Value) {
    static constexpr std::u16string_view kDword = u"dword:";
    static constexpr std::u16string_view kHex = u"hex";
    if (TrimRight(Text) == u"-") {
      Value.Delete = true;
    } else if (!Text.empty() && Text.front() == u'"') {
      Value.Type = kRegSz;
      Value.Data = Utf16Data(Quoted(Text), true);
      EndOfLine(Text);
    } else if (Text.substr(0, kDword.size()) == kDword) {
      const auto Number = HexNumber(TrimRight(Text.substr(kDword.size())));
      if (!Number) Refuse(LineNumber(), u"a dword that is not 1 to 8 hex digits");
      Value.Type = kRegDword;
      // Four bytes, lowest first, whatever number of digits the file gave: dword:201 becomes 01 02
      // 00 00.
      for (int Shift = 0; Shift < 32; Shift += 8) {
        Value.Data.push_back(static_cast<std::uint8_t>(*Number >> Shift));
      }
    } else if (Text.substr(0, kHex.size()) == kHex) {
      Text.remove_prefix(kHex.size());
      Value.Type = kRegBinary;
      if (!Text.empty() && Text.front() == u'(') {
        const std::size_t Close = Text.find(u')');
        // The bracket must be found before its position is used. Empty brackets are refused as
        // well, because HexNumber rejects an empty text.
        const auto Type = Close == std::u16string_view::npos ? std::nullopt
                                                             : HexNumber(Text.substr(1, Close - 1));
        if (!Type) Refuse(LineNumber(), u"a hex type that is not 1 to 8 hex digits in ()");
        Value.Type = *Type;
        Text.remove_prefix(Close + 1);
      }
      if (Text.empty() || Text.front() != u':') Refuse(LineNumber(), u"hex data without \":\"");
      Text.remove_prefix(1);
      Value.Data = HexBytes(Text);
      // A narrow file holds its texts in the narrow code page; the registry holds UTF-16.
      const bool Textual =
          Value.Type == kRegSz || Value.Type == kRegExpandSz || Value.Type == kRegMultiSz;
      if (FFile.Encoding == TEncoding::Narrow && Textual) {
        const std::string Narrow(Value.Data.begin(), Value.Data.end());
        // Adds no NUL, as hex data has to spell out its own. Other types, such as plain hex:, keep
        // their bytes unchanged.
        Value.Data = Utf16Data(NarrowToWide(Narrow), false);
      }
    } else {
      Refuse(LineNumber(), u"a value that is not \"text\", dword:, hex: or hex(type):");
    }
  }

  // Bytes as two hex digits each, separated by commas; where a byte may follow, a backslash at
  // the end of the line continues the data on the next.
  std::vector<std::uint8_t> HexBytes(std::u16string_view Text) {
    // ByteExpected is set by a comma and cleared by a byte. Together with Bytes.empty() it tells
    // the three states apart: at the start, after a comma and after a byte.
    std::vector<std::uint8_t> Bytes;
    bool ByteExpected = false;
    while (true) {
      Text = TrimLeft(Text);
      if (Text.empty()) {
        // Nothing at all after the colon is valid and gives empty data.
        if (ByteExpected) Refuse(LineNumber(), u"hex data that ends in a comma");
        return Bytes;
      }
      // After a byte the comma has to come first: "01,\" goes on to the next line, while "01\" is
      // refused as bytes without a comma.
      if (Text.front() == u'\\' && (ByteExpected || Bytes.empty())) {
        if (!TrimRight(Text.substr(1)).empty()) Refuse(LineNumber(), u"text after a \"\\\"");
        if (FIndex + 1 >= FFile.Lines.size()) {
          Refuse(LineNumber(), u"the file ends inside hex data");
        }
        ++FIndex;
        // The next line is read as data whatever it holds, so a comment or a blank line between
        // continued bytes is refused.
        Text = FFile.Lines[FIndex];
        continue;
      }
      if (!Bytes.empty() && !ByteExpected) {
        if (Text.front() != u',') Refuse(LineNumber(), u"hex bytes not separated by commas");
        Text.remove_prefix(1);
        ByteExpected = true;
        continue;
      }
      const int High = HexDigit(Text.front());
      const int Low = Text.size() >= 2 ? HexDigit(Text[1]) : -1;
      if (High < 0 || Low < 0) Refuse(LineNumber(), u"a hex byte that is not two hex digits");
      Bytes.push_back(static_cast<std::uint8_t>(High * 16 + Low));
      Text.remove_prefix(2);
      ByteExpected = false;
    }
  }

  TDecoded FFile;
  std::size_t FIndex = 0;
  std::vector<TRegFileKey> FKeys;
};

}  // namespace

WideString RegFileLineMessage(int Line, std::u16string_view What) {
  const std::string Number = std::to_string(Line);
  return u"Invalid .reg file, line " + WideString(Number.begin(), Number.end()) + u": " +
         WideString(What);
}

// Writes paths as they are and escapes nothing but quotes and backslashes in names. Line breaks
// must be ruled out by the caller, as ExportKey does. A key marked Delete should carry no values,
// since the parser refuses them there.
std::string FormatRegFile(const std::vector<TRegFileKey>& Keys) {
  WideString Text = kHeader5;
  Text += u"\r\n";
  for (const TRegFileKey& Key : Keys) {
    Text += u"\r\n[";
    if (Key.Delete) Text += u'-';
    Text += Key.Path;
    Text += u"]\r\n";
    for (const TRegFileValue& Value : Key.Values) AppendValue(Text, Value);
  }
  Text += u"\r\n";
  // The mark by which Decode recognises UTF-16 when the file is read again.
  std::string Bytes("\xFF\xFE");
  for (const std::uint8_t B : Utf16Data(Text, false)) Bytes += static_cast<char>(B);
  return Bytes;
}

std::vector<TRegFileKey> ParseRegFile(std::string_view Bytes) {
  // The whole file is decoded before the first line is parsed, so an encoding fault near the end
  // is reported ahead of a syntax fault near the top.
  return TParser(Decode(Bytes)).Run();
}
