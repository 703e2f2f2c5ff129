// The .reg format (what it writes, what it refuses, the encodings it reads), and the
// component's export, import and backups on the registry of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "component/RegFile.h"
#include "component/uFileCtrls.h"
#include "component/uFileCtrlsRegFile.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/RegistrySnapshot.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::RegistrySnapshot;
using quorvane::test::Utf16;
using quorvane::test::PutString;
using quorvane::test::TempFiles;
using quorvane::test::DeleteKeyIn;

// The length comes from the string object, so zero bytes inside S are carried over instead of
// ending the data.
std::vector<std::uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

// The mark FF FE announces little-endian UTF-16. The false leaves out the terminating zero
// character, which would otherwise become part of the file's text.
std::string WithBom(const WideString& Text) { return "\xFF\xFE" + Utf16(Text, false); }

// Read through the accessor, never through the export under test.
std::vector<std::string> Snapshot(TRootKey Root, const WideString& Key) {
  return RegistrySnapshot(Key, Root, true);
}

// Creates the key if it is missing, then stores Data with the given type exactly as it is. Data
// may therefore break the rules of its type: a dword of one byte, or a text without its
// terminator.
void PutRawAt(TRootKey Root, const WideString& Key, const WideString& Name, std::uint32_t Type,
              const std::string& Data) {
  TRegistry Reg;
  Reg.SetRootKey(Root);
  // A failed ASSERT returns from this helper only. The test is marked as failed, but the caller
  // carries on with its next statement.
  ASSERT_TRUE(Reg.OpenKey(Key, true)) << WideToUtf8(Key);
  Reg.WriteRawData(Name, Type, Data.data(), Data.size());
}

// --- the format alone ------------------------------------------------------------------------

struct FormatCase {
  const char* Label;
  WideString Name;
  std::uint32_t Type;
  // The raw bytes of the value. Cases with zero bytes build the string with an explicit length,
  // because a bare literal would end at its first zero.
  std::string Data;
  // The expected text of the value alone; the test adds the header, the key line and the line
  // breaks around it.
  WideString Line;
};

// Each case is checked in both directions: the value is formatted and compared with the exact
// file, then that file is parsed and must give back the same name, type and bytes.
class FormatValue : public ::testing::TestWithParam<FormatCase> {};

// One key with one value: the whole file, byte for byte.
TEST_P(FormatValue, IsWrittenAsTheSystemsEditorWritesIt) {
  const FormatCase& Case = GetParam();
  TRegFileKey Key;
  Key.Path = u"HKEY_CLASSES_ROOT\\.qv";
  // The false marks a value to be set; true would write a deletion, "name"=-, and no data.
  Key.Values.push_back({Case.Name, false, Case.Type, Bytes(Case.Data), 0});
  const WideString Expected =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CLASSES_ROOT\\.qv]\r\n" +
      Case.Line + u"\r\n\r\n";
  EXPECT_EQ(FormatRegFile({Key}), WithBom(Expected));
  // And it reads back as the same value.
  const auto Parsed = ParseRegFile(FormatRegFile({Key}));
  // The two size checks are ASSERTs because the lines after them index element 0, which an empty
  // result does not have.
  ASSERT_EQ(Parsed.size(), 1u);
  ASSERT_EQ(Parsed[0].Values.size(), 1u);
  EXPECT_EQ(Parsed[0].Values[0].Name, Case.Name);
  EXPECT_EQ(Parsed[0].Values[0].Type, Case.Type);
  EXPECT_EQ(Parsed[0].Values[0].Data, Bytes(Case.Data));
}

