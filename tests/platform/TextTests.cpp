/*
 * Checks the conversions between UTF-16 text, one-byte text and UTF-8, the byte limit of
 * ShortString, and the mapping of single characters between cases. Conversions and cuts are tables
 * of cases, with separate tests for round trips and for text that has no counterpart. Case mapping
 * is checked twice: on chosen characters with known answers, then on all 65536 units against the
 * rows of CaseTables.inc. The second check shows only that lookup and table agree, so the chosen
 * characters are what tests the table's content.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/text/CaseTables.inc"
#include "platform/text/Text.h"

namespace {

struct NarrowCase {
  const char* Label;
  WideString Wide;
  std::string Narrow;
};

void PrintTo(const NarrowCase& C, std::ostream* Os) { *Os << C.Label; }

class NarrowConversion : public ::testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowConversion, WideToNarrow) {
  EXPECT_EQ(WideToNarrow(GetParam().Wide), GetParam().Narrow);
}

const NarrowCase kNarrowCases[] = {
    {"Ascii", u"abc XYZ 019", "abc XYZ 019"},
    {"Euro", u"\u20AC", "\x80"},
    {"Umlauts", u"\u00E4\u00F6\u00FC\u00DF", "\xE4\xF6\xFC\xDF"},
    {"Cp1252Specials", u"\u201E\u2026\u0152\u017E\u0178", "\x84\x85\x8C\x9E\x9F"},
    {"UnmappableCjk", u"a\u4E2Db", "a?b"},
    {"SurrogatePairIsOneCharacter", u"a\U0001F600b", "a?b"},
    {"UnpairedHighSurrogate", WideString(u"a") + char16_t(0xD800) + u"b", "a?b"},
    {"UnpairedLowSurrogate", WideString(u"a") + char16_t(0xDC00), "a?"},
    {"UndefinedByteRoundTrips", WideString(1, char16_t(0x81)), "\x81"},
};

INSTANTIATE_TEST_SUITE_P(Table, NarrowConversion, ::testing::ValuesIn(kNarrowCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(NarrowConversion, EveryByteRoundTrips) {
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int B = 0; B < 256; ++B) {
    const std::string Byte(1, static_cast<char>(B));
    // This holds only if no two bytes widen to the same unit and none widens to something that
    // narrows to a question mark by default.
    EXPECT_EQ(WideToNarrow(NarrowToWide(Byte)), Byte) << "byte " << B;
  }
}

TEST(NarrowConversion, BytesMapToTheirCodePoints) {
  EXPECT_EQ(NarrowToWide("\x80\xE4\x41"), u"\u20AC\u00E4A");
}

struct ShortCase {
  const char* Label;
  WideString Wide;
  std::size_t Bytes;
};

void PrintTo(const ShortCase& C, std::ostream* Os) { *Os << C.Label; }

class ShortStringCut : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortStringCut, KeepsAtMost255Bytes) {
  const ShortString S(GetParam().Wide);
  EXPECT_EQ(S.Length(), GetParam().Bytes);
  // The kept bytes must be the start of the full conversion, not merely the right number of them.
  EXPECT_EQ(S.Bytes(), WideToNarrow(GetParam().Wide).substr(0, GetParam().Bytes));
}

// The limits are met from both sides: 255 units fit whole, 256 lose one. In the last case 254
// letters and one unmappable character make 255 units, so the question mark is kept as the last
// byte.
const ShortCase kShortCases[] = {
    {"Empty", u"", 0},
    {"Exactly255", WideString(255, u'a'), 255},
    {"Units256", WideString(256, u'a'), 255},
    {"Units300", WideString(300, u'\u00E4'), 255},
    {"UnmappableInsideLimit", WideString(254, u'a') + u"\u4E2D", 255},
};

INSTANTIATE_TEST_SUITE_P(Table, ShortStringCut, ::testing::ValuesIn(kShortCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(ShortString, CutsUnitsBeforeConverting) {
  // The 256th unit is never looked at: a pair split at the cut becomes one default character.
  const WideString Wide = WideString(254, u'a') + u"\U0001F600";
  // Wide has 254 + 2 = 256 units; the first 255 end with the high half of the pair, which narrows
  // to one question mark.
  const ShortString S(Wide);
  EXPECT_EQ(S.Bytes(), std::string(254, 'a') + "?");
}

TEST(ShortString, EqualityIsSameLengthAndBytes) {
  EXPECT_EQ(ShortString(u"pas"), ShortString::FromBytes("pas"));
  EXPECT_FALSE(ShortString(u"pas") == ShortString(u"PAS"));
  // Trailing spaces count, as does case.
  EXPECT_FALSE(ShortString(u"pas") == ShortString(u"pas "));
  // Text given as bytes is cut at the same limit as converted text.
  EXPECT_EQ(ShortString::FromBytes(std::string(300, 'x')).Length(), 255u);
}

TEST(AnsiString, KeepsAnyLength) {
  const AnsiString S(WideString(1000, u'\u00E9'));
  EXPECT_EQ(S.Length(), 1000u);
  EXPECT_EQ(S.ToWide(), WideString(1000, u'\u00E9'));
}

TEST(Utf8, RoundTripsAndReplacesWhatItCannotHold) {
  const WideString Text = u"a\u00E4\u20AC\U0001F600";
  EXPECT_EQ(WideToUtf8(Text), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide(WideToUtf8(Text)), Text);
  // A lone surrogate has no UTF-8 form; U+FFFD is written in its place, as three bytes.
  EXPECT_EQ(WideToUtf8(WideString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  // Each byte of a rejected sequence gets its own replacement, hence two.
  EXPECT_EQ(Utf8ToWide("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
}

struct CaseMapping {
  char16_t Lower;
  char16_t Upper;
};

// Folding goes to lower case only where the lower case maps back to the same character. The Kelvin
// sign U+212A has the lower case k, but the upper case of k is the letter K, so the sign must stay
// as it is.
TEST(CaseMapping, FoldKeepsApartWhatDoesNotMapBack) {
  const CaseMapping kFolds[] = {
      {u'a', u'A'},           {u'\u00E4', u'\u00C4'}, {u'\u03C3', u'\u03A3'},
      {u'\u1F80', u'\u1F88'}, {u'\u01C6', u'\u01C4'}, {u'_', u'_'},
  };
  for (const auto& F : kFolds) {
    EXPECT_EQ(WideFoldChar(F.Upper), F.Lower) << int(F.Upper);
    EXPECT_EQ(WideFoldChar(F.Lower), F.Lower) << int(F.Lower);
  }
  for (const char16_t Stays : {u'\u212A', u'\u2126', u'\u01C5', u'\u0131', u'\u017F', u'\u03C2'}) {
    EXPECT_EQ(WideFoldChar(Stays), Stays) << int(Stays);
  }
}

TEST(CaseMapping, SimpleMappingsBeyondAscii) {
  const CaseMapping kPairs[] = {
      {u'a', u'A'},           {u'z', u'Z'},           {u'\u00E4', u'\u00C4'},
      {u'\u00FF', u'\u0178'}, {u'\u03C3', u'\u03A3'}, {u'\u044F', u'\u042F'},
      {u'\u0101', u'\u0100'}, {u'\u01C6', u'\u01C4'}, {u'\uFF41', u'\uFF21'},
  };
  for (const auto& P : kPairs) {
    EXPECT_EQ(WideUpperChar(P.Lower), P.Upper) << int(P.Lower);
    EXPECT_EQ(WideLowerChar(P.Upper), P.Lower) << int(P.Upper);
  }
  EXPECT_EQ(WideUpperChar(u'\u03C2'), u'\u03A3');  // final sigma
  EXPECT_EQ(WideUpperChar(u'\u00DF'), u'\u00DF');  // no one-to-one upper case
  // Simple mappings where the full ones take several characters.
  EXPECT_EQ(WideUpperChar(u'\u1F80'), u'\u1F88');
  EXPECT_EQ(WideUpperChar(u'\u1FB3'), u'\u1FBC');
  EXPECT_EQ(WideLowerChar(u'\u0130'), u'i');
  EXPECT_EQ(WideUpperChar(u'_'), u'_');
  EXPECT_EQ(WideUpperChar(u'\u0100'), u'\u0100');  // already upper, odd stride row
  // The sharp s stays, so the text keeps its length.
  EXPECT_EQ(WideUpperCase(u"Stra\u00DFe \u00E4"), u"STRA\u00DFE \u00C4");
}

// The mapping a table row gives C, found by walking every row.
template <std::size_t N>
char16_t MapByRows(const quorvane::text::CaseRange (&Rows)[N], char16_t C) {
  // Only units at whole strides from First belong to a row: with First 0x100 and Stride 2, 0x102
  // would map and 0x101 would not. The first row that fits decides.
  for (const auto& R : Rows) {
    if (C >= R.First && C <= R.Last && (C - R.First) % R.Stride == 0) {
      return static_cast<char16_t>(C + R.Delta);
    }
  }
  return C;
}

TEST(CaseMapping, EveryUnitMapsAsItsTableRowSays) {
  int UpperMismatches = 0;
  int LowerMismatches = 0;
  // A 16-bit counter would wrap from 0xFFFF to 0 and the loop would never end.
  for (char32_t U = 0; U <= 0xFFFF; ++U) {
    const auto C = static_cast<char16_t>(U);
    if (WideUpperChar(C) != MapByRows(quorvane::text::kUpperRanges, C)) {
      ADD_FAILURE() << "upper of " << int(U);
      // The eleventh mismatch ends the whole loop, the checks in the other direction included, so
      // that a broken lookup does not flood the output.
      if (++UpperMismatches > 10) break;
    }
    if (WideLowerChar(C) != MapByRows(quorvane::text::kLowerRanges, C)) {
      ADD_FAILURE() << "lower of " << int(U);
      if (++LowerMismatches > 10) break;
    }
  }
}

}  // namespace