// A dword is stored low byte first but written as one number: the bytes ab 12 00 00 become
// dword:000012ab. That form stands for exactly four bytes, so the three bytes of ShortDword fall
// back to hex(4). Plain hex: is binary, and other types carry their number in hex digits, so type
// 0x100 gives hex(100).
INSTANTIATE_TEST_SUITE_P(
    Values, FormatValue,
    ::testing::Values(
        FormatCase{"Default", u"", kRegSz, Utf16(u"alias"), u"@=\"alias\""},
        FormatCase{"Escapes", u"a\"b\\c", kRegSz, Utf16(u"x\\y\"z"),
                   u"\"a\\\"b\\\\c\"=\"x\\\\y\\\"z\""},
        FormatCase{"Wide", u"\u00dcn\u00ef", kRegSz, Utf16(u"\u00dcmlaut \u20ac"),
                   u"\"\u00dcn\u00ef\"=\"\u00dcmlaut \u20ac\""},
        FormatCase{"EmptyText", u"icon", kRegSz, Utf16(u""), u"\"icon\"=\"\""},
        FormatCase{"Dword", u"dw", kRegDword, std::string("\xab\x12\0\0", 4),
                   u"\"dw\"=dword:000012ab"},
        FormatCase{"DwordHigh", u"dw", kRegDword, "\x01\x02\x03\xff", u"\"dw\"=dword:ff030201"},
        FormatCase{"ShortDword", u"d3", kRegDword, "\x01\x02\x03", u"\"d3\"=hex(4):01,02,03"},
        FormatCase{"Expand", u"ex", kRegExpandSz, Utf16(u"%A%"),
                   u"\"ex\"=hex(2):25,00,41,00,25,00,00,00"},
        FormatCase{"Multi", u"m", kRegMultiSz, Utf16(u"a") + Utf16(u""),
                   u"\"m\"=hex(7):61,00,00,00,00,00"},
        FormatCase{"Binary", u"b", kRegBinary, std::string("\0\x11", 2), u"\"b\"=hex:00,11"},
        FormatCase{"EmptyBinary", u"b", kRegBinary, "", u"\"b\"=hex:"},
        FormatCase{"Qword", u"q", kRegQword, std::string("\x55\x44\x33\x22\x11\0\0\0", 8),
                   u"\"q\"=hex(b):55,44,33,22,11,00,00,00"},
        FormatCase{"OwnType", u"t", 0x100, "\x01", u"\"t\"=hex(100):01"},
        // Texts that "..." would not read back as the same bytes.
        FormatCase{"LineFeed", u"lf", kRegSz, Utf16(u"a\nb"),
                   u"\"lf\"=hex(1):61,00,0a,00,62,00,00,00"},
        FormatCase{"CarriageReturn", u"cr", kRegSz, Utf16(u"a\r"),
                   u"\"cr\"=hex(1):61,00,0d,00,00,00"},
        FormatCase{"NoTerminator", u"nt", kRegSz, Utf16(u"a", false), u"\"nt\"=hex(1):61,00"},
        FormatCase{"InnerNul", u"in", kRegSz, Utf16(u"a") + Utf16(u"b"),
                   u"\"in\"=hex(1):61,00,00,00,62,00,00,00"},
        FormatCase{"NoData", u"nd", kRegSz, "", u"\"nd\"=hex(1):"},
        FormatCase{"OddLength", u"od", kRegSz, "a", u"\"od\"=hex(1):61"}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// The lines of the value of Name holding Count bytes 0, 1, 2, ...
std::vector<WideString> HexLines(const WideString& Name, std::size_t Count) {
  TRegFileKey Key;
  Key.Path = u"HKEY_CLASSES_ROOT\\.qv";
  std::vector<std::uint8_t> Data(Count);
  // The bytes count upwards and would start again at 0 after 255; the 200 asked for below stay
  // under that.
  for (std::size_t I = 0; I < Count; ++I) Data[I] = static_cast<std::uint8_t>(I);
  Key.Values.push_back({Name, false, kRegBinary, Data, 0});
  const std::string File = FormatRegFile({Key});
  WideString Text;
  // Starts at 2 to skip the byte order mark, then joins each low and high byte into one character.
  // The casts through unsigned char matter: a negative char would be sign-extended and spoil the
  // other half.
  for (std::size_t I = 2; I + 1 < File.size(); I += 2) {
    Text += static_cast<char16_t>(static_cast<unsigned char>(File[I]) |
                                  (static_cast<unsigned char>(File[I + 1]) << 8));
  }
  std::vector<WideString> Lines;
  // The data starts three characters past the "]" that closes the key line: the bracket itself,
  // the carriage return and the line feed.
  const std::size_t First = Text.find(u"]\r\n") + 3;
  for (std::size_t At = First; At < Text.size();) {
    const std::size_t End = Text.find(u"\r\n", At);
    // An empty line ends the key's values, and here it ends the list of lines.
    if (End == At) break;
    Lines.push_back(Text.substr(At, End - At));
    At = End + 2;
  }
  return Lines;
}

struct WrapCase {
  const char* Label;
  // The length of the name decides how many bytes still fit on the first line, so the cases differ
  // in nothing else.
  WideString Name;
  // Bytes on the first line, as the system's editor puts them.
  std::size_t FirstLineBytes;
};

class HexWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(HexWrap, BreaksLongDataWithABackslashAndTwoSpacesWithinEightyColumns) {
  const WrapCase& Case = GetParam();
  const auto Lines = HexLines(Case.Name, 200);
  // With three lines there is at least one that is neither first nor last, so the check for 25
  // bytes has something to look at.
  ASSERT_GE(Lines.size(), 3u);
  // Each line but the last holds whole "xx," groups and ends in a backslash; continuation lines
  // start with two spaces and hold 25 bytes.
  std::size_t Count = 0;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const WideString& Line = Lines[I];
    const bool Last = I + 1 == Lines.size();
    // The first line is left out of the width check because a name can fill more than 80 columns
    // by itself; its byte count is checked instead.
    if (I > 0) {
      EXPECT_EQ(Line.substr(0, 2), u"  ") << I;
      EXPECT_LE(Line.size(), 80u) << I;
    }
    if (!Last) {
      EXPECT_EQ(Line.back(), u'\\') << I;
    }
    // "xx," groups and a backslash, or on the last line groups without their last comma.
    const std::size_t Data = Line.size() - (I == 0 ? Line.find(u':') + 1 : 2);
    // A group takes three characters. A broken line ends in a comma and a backslash, so 25 groups
    // make 76 characters and (76 - 1) / 3 = 25. The last line lacks its final comma, so a single
    // byte there makes 2 characters and (2 + 1) / 3 = 1.
    const std::size_t Groups = Last ? (Data + 1) / 3 : (Data - 1) / 3;
    if (I == 0) {
      EXPECT_EQ(Groups, Case.FirstLineBytes) << WideToUtf8(Line);
    }
    if (I > 0 && !Last) {
      EXPECT_EQ(Groups, 25u) << I;
    }
    Count += Groups;
  }
  // The sum shows that no byte was dropped or written twice where a line was broken.
  EXPECT_EQ(Count, 200u);
}

// The prefix, three columns a byte and the backslash must fit in 80. For "abc" the prefix
// "abc"=hex: takes 10 columns, and 10 + 23 * 3 + 1 is exactly 80. One more letter makes that 81,
// so only 22 bytes fit. The unnamed value has the prefix @=hex: with 6 columns, and 24 bytes end
// at 79. The last name has 80 letters and leaves no room at all, yet one byte still goes on its
// line.
INSTANTIATE_TEST_SUITE_P(
    Names, HexWrap,
    ::testing::Values(WrapCase{"Default", u"", 24}, WrapCase{"OneLetter", u"a", 23},
                      WrapCase{"ExactlyEighty", u"abc", 23}, WrapCase{"FourLetters", u"abcd", 22},
                      WrapCase{"NameLongerThanALine",
                               u"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"
                               u"0123456789abcdefgh",
                               1}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(RegFileFormat, KeysFollowInOrderAndADeletedKeyOrValueIsWrittenAsSuch) {
  TRegFileKey A;
  A.Path = u"HKEY_CLASSES_ROOT\\.qv";
  // A deletion carries neither type nor data; the line written for it is just the name and a minus
  // sign.
  A.Values.push_back({u"gone", true, kRegNone, {}, 0});
  TRegFileKey B;
  B.Path = u"HKEY_CLASSES_ROOT\\.qv\\shell";
  B.Delete = true;
  EXPECT_EQ(FormatRegFile({A, B}),
            WithBom(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\.qv]\r\n"
                    u"\"gone\"=-\r\n\r\n[-HKEY_CLASSES_ROOT\\.qv\\shell]\r\n\r\n"));
  const auto Parsed = ParseRegFile(FormatRegFile({A, B}));
  ASSERT_EQ(Parsed.size(), 2u);
  EXPECT_TRUE(Parsed[0].Values.at(0).Delete);
  EXPECT_FALSE(Parsed[0].Delete);
  EXPECT_TRUE(Parsed[1].Delete);
  EXPECT_EQ(Parsed[1].Path, B.Path);
  EXPECT_EQ(Parsed[1].Line, 6);
}

// --- import: refusals ------------------------------------------------------------------------

constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// A file whose lines 3 and 4 are a good key and value of the extension ("{ext}" stands for
// its key), then the case's lines from line 5.
struct RefusedCase {
  const char* Label;
  std::string Tail;
  // The line the message must name, counted from 1 over the whole file. It is where the fault
  // lies, which may be later than the first line of Tail.
  int Line;
};

// Replaces each "{ext}", 5 characters long, with the key. The search starts from the beginning
// after each replacement, so ExtKey must not contain "{ext}" itself or the loop would not end.
std::string Expand(std::string Text, const std::string& ExtKey) {
  for (auto At = Text.find("{ext}"); At != std::string::npos; At = Text.find("{ext}")) {
    Text.replace(At, 5, ExtKey);
  }
  return Text;
}

// Gives each test an extension name of its own and a menu set to it. The helpers build a file that
// starts with valid lines, and check that a refused import leaves the registry as it was.
class ImportFixture : public ::testing::Test {
 protected:
  ImportFixture() { Menu.SetExt(ShortString(Ext)); }
  // Removes the keys that tests plant outside the extension's key in the classes root. The body
  // runs before the members are destroyed, so Store and ExtKey can still be used here.
  ~ImportFixture() override {
    DeleteKeyIn(HKEY_CURRENT_USER, u"Software\\Classes\\" + ExtKey);
    DeleteKeyIn(HKEY_CLASSES_ROOT, u"SystemFileAssociations\\" + ExtKey);
  }
  // These lines are valid on purpose. An import that wrote while it was still reading would leave
  // "planted" behind before it reached the fault, and the comparison in ExpectRefused would show
  // it.
  [[nodiscard]] std::string Good() const {
    return kHeader + Expand("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"planted\"=\"yes\"\r\n", Narrow());
  }
  [[nodiscard]] std::string Narrow() const { return WideToUtf8(ExtKey); }
  // Covers the extension's key, the neighbour whose name has an added "x", and the key in the
  // user's classes. The refused cases name the last two to see that an import does not reach them.
  [[nodiscard]] std::vector<std::string> State() const {
    auto Lines = Snapshot(HKEY_CLASSES_ROOT, ExtKey);
    const auto Other = Snapshot(HKEY_CLASSES_ROOT, ExtKey + u"x");
    Lines.insert(Lines.end(), Other.begin(), Other.end());
    const auto User = Snapshot(HKEY_CURRENT_USER, u"Software\\Classes\\" + ExtKey);
    Lines.insert(Lines.end(), User.begin(), User.end());
    return Lines;
  }
  // Imports File and expects three things: the exception, a message that names the given line, and
  // an unchanged State.
  void ExpectRefused(const std::string& File, int Line) {
    const auto Before = State();
    const auto Message = MessageOf<EInvalidRegFile>([&] { Menu.ImportFromBytes(File); });
    ASSERT_TRUE(Message.has_value()) << "imported:\n" << File;
    const std::string Expected = "line " + std::to_string(Line) + ":";
    EXPECT_NE(WideToUtf8(*Message).find(Expected), std::string::npos) << WideToUtf8(*Message);
    EXPECT_EQ(State(), Before) << "written although refused";
  }

  // The order of these members matters: they are initialised from top to bottom, Ext needs Store,
  // and ExtKey needs Ext.
  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"rf");
  WideString ExtKey = ExtStrToRegKey(Ext);
  TContextMenu Menu{nullptr};
};

class ImportRefused : public ImportFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ImportRefused, NamesTheLineAndWritesNothing) {
  ExpectRefused(Good() + Expand(GetParam().Tail, Narrow()), GetParam().Line);
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, ImportRefused,
    ::testing::Values(
        RefusedCase{"UnclosedText", "\"a\"=\"x\r\n", 5},
        RefusedCase{"UnclosedKey", "[HKEY_CLASSES_ROOT\\{ext}\\shell\r\n", 5},
        RefusedCase{"NineDigitDword", "\"a\"=dword:123456789\r\n", 5},
        RefusedCase{"NotHexDword", "\"a\"=dword:12g4\r\n", 5},
        RefusedCase{"EmptyDword", "\"a\"=dword:\r\n", 5},
        RefusedCase{"NotHexByte", "\"a\"=hex:0g\r\n", 5},
        RefusedCase{"OneDigitByte", "\"a\"=hex:0,11\r\n", 5},
        RefusedCase{"TwoCommas", "\"a\"=hex:00,,01\r\n", 5},
        RefusedCase{"TrailingComma", "\"a\"=hex:00,01,\r\n", 5},
        RefusedCase{"NoComma", "\"a\"=hex:00 01\r\n", 5},
        RefusedCase{"BadHexType", "\"a\"=hex(zz):00\r\n", 5},
        RefusedCase{"UnclosedHexType", "\"a\"=hex(2:00\r\n", 5},
        RefusedCase{"EndsInsideHex", "\"a\"=hex:00,\\", 5},
        RefusedCase{"ContinuedOnABlankLine", "\"a\"=hex:00,\\\r\n\r\n\"b\"=\"x\"\r\n", 6},
        RefusedCase{"BadContinuation", "\"a\"=hex:00,\\\r\n  01,zz\r\n", 6},
        RefusedCase{"TextAfterContinuation", "\"a\"=hex:00,\\ x\r\n  01\r\n", 5},
        RefusedCase{"TextAfterValue", "\"a\"=\"x\" y\r\n", 5},
        RefusedCase{"UnknownEscape", "\"a\"=\"x\\q\"\r\n", 5},
        RefusedCase{"NoEquals", "\"a\" \"x\"\r\n", 5}, RefusedCase{"NoData", "\"a\"=\r\n", 5},
        RefusedCase{"UnknownForm", "\"a\"=qword:1\r\n", 5},
        RefusedCase{"EmptyName", "\"\"=\"x\"\r\n", 5},
        RefusedCase{"NeitherKeyNorValue", "a=b\r\n", 5},
        RefusedCase{"ValueInDeletedKey", "[-HKEY_CLASSES_ROOT\\{ext}\\shell]\r\n\"a\"=\"x\"\r\n",
                    6},
        RefusedCase{"UnknownRoot", "[HKEY_NOWHERE\\{ext}]\r\n", 5},
        RefusedCase{"RootAlone", "[HKEY_CLASSES_ROOT]\r\n", 5},
        RefusedCase{"EmptyKeyName", "[HKEY_CLASSES_ROOT\\{ext}\\\\shell]\r\n", 5},
        RefusedCase{"TrailingBackslash", "[HKEY_CLASSES_ROOT\\{ext}\\]\r\n", 5},
        RefusedCase{"KeyNameTooLong",
                    "[HKEY_CLASSES_ROOT\\{ext}\\" + std::string(256, 'k') + "]\r\n", 5},
        RefusedCase{"InvalidUtf8", "\"a\"=\"\xC3\x28\"\r\n", 5},
        RefusedCase{"LaterFault", "\"b\"=dword:1\r\n\r\n; fine so far\r\n\"c\"=hex:1\r\n", 8}),
    [](const auto& Info) { return std::string(Info.param.Label); });

INSTANTIATE_TEST_SUITE_P(
    OutsideTheExtension, ImportRefused,
    ::testing::Values(
        RefusedCase{"AnotherExtension", "[HKEY_CLASSES_ROOT\\.other]\r\n\"a\"=\"x\"\r\n", 5},
        RefusedCase{"ANameThatStartsAlike", "[HKEY_CLASSES_ROOT\\{ext}x]\r\n", 5},
        RefusedCase{"DeletingAnotherKey", "[-HKEY_CLASSES_ROOT\\{ext}x]\r\n", 5},
        RefusedCase{"TheUsersHive", "[HKEY_CURRENT_USER\\Software\\Classes\\{ext}]\r\n", 5},
        RefusedCase{"TheMachinesHive", "[HKEY_LOCAL_MACHINE\\Software\\Classes\\{ext}]\r\n", 5},
        RefusedCase{"AnotherSystemAssociation",
                    "[HKEY_CLASSES_ROOT\\SystemFileAssociations\\{ext}x\\shell]\r\n", 5},
        RefusedCase{"AnExecutablesProgId", "[HKEY_CLASSES_ROOT\\exefile\\shell\\open]\r\n", 5},
        RefusedCase{"TheSystemAssociationsRoot",
                    "[HKEY_CLASSES_ROOT\\SystemFileAssociations]\r\n\"a\"=\"x\"\r\n", 5},
        // A ProgID that names another extension's key is no ProgID.
        RefusedCase{"AProgIdThatIsAnExtension",
                    "[HKEY_CLASSES_ROOT\\{ext}]\r\n@=\".exe\"\r\n"
                    "[HKEY_CLASSES_ROOT\\.exe\\shell\\open\\command]\r\n@=\"x\"\r\n",
                    7}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(ImportFixture, RefusesAnUnknownHeaderAndAWrongHeaderForTheEncoding) {
  const std::string Body = Expand("\r\n[HKEY_CLASSES_ROOT\\{ext}]\r\n\"a\"=\"x\"\r\n", Narrow());
  for (const std::string& Header :
       {std::string("REGEDIT5"), std::string("Windows Registry Editor Version 4.00"),
        std::string(" REGEDIT4"), std::string("")}) {
    SCOPED_TRACE(Header);
    ExpectRefused(Header + Body, 1);
  }
  // REGEDIT4 is a narrow code page format: not in UTF-16.
  ExpectRefused(WithBom(u"REGEDIT4" + Utf8ToWide(Body)), 1);
  // Half a UTF-16 character at the end.
  ExpectRefused(WithBom(u"Windows Registry Editor Version 5.00\r\n") + "x", 2);
}

// --- import: the encodings -------------------------------------------------------------------

struct EncodingCase {
  const char* Label;
  // The file's bytes, from the wide text of a version 5.00 file and of a REGEDIT4 one.
  std::string (*Encode)(const WideString& Version5, const WideString& Version4);
};

WideString LfOnly(WideString Text) {
  for (auto At = Text.find(u"\r\n"); At != WideString::npos; At = Text.find(u"\r\n", At)) {
    // Erases the carriage return only. At then points to the line feed, and the next search goes
    // on from there.
    Text.erase(At, 1);
  }
  return Text;
}

// One text serves both versions of the format. Only the header and the data of the expandable
// string are passed in, because those differ between them.
class ImportEncoding : public ImportFixture, public ::testing::WithParamInterface<EncodingCase> {
 protected:
  // Comments, blank lines, every value form, a continued hex line, a value and a key deleted.
  [[nodiscard]] WideString File(const WideString& Header, const WideString& Expand) const {
    // The accented letters and the euro sign make a wrong decoding visible: é is the two bytes C3
    // A9 in UTF-8 but a single byte in Windows-1252. The dword has an upper-case digit, and the
    // command has escaped quotes.
    return Header + u"\r\n\r\n; a comment\r\n[HKEY_CLASSES_ROOT\\" + ExtKey +
           u"]\r\n@=\"Alias\"\r\n\"caf\u00e9\"=\"\u00e9t\u00e9 \u20ac\"\r\n"
           u"\"dw\"=dword:0000002A\r\n\"bin\"=hex:00,01,\\\r\n  02,03\r\n\"ex\"=" +
           Expand + u"\r\n\"old\"=-\r\n\r\n  ; indented comment\r\n[-HKEY_CLASSES_ROOT\\" + ExtKey +
           u"\\shell\\gone]\r\n\r\n[HKEY_CLASSES_ROOT\\" + ExtKey +
           u"\\shell\\open\\command]\r\n@=\"tool.exe \\\"%1\\\"\"\r\n";
  }
};

TEST_P(ImportEncoding, ReadsEveryFormIntoTheSameValues) {
  // The file deletes this value and the key planted next. They must exist beforehand, or a
  // deletion that did nothing would go unnoticed.
  PutString(ExtKey, u"old", u"to be deleted");
  PutString(ExtKey + u"\\shell\\gone\\command", u"", u"gone.exe");
  const WideString V5 =
      File(u"Windows Registry Editor Version 5.00", u"hex(2):25,00,41,00,25,00,00,00");
  // REGEDIT4 holds texts in the narrow code page, hex(2) data too.
  const WideString V4 = File(u"REGEDIT4", u"hex(2):25,41,25,00");
  // Encode gets both texts and uses one. The hex(2) bytes 25,41,25,00 of version 4 hold one byte a
  // character and must end up as the same wide %A% that version 5 spells out with two.
  Menu.ImportFromBytes(GetParam().Encode(V5, V4));

  const std::string Key = WideToUtf8(ExtKey);
  // Puts a space before each byte, the first too, so the result can follow the "|" of a snapshot
  // line directly.
  const auto Hex = [](const std::string& Data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string Out;
    for (const char C : Data) {
      const auto B = static_cast<unsigned char>(C);
      Out += ' ';
      Out += kDigits[B >> 4];
      Out += kDigits[B & 15];
    }
    return Out;
  };
  // In the registry's enumeration order, by name.
  const std::vector<std::string> Expected = {
      "[" + Key + "]",
      Key + " |  | type 1 |" + Hex(Utf16(u"Alias")),
      Key + " | bin | type 3 |" + Hex(std::string("\0\x01\x02\x03", 4)),
      Key + " | caf\xC3\xA9 | type 1 |" + Hex(Utf16(u"\u00e9t\u00e9 \u20ac")),
      Key + " | dw | type 4 |" + Hex(std::string("\x2a\0\0\0", 4)),
      Key + " | ex | type 2 |" + Hex(Utf16(u"%A%")),
      "[" + Key + "\\shell]",
      "[" + Key + "\\shell\\open]",
      "[" + Key + "\\shell\\open\\command]",
      Key + "\\shell\\open\\command |  | type 1 |" + Hex(Utf16(u"tool.exe \"%1\""))};
  // Comparing the whole list also proves the deletions, since "old" and shell\gone are not in it.
  // The keys shell and shell\open are, although the file names just the command key below them.
  EXPECT_EQ(Snapshot(HKEY_CLASSES_ROOT, ExtKey), Expected);
}

// The two cases without a mark make the reader find the encoding from the bytes alone. The last
// case is the one that uses the version 4 text.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportEncoding,
    ::testing::Values(
        EncodingCase{"Utf16WithMark",
                     [](const WideString& V5, const WideString&) { return WithBom(V5); }},
        EncodingCase{"Utf16WithoutMark",
                     [](const WideString& V5, const WideString&) { return Utf16(V5, false); }},
        EncodingCase{"Utf8WithMark",
                     [](const WideString& V5, const WideString&) {
                       return "\xEF\xBB\xBF" + WideToUtf8(V5);
                     }},
        EncodingCase{
            "Utf8WithLineFeedsOnly",
            [](const WideString& V5, const WideString&) { return WideToUtf8(LfOnly(V5)); }},
        EncodingCase{"Regedit4InTheNarrowCodePage",
                     [](const WideString&, const WideString& V4) { return WideToNarrow(V4); }}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// --- export, delete, import ------------------------------------------------------------------

struct PlaceCase {
  const char* Label;
  TContextMenuScope Scope;
  TContextMenuTarget Target;
};

// PlantAll gets the extension's key and the key that holds the verbs separately. They are the same
// for the plain extension and differ for a system association or a ProgID.
class RoundTrip : public ImportFixture, public ::testing::WithParamInterface<PlaceCase> {
 protected:
  // Every kind of value and key the registry may hold, planted in the case's place.
  void PlantAll(TRootKey Root, const WideString& ExtPath, const WideString& Verbs) {
    // Long enough that the export has to break it over several lines.
    std::string Long;
    for (int I = 0; I < 200; ++I) Long += static_cast<char>(I);
    PutRawAt(Root, ExtPath, u"", kRegSz, Utf16(u"Alias"));
    PutRawAt(Root, ExtPath, u"Content Type", kRegSz, Utf16(u"text/x-\u00e9\\\"q\""));
    const WideString Open = Verbs + u"\\shell\\open";
    PutRawAt(Root, Open, u"", kRegSz, Utf16(u"&Open"));
    PutRawAt(Root, Open, u"icon", kRegSz, Utf16(u""));
    PutRawAt(Root, Open, u"Position", kRegExpandSz, Utf16(u"%Top%"));
    PutRawAt(Root, Open, u"Extended", kRegBinary, "");
    PutRawAt(Root, Open, u"long", kRegBinary, Long);
    PutRawAt(Root, Open, u"dw", kRegDword, "\x01\x02\x03\x04");
    // One byte where a dword has four: it must come back as one byte, not padded.
    PutRawAt(Root, Open, u"short dw", kRegDword, "\x01");
    PutRawAt(Root, Open, u"multi", kRegMultiSz, Utf16(u"a") + Utf16(u"b") + Utf16(u""));
    PutRawAt(Root, Open, u"q", kRegQword, std::string("\x11\x22\0\0\0\0\0\0", 8));
    // A line break inside a text cannot stand between quotes in a line-based file, so this value
    // has to travel as hex bytes.
    PutRawAt(Root, Open, u"lines", kRegSz, Utf16(u"one\r\ntwo"));
    PutRawAt(Root, Open, u"no nul", kRegSz, Utf16(u"x", false));
    PutRawAt(Root, Open + u"\\command", u"", kRegSz, Utf16(u"tool.exe \"%1\""));
    // Just the deepest key holds a value. The keys above it, "empty" and "deeper", have none and
    // must still be exported and restored.
    PutRawAt(Root, Verbs + u"\\shell\\empty\\deeper\\deepest", u"v", kRegSz, Utf16(u"d"));
    TRegistry Reg;
    Reg.SetRootKey(Root);
    // A key with neither values nor subkeys, which survives only if the export writes keys for
    // their own sake.
    ASSERT_TRUE(Reg.OpenKey(ExtPath + u"\\nothing", true));
  }
};

TEST_P(RoundTrip, AnExportDeletedAndImportedLeavesEveryValueAsItWas) {
  const PlaceCase& Case = GetParam();
  const WideString ProgId = Store.UniqueName(u"prog");
  const bool User = Case.Scope == TContextMenuScope::User;
  const TRootKey Root = User ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
  const WideString Prefix = User ? u"Software\\Classes\\" : u"";
  const WideString ExtPath = Prefix + ExtKey;
  WideString Verbs = ExtPath;
  if (Case.Target == TContextMenuTarget::System) {
    Verbs = Prefix + u"SystemFileAssociations\\" + ExtKey;
  } else if (Case.Target == TContextMenuTarget::Explorer) {
    Verbs = Prefix + ProgId;
    // Lies in the ProgID's key but beside its shell key. It must not appear in the export, and
    // neither the deletion nor the import may touch it.
    PutRawAt(Root, Verbs, u"outside the shell key", kRegSz, Utf16(u"stays"));
  }
  PlantAll(Root, ExtPath, Verbs);
  if (Case.Target == TContextMenuTarget::Explorer) {
    // Has to come after PlantAll, which writes "Alias" to this same default value. From here on
    // the extension names the ProgID.
    PutRawAt(Root, ExtPath, u"", kRegSz, Utf16(ProgId));
  }
  Menu.SetScope(Case.Scope);
  Menu.SetTarget(Case.Target);
  // Confirms that the component finds the verbs in the place the test has planted them; otherwise
  // the comparisons below would look at the wrong key.
  ASSERT_EQ(Menu.Place().VerbsKey, Verbs);

  const WideString VerbsShell = Verbs + u"\\shell";
  const auto Before = Snapshot(Root, ExtPath);
  const auto VerbsBefore = Snapshot(Root, VerbsShell);
  const auto OutsideBefore = Snapshot(Root, Verbs);
  const std::string File = Menu.ExportToBytes();

  // Keys as full paths of the scope's hive, nothing else.
  const WideString RootName = User ? u"[HKEY_CURRENT_USER\\" : u"[HKEY_CLASSES_ROOT\\";
  std::size_t Keys = 0;
  for (const TRegFileKey& Key : ParseRegFile(File)) {
    ++Keys;
    // The added backslash makes the prefix test compare whole key names, so a key that merely
    // starts with the same letters does not count as inside.
    const WideString Full = Key.Path + u"\\";
    const bool InExt = Full.rfind(RootName.substr(1) + ExtPath + u"\\", 0) == 0;
    const bool InVerbs = Full.rfind(RootName.substr(1) + VerbsShell + u"\\", 0) == 0;
    EXPECT_TRUE(InExt || InVerbs) << WideToUtf8(Key.Path);
  }
  // PlantAll makes eight keys within the exported area in each of the places. The lower bound
  // catches an empty or cut export, for which the loop above would have checked little or nothing.
  EXPECT_GE(Keys, 7u);

  // The ProgID's own key is not the extension's: only its shell key goes, and the extension
  // key must keep naming it for the import to find it again.
  if (Case.Target == TContextMenuTarget::Explorer) {
    DeleteKeyIn(Root, ExtPath + u"\\nothing");
  } else {
    DeleteKeyIn(Root, ExtPath);
  }
  // For the plain extension the shell key has already gone with the extension's key; this call
  // matters for the other places.
  DeleteKeyIn(Root, VerbsShell);
  // Without a real change here, the comparisons after the import would pass even if it wrote
  // nothing.
  ASSERT_NE(Snapshot(Root, ExtPath), Before);

  Menu.ImportFromBytes(File);
  EXPECT_EQ(Snapshot(Root, ExtPath), Before);
  EXPECT_EQ(Snapshot(Root, VerbsShell), VerbsBefore);
  EXPECT_EQ(Snapshot(Root, Verbs), OutsideBefore);
  // A second export must give the same bytes, so the order of keys and values and the form of each
  // line do not depend on how the data got into the registry.
  EXPECT_EQ(Menu.ExportToBytes(), File);
}

INSTANTIATE_TEST_SUITE_P(
    Places, RoundTrip,
    ::testing::Values(
        PlaceCase{"ClassesRoot", TContextMenuScope::Classes, TContextMenuTarget::Extension},
        PlaceCase{"UsersClasses", TContextMenuScope::User, TContextMenuTarget::Extension},
        PlaceCase{"SystemAssociation", TContextMenuScope::Classes, TContextMenuTarget::System},
        PlaceCase{"ProgId", TContextMenuScope::Classes, TContextMenuTarget::Explorer}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// The format has a hex form for a value's data but none for a name, so a name with a line break
// cannot be written. The export raises, and a save that needs it as a backup stops before its
// first write.
TEST_F(ImportFixture, ANameWithALineBreakEndsTheExportAndTheSaveThatWantedItsBackup) {
  TempFiles Files;
  for (const WideString& Key : {ExtKey + u"\\shell\\a\nb", ExtKey + u"\\shell"}) {
    SCOPED_TRACE(WideToUtf8(Key));
    // Clears what the previous round left. Its bad key name would otherwise cause the second
    // round's exception, and the value's name would go untested.
    DeleteKeyIn(HKEY_CLASSES_ROOT, ExtKey);
    PutString(ExtKey, u"", u"Stored");
    // In the key's name, or in a value's.
    PutString(Key, Key == ExtKey + u"\\shell" ? u"x\ry" : u"v", u"d");
    EXPECT_TRUE(MessageOf<ERegFileError>([&] { static_cast<void>(Menu.ExportToBytes()); }));
    Menu.SetBackupFolder(Files.Dir());
    Menu.SetAlias(ShortString(u"Changed"));
    EXPECT_TRUE(MessageOf<ERegFileError>([&] { Menu.SaveToRegistry(); }));
    // The alias was changed in the menu alone; the registry still holds the old one, which shows
    // that the backup is taken before anything is written.
    EXPECT_EQ(quorvane::test::GetString(ExtKey, u""), WideString(u"Stored"));
    // The folder holds its one icon file, and no backup.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Files.Dir()), {}), 1);
  }
}

TEST_F(ImportFixture, AnExtensionWithoutKeysExportsAHeaderOnly) {
  EXPECT_EQ(Menu.ExportToBytes(), WithBom(u"Windows Registry Editor Version 5.00\r\n\r\n"));
}

TEST_F(ImportFixture, TheUsersScopeRefusesTheClassesRootsKeys) {
  Menu.SetScope(TContextMenuScope::User);
  ExpectRefused(kHeader + Expand("[HKEY_CURRENT_USER\\Software\\Classes\\{ext}]\r\n"
                                 "\"a\"=\"x\"\r\n[HKEY_CLASSES_ROOT\\{ext}]\r\n",
                                 Narrow()),
                5);
  // The hive's name in any case, the keys' too: the registry's names know no case.
  Menu.ImportFromBytes(kHeader + Expand("[hkey_current_user\\SOFTWARE\\classes\\{ext}\\Shell]\r\n"
                                        "\"a\"=\"x\"\r\n",
                                        WideToUtf8(WideUpperCase(ExtKey))));
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CURRENT_USER);
  // Opens the key with the original spelling, although the file wrote the hive, the path and the
  // extension in other cases.
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Classes\\" + ExtKey + u"\\shell"));
  EXPECT_EQ(Reg.ReadString(u"a"), u"x");
}

}  // namespace
