// The registry accessor against whichever registry this build works on: only TRegistry is used
// here, so that the same cases hold the embedded store to the real registry's behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Comparing as UTF-8 keeps failures readable and lets results be checked against plain literals.
std::string U8(const WideString& S) { return WideToUtf8(S); }

std::vector<std::string> U8(const TStringList& List) {
  std::vector<std::string> Out;
  for (const auto& S : List) Out.push_back(WideToUtf8(S));
  return Out;
}

// The message of the ERegistryException that Action raises, or a marker when it raises none.
template <class F>
std::string MessageOf(F&& Action) {
  // Only ERegistryException is caught. Any other exception leaves this helper and fails the test,
  // so a matching text also proves the exception's type.
  try {
    Action();
  } catch (const ERegistryException& E) {
    return WideToUtf8(E.Message());
  }
  return "<no exception>";
}

// The messages are compared as whole UTF-8 strings, so the umlaut in this literal must be compiled
// as UTF-8 too.
std::string SetFailed(const std::string& Name) {
  return "Fehler beim Setzen der Daten für '" + Name + "'";
}
std::string GetFailed(const std::string& Name) {
  return "Fehler beim Holen der Daten für '" + Name + "'";
}
std::string BadType(const std::string& Name) { return "Ungültiger Datentyp für '" + Name + "'"; }

// Each test gets a registry of its own and a key name no other test uses.
class RegistryTest : public ::testing::Test {
 protected:
  // Sets the root explicitly, because a new TRegistry starts at HKEY_CURRENT_USER. No key is open
  // on the accessor returned.
  static std::unique_ptr<TRegistry> Accessor(std::uint32_t Access = KEY_ALL_ACCESS) {
    auto Reg = std::make_unique<TRegistry>(Access);
    Reg->SetRootKey(HKEY_CLASSES_ROOT);
    return Reg;
  }
  // The accessor is released on return, so keys made here are not held open by the test. A failed
  // assertion leaves this helper only, not the calling test.
  void Create(const WideString& Path) {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Path, true));
  }
  // Asks through a new accessor, so the answer does not depend on what the test's own accessor has
  // open or has read before.
  bool Exists(const WideString& Path) { return Accessor()->KeyExists(Path); }
  // An empty list can mean that the key has no subkeys or that it could not be opened; tests that
  // must tell the two apart check existence separately.
  TStringList KeyNames(const WideString& Path) {
    auto Reg = Accessor(KEY_READ);
    TStringList Names;
    if (Reg->OpenKeyReadOnly(Path)) Reg->GetKeyNames(Names);
    return Names;
  }
  TStringList ValueNames(const WideString& Path) {
    auto Reg = Accessor(KEY_READ);
    TStringList Names;
    if (Reg->OpenKeyReadOnly(Path)) Reg->GetValueNames(Names);
    return Names;
  }
  // Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a
  // value. If the key does not open, the read goes on without one and gives an empty string.
  WideString Read(const WideString& Path, const WideString& Name) {
    auto Reg = Accessor(KEY_READ);
    EXPECT_TRUE(Reg->OpenKeyReadOnly(Path));
    return Reg->ReadString(Name);
  }

  // Must stay declared before Base, whose initializer calls it; members are initialized in the
  // order of their declaration.
  TestRegistry Store;
  WideString Base = Store.UniqueName(u"reg");
};

TEST_F(RegistryTest, FreshAccessorHasNoKeyOpen) {
  TRegistry Reg;
  EXPECT_FALSE(Reg.HasCurrentKey());
  EXPECT_EQ(Reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(Reg.Access(), KEY_ALL_ACCESS);
  // Without an open key these queries answer "nothing there" instead of raising an exception.
  // Writes differ: they raise one, as TheThreeMessages checks.
  EXPECT_FALSE(Reg.ValueExists(u""));
  EXPECT_FALSE(Reg.HasSubKeys());
  EXPECT_EQ(U8(Reg.ReadString(u"x")), "");
}

TEST_F(RegistryTest, OpenKeyCreatesEveryMissingLevel) {
  auto Reg = Accessor();
  EXPECT_FALSE(Reg->KeyExists(Base));
  // An open that may not create must fail as a whole, leaving neither a key open nor any level of
  // the path behind.
  EXPECT_FALSE(Reg->OpenKey(Base + u"\\a\\b", false));
  EXPECT_FALSE(Reg->HasCurrentKey());
  // One leading backslash is accepted and dropped, so CurrentPath reports the path without it.
  ASSERT_TRUE(Reg->OpenKey(u"\\" + Base + u"\\a\\b", true));
  EXPECT_EQ(U8(Reg->CurrentPath()), U8(Base + u"\\a\\b"));
  for (const WideString& Path : {Base, Base + u"\\a", Base + u"\\a\\b"}) {
    EXPECT_TRUE(Reg->KeyExists(Path)) << U8(Path);
    EXPECT_TRUE(Reg->KeyExists(u"\\" + Path)) << U8(Path);
  }
  // The level b exists only below a; a path that leaves a out must not find it.
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\b"));
  // The deeper key is still open here. The path is taken from the root all the same, and the
  // shorter path replaces the current one.
  EXPECT_TRUE(Reg->OpenKey(Base + u"\\a", false));
  EXPECT_EQ(U8(Reg->CurrentPath()), U8(Base + u"\\a"));
}

TEST_F(RegistryTest, PathsResolveFromTheRootWhileAKeyIsOpen) {
  const WideString Other = Store.UniqueName(u"reg");
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base + u"\\outer", true));
  // Opened while outer is the current key. Were the path relative to it, Other would end up below
  // outer, which the checks that follow rule out.
  ASSERT_TRUE(Reg->OpenKey(Other, true));
  EXPECT_TRUE(Reg->KeyExists(Other));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\outer\\" + Other));
  EXPECT_TRUE(Reg->KeyExists(Base + u"\\outer"));
}

TEST_F(RegistryTest, RootKeysAreSeparate) {
  Create(Base);
  auto Reg = Accessor();
  EXPECT_TRUE(Reg->KeyExists(Base));
  // A key made through HKEY_CLASSES_ROOT lies below Software\Classes in the machine's or the
  // user's hive, so it must not appear directly under another root.
  for (const TRootKey Root : {HKEY_LOCAL_MACHINE, HKEY_USERS}) {
    Reg->SetRootKey(Root);
    EXPECT_FALSE(Reg->KeyExists(Base)) << Root;
  }
}

TEST_F(RegistryTest, ChangingTheRootClosesTheKey) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  // Setting the root that is already set keeps the open key. Only a change to another root closes
  // it and clears the path.
  Reg->SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_TRUE(Reg->HasCurrentKey());
  Reg->SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(Reg->HasCurrentKey());
  EXPECT_EQ(U8(Reg->CurrentPath()), "");
}

// Names that the registry takes for the same, and names it keeps apart.
struct CaseCase {
  const char* Label;
  WideString First;
  WideString Second;
  // True when both spellings must reach one entry, for key names and value names alike.
  bool Same;
};

void PrintTo(const CaseCase& C, std::ostream* Os) { *Os << C.Label; }

// WithParamInterface adds the table parameter to the existing fixture, so each row also gets its
// own Store and Base.
class NameCase : public RegistryTest, public ::testing::WithParamInterface<CaseCase> {};

TEST_P(NameCase, KeyNames) {
  const auto& C = GetParam();
  Create(Base + u"\\" + C.First);
  // Must be asked before the second Create, after which the second name exists in either case.
  EXPECT_EQ(Exists(Base + u"\\" + C.Second), C.Same);
  Create(Base + u"\\" + C.Second);
  // One key keeps the spelling it was created with.
  const TStringList Names = KeyNames(Base);
  if (C.Same) {
    EXPECT_EQ(U8(Names), U8(TStringList{C.First}));
  } else {
    EXPECT_EQ(Names.size(), 2u);
  }
}

TEST_P(NameCase, ValueNames) {
  const auto& C = GetParam();
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    Reg->WriteString(C.First, u"first");
    EXPECT_EQ(Reg->ValueExists(C.Second), C.Same);
    // If the names are the same, this overwrites the first value's data, so reading First gives
    // "second"; otherwise there are two values and First keeps its own.
    Reg->WriteString(C.Second, u"second");
    EXPECT_EQ(U8(Reg->ReadString(C.First)), C.Same ? "second" : "first");
  }
  const TStringList Names = ValueNames(Base);
  if (C.Same) {
    EXPECT_EQ(U8(Names), U8(TStringList{C.First}));
  } else {
    // Only the set of names matters here, as the order is tested elsewhere. Both sides are sorted
    // the same way to take it out of the comparison.
    TStringList Sorted = Names;
    std::sort(Sorted.begin(), Sorted.end());
    TStringList Expected{C.First, C.Second};
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(U8(Sorted), U8(Expected));
  }
}

// Two traces of the folding rule: U+01C5 has the lower case U+01C6, whose upper case is U+01C4 and
// not U+01C5, so the titlecase letter stays apart from both. The Deseret letters are surrogate
// pairs, D801 DC00 and D801 DC28, and single surrogates have no case, so they differ.
const CaseCase kCaseCases[] = {
    {"Ascii", u"Open", u"oPEN", true},
    {"Umlauts", u"\u00e4\u00f6\u00fc", u"\u00c4\u00d6\u00dc", true},
    {"Greek", u"\u03c3\u03bf\u03c6\u03af\u03b1", u"\u03a3\u039f\u03a6\u038a\u0391", true},
    {"Cyrillic", u"\u0436\u0443\u043a", u"\u0416\u0423\u041a", true},
    {"FullwidthLatin", u"\uff41", u"\uff21", true},
    {"SharpSIsNotDoubleS", u"stra\u00dfe", u"STRASSE", false},
    {"DotlessDifferentFromDotted", u"i", u"\u0130", false},
    {"DifferentLetters", u"a", u"b", false},
    {"DigitsAndSigns", u"1-2_3", u"1-2_3", true},
    // A unit folds to its simple lower case when that maps back to it.
    {"DotlessIIsNoI", u"\u0131", u"I", false},
    {"LongSIsNoS", u"\u017F", u"s", false},
    {"FinalSigmaIsNoSigma", u"\u03C2", u"\u03C3", false},
    {"MicroSignIsNoMu", u"\u00B5", u"\u03BC", false},
    {"BetaSymbolIsNoBeta", u"\u03D0", u"\u03B2", false},
    {"YpogegrammeniIsNoIota", u"\u0345", u"\u03B9", false},
    {"TitlecaseDzIsNoSmallDz", u"\u01C5", u"\u01C6", false},
    {"TitlecaseDzIsNoCapitalDz", u"\u01C5", u"\u01C4", false},
    {"KelvinSignIsNoK", u"\u212A", u"k", false},
    {"OhmSignIsNoOmega", u"\u2126", u"\u03C9", false},
    {"AngstromSignIsNoARing", u"\u212B", u"\u00E5", false},
    {"CapitalSharpSIsNoSharpS", u"\u1E9E", u"\u00DF", false},
    {"ThetaSymbolIsNoTheta", u"\u03F4", u"\u03B8", false},
    {"GreekTitlecaseFoldsToSmall", u"\u1F88", u"\u1F80", true},
    {"CapitalDzFoldsToSmall", u"\u01C4", u"\u01C6", true},
    {"DeseretIsNotFolded", u"\U00010400", u"\U00010428", false},
};

INSTANTIATE_TEST_SUITE_P(Registry, NameCase, ::testing::ValuesIn(kCaseCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Names compare by their lower-case code units, the shorter first: the signs between "Z" and
// "a" come before every letter.
TEST_F(RegistryTest, SubKeysEnumerateInLowerCaseOrder) {
  // Made in a mixed order, so that a listing in the order of creation would fail.
  const TStringList Created = {u"b", u"_x", u"Zeta",       u"alpha",  u"\u00e4rger", u"ab",
                               u"a", u"[q", u"\U0001F600", u"\uFFFD", u"\uE000"};
  // By code unit "[" is 5B, "_" is 5F and "a" is 61; "Zeta" sorts as "zeta", after "b". U+1F600
  // comes before U+E000 although its code point is larger, because its first unit is the surrogate
  // D83D.
  const TStringList Expected = {u"[q",   u"_x",         u"a",          u"ab",     u"alpha", u"b",
                                u"Zeta", u"\u00e4rger", u"\U0001F600", u"\uE000", u"\uFFFD"};
  for (const auto& Name : Created) Create(Base + u"\\" + Name);
  EXPECT_EQ(U8(KeyNames(Base)), U8(Expected));
}

// Values enumerate in the same order as subkeys, not in the order written.
TEST_F(RegistryTest, ValuesEnumerateInLowerCaseOrder) {
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    for (const char16_t* Name : {u"z", u"", u"a", u"M", u"[", u"_", u"\u00e4", u"B"}) {
      Reg->WriteString(Name, u"1");
    }
    // The same value as "z" above, so the list gains no entry and keeps the lower-case spelling.
    Reg->WriteString(u"Z", u"2");
  }
  EXPECT_EQ(U8(ValueNames(Base)),
            U8(TStringList{u"", u"[", u"_", u"a", u"B", u"M", u"z", u"\u00e4"}));
}

TEST_F(RegistryTest, HasSubKeysAndListsAreReplaced) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(u"v", u"value is not a subkey");
  EXPECT_FALSE(Reg->HasSubKeys());
  // The list is filled beforehand to show that GetKeyNames replaces its content even when there is
  // nothing to list.
  TStringList Names{u"stale"};
  Reg->GetKeyNames(Names);
  EXPECT_TRUE(Names.empty());
  // Made by another accessor while Reg has the parent open. Reg must notice it, and list the
  // direct child only, not the grandchild.
  Create(Base + u"\\child\\grandchild");
  EXPECT_TRUE(Reg->HasSubKeys());
  Reg->GetKeyNames(Names);
  EXPECT_EQ(U8(Names), U8(TStringList{u"child"}));
  // With no key open the list is still emptied, so a caller never takes old names for current
  // ones.
  Reg->CloseKey();
  Names = {u"stale"};
  Reg->GetKeyNames(Names);
  EXPECT_TRUE(Names.empty());
  EXPECT_FALSE(Reg->HasSubKeys());
}

// Values of each type, written and read back through the accessor.
struct TypedCase {
  const char* Label;
  TRegDataType Type;
  // Type decides which of the three data fields a row uses; the other two stay at their empty or
  // zero values.
  WideString Text;
  std::int32_t Number;
  Bytes Binary;
};

void PrintTo(const TypedCase& C, std::ostream* Os) { *Os << C.Label; }

class TypedValue : public RegistryTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedValue, RoundTripsWithItsType) {
  const auto& C = GetParam();
  {
    // Write access alone must be enough to create the key and set the value. The block releases
    // this accessor before a read-only one takes over.
    auto Reg = Accessor(KEY_WRITE);
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    switch (C.Type) {
      case TRegDataType::String:
        Reg->WriteString(u"v", C.Text);
        break;
      case TRegDataType::ExpandString:
        Reg->WriteExpandString(u"v", C.Text);
        break;
      case TRegDataType::Integer:
        Reg->WriteInteger(u"v", C.Number);
        break;
      // Stands for Binary, the one remaining type in the table.
      default:
        Reg->WriteBinaryData(u"v", C.Binary.data(), C.Binary.size());
        break;
    }
  }
  auto Reg = Accessor(KEY_READ);
  ASSERT_TRUE(Reg->OpenKeyReadOnly(Base));
  EXPECT_EQ(Reg->GetDataType(u"v"), C.Type);
  // Asking for the type of a missing value gives None and raises nothing, unlike reading it as a
  // number or as bytes.
  EXPECT_EQ(Reg->GetDataType(u"missing"), TRegDataType::None);
  switch (C.Type) {
    case TRegDataType::String:
    case TRegDataType::ExpandString:
      EXPECT_EQ(U8(Reg->ReadString(u"v")), U8(C.Text));
      EXPECT_EQ(MessageOf([&] { (void)Reg->ReadInteger(u"v"); }), BadType("v"));
      break;
    case TRegDataType::Integer:
      EXPECT_EQ(Reg->ReadInteger(u"v"), C.Number);
      EXPECT_EQ(MessageOf([&] { (void)Reg->ReadString(u"v"); }), BadType("v"));
      break;
    default:
      EXPECT_EQ(Reg->ReadBinaryData(u"v"), C.Binary);
      // A value without data reads as empty text whatever its type, so the type error can be
      // expected only when there are bytes.
      if (!C.Binary.empty()) {
        EXPECT_EQ(MessageOf([&] { (void)Reg->ReadString(u"v"); }), BadType("v"));
      }
      break;
  }
}

const TypedCase kTypedCases[] = {
    {"Text", TRegDataType::String, u"Open with &Editor", 0, {}},
    {"EmptyText", TRegDataType::String, u"", 0, {}},
    {"UnicodeText", TRegDataType::String, u"\u00c4\u20ac\u4e2d\U0001F600", 0, {}},
    {"UnpairedSurrogateKept", TRegDataType::String, WideString(u"a") + char16_t(0xD800), 0, {}},
    {"LongText", TRegDataType::String, WideString(40000, u'x'), 0, {}},
    {"ExpandTextNotExpanded", TRegDataType::ExpandString, u"%SystemRoot%\\x.exe", 0, {}},
    {"Zero", TRegDataType::Integer, u"", 0, {}},
    {"Negative", TRegDataType::Integer, u"", -2, {}},
    {"Smallest", TRegDataType::Integer, u"", INT32_MIN, {}},
    {"Largest", TRegDataType::Integer, u"", INT32_MAX, {}},
    {"Binary", TRegDataType::Binary, u"", 0, {0x00, 0xFF, 0x00, 0x7F, 0x80}},
    {"EmptyBinary", TRegDataType::Binary, u"", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Registry, TypedValue, ::testing::ValuesIn(kTypedCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(RegistryTest, StringsAreStoredAsUtf16LittleEndianWithNul) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(u"s", u"h\u00e9\u20ac");
  // Reading as bytes shows the stored form: 'h' is 68 00, U+00E9 is E9 00, U+20AC is AC 20, and
  // two zero bytes end the text. ReadBinaryData does not object to the string type.
  EXPECT_EQ(Reg->ReadBinaryData(u"s"), (Bytes{'h', 0, 0xE9, 0, 0xAC, 0x20, 0, 0}));
  Reg->WriteString(u"empty", u"");
  // Empty text is not empty data: the terminator is still stored.
  EXPECT_EQ(Reg->ReadBinaryData(u"empty"), (Bytes{0, 0}));
}

// Raw string data as other programs may leave it.
struct RawCase {
  const char* Label;
  // The registry's own type number, written as given, so a row can pair a type with data that does
  // not suit it.
  std::uint32_t Type;
  Bytes Data;
  const char* Text;
};

void PrintTo(const RawCase& C, std::ostream* Os) { *Os << C.Label; }

class RawString : public RegistryTest, public ::testing::WithParamInterface<RawCase> {};

TEST_P(RawString, ReadsUpToTheFirstNul) {
  const auto& C = GetParam();
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  // The real registry looks at the two bytes after a string without its terminator and takes
  // them as the terminator when they are zero: the buffer owns them, and they are not.
  Bytes Buffer = C.Data;
  Buffer.insert(Buffer.end(), {'x', 'y'});
  // The size passed leaves out the two added bytes, so they must not show up in the data read
  // back. They also give the row without data a valid pointer.
  Reg->WriteRawData(u"raw", C.Type, Buffer.data(), C.Data.size());
  EXPECT_TRUE(Reg->ValueExists(u"raw"));
  EXPECT_EQ(U8(Reg->ReadString(u"raw")), C.Text);
  EXPECT_EQ(Reg->ReadBinaryData(u"raw"), C.Data);
}

// In EmbeddedNul the units are a, NUL, c, NUL: the text ends after "a", while all eight bytes stay
// stored. NoDataOfAnotherType shows that a number type without data gives empty text instead of a
// type error.
const RawCase kRawCases[] = {
    {"Terminated", kRegSz, {'a', 0, 'b', 0, 0, 0}, "ab"},
    {"NotTerminated", kRegSz, {'a', 0, 'b', 0}, "ab"},
    {"EmbeddedNul", kRegSz, {'a', 0, 0, 0, 'c', 0, 0, 0}, "a"},
    {"LeadingNul", kRegSz, {0, 0, 'c', 0}, ""},
    {"NoData", kRegSz, {}, ""},
    {"NoDataOfAnotherType", kRegDword, {}, ""},
    {"ExpandEmbeddedNul", kRegExpandSz, {'%', 0, 0, 0, '%', 0}, "%"},
};

INSTANTIATE_TEST_SUITE_P(Registry, RawString, ::testing::ValuesIn(kRawCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(RegistryTest, EmbeddedNulInWrittenTextEndsTheRead) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  // The length is given because a plain literal would end at its NUL. Five units and the
  // terminator make the 12 bytes checked below, so the write keeps what the text read leaves out.
  Reg->WriteString(u"", WideString(u"ab\0cd", 5));
  EXPECT_EQ(U8(Reg->ReadString(u"")), "ab");
  EXPECT_EQ(Reg->ReadBinaryData(u"").size(), 12u);
}

TEST_F(RegistryTest, DefaultValueIsSeparateFromNamedOnes) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  // ReadString gives the same empty text for a missing value as for an empty one; only ValueExists
  // tells them apart.
  EXPECT_FALSE(Reg->ValueExists(u""));
  EXPECT_EQ(U8(Reg->ReadString(u"")), "");
  Reg->WriteString(u"", u"default");
  Reg->WriteString(u"named", u"other");
  EXPECT_TRUE(Reg->ValueExists(u""));
  EXPECT_EQ(U8(Reg->ReadString(u"")), "default");
  EXPECT_EQ(U8(Reg->ReadString(u"named")), "other");
  EXPECT_FALSE(Reg->ValueExists(u"missing"));
}

TEST_F(RegistryTest, WritingReplacesTheType) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteInteger(u"v", 7);
  Reg->WriteString(u"v", u"seven");
  EXPECT_EQ(Reg->GetDataType(u"v"), TRegDataType::String);
  EXPECT_EQ(U8(Reg->ReadString(u"v")), "seven");
}

TEST_F(RegistryTest, TheThreeMessages) {
  auto Reg = Accessor();
  // No key is open yet, so each write fails, and the message carries the value's name, which is
  // empty for the default value.
  EXPECT_EQ(MessageOf([&] { Reg->WriteString(u"", u"x"); }), SetFailed(""));
  EXPECT_EQ(MessageOf([&] { Reg->WriteString(u"icon", u"x"); }), SetFailed("icon"));
  EXPECT_EQ(MessageOf([&] { Reg->WriteInteger(u"n", 1); }), SetFailed("n"));
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  // Missing numbers and bytes raise an exception, because there is no result that could stand for
  // "missing"; ReadString returns empty text instead.
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadInteger(u"missing"); }), GetFailed("missing"));
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadBinaryData(u"missing"); }), GetFailed("missing"));
  Reg->WriteInteger(u"n", 1);
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadString(u"n"); }), BadType("n"));
  // One byte is enough to make the type count: with no data at all, the text read would succeed.
  Reg->WriteBinaryData(u"b", "\x01", 1);
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadString(u"b"); }), BadType("b"));
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadInteger(u"b"); }), BadType("b"));
}

// What a key opened with a mask lets the accessor do.
struct AccessCase {
  const char* Label;
  std::uint32_t Mask;
  // Covers value queries only; listing subkeys is a right of its own, held in CanEnumerate.
  bool CanRead;
  bool CanWrite;
  bool CanEnumerate;
};

void PrintTo(const AccessCase& C, std::ostream* Os) { *Os << C.Label; }

class AccessMask : public RegistryTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessMask, GovernsWhatTheOpenKeyAllows) {
  const auto& C = GetParam();
  {
    auto Reg = Accessor();
    // The child gives the enumeration something to find. The same accessor then moves up to the
    // parent to plant the value.
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\child", true));
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    Reg->WriteString(u"v", u"before");
  }
  auto Reg = Accessor(C.Mask);
  ASSERT_TRUE(Reg->OpenKey(Base, false));
  // Must hold for every mask in the tables, including those without a right to read: looking for a
  // key does not depend on the rights asked for here.
  EXPECT_TRUE(Reg->KeyExists(Base));
  EXPECT_EQ(Reg->ValueExists(u"v"), C.CanRead);
  if (C.CanRead) {
    EXPECT_EQ(U8(Reg->ReadString(u"v")), "before");
  } else {
    // A refused read raises an exception, whereas a missing value would read as empty text.
    // ValueExists, in contrast, just answers false.
    EXPECT_EQ(MessageOf([&] { (void)Reg->ReadString(u"v"); }), GetFailed("v"));
  }
  TStringList Names;
  Reg->GetKeyNames(Names);
  // Without the right to enumerate, the list comes back empty and no exception is raised.
  EXPECT_EQ(U8(Names), U8(C.CanEnumerate ? TStringList{u"child"} : TStringList{}));
  if (C.CanWrite) {
    Reg->WriteString(u"v", u"after");
  } else {
    // The two refusals are reported differently: the write raises an exception, the deletion
    // returns false.
    EXPECT_EQ(MessageOf([&] { Reg->WriteString(u"v", u"after"); }), SetFailed("v"));
    EXPECT_FALSE(Reg->DeleteValue(u"v"));
  }
  Reg.reset();
  // Read back through a new accessor, since the one under test may lack the right to read.
  EXPECT_EQ(U8(Read(Base, u"v")), C.CanWrite ? "after" : "before");
}

// The first three rows use combined masks, and the last three single rights. KEY_QUERY_VALUE and
// KEY_ENUMERATE_SUB_KEYS are both part of KEY_READ, and each must allow its own operation only.
const AccessCase kAccessCases[] = {
    {"Read", KEY_READ, true, false, true},
    {"Write", KEY_WRITE, false, true, false},
    {"All", KEY_ALL_ACCESS, true, true, true},
    {"QueryValue", KEY_QUERY_VALUE, true, false, false},
    {"SetValue", KEY_SET_VALUE, false, true, false},
    {"Enumerate", KEY_ENUMERATE_SUB_KEYS, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Registry, AccessMask, ::testing::ValuesIn(kAccessCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(RegistryTest, ReadOnlyOpenRefusesWrites) {
  Create(Base);
  // The accessor asks for full access on purpose: OpenKeyReadOnly must restrict the key regardless
  // of the accessor's mask.
  auto Reg = Accessor(KEY_ALL_ACCESS);
  ASSERT_TRUE(Reg->OpenKeyReadOnly(Base));
  EXPECT_EQ(MessageOf([&] { Reg->WriteString(u"", u"x"); }), SetFailed(""));
  Reg.reset();
  auto Check = Accessor();
  ASSERT_TRUE(Check->OpenKey(Base, false));
  EXPECT_FALSE(Check->ValueExists(u""));
}

TEST_F(RegistryTest, KeyWriteCreatesKeys) {
  {
    auto Reg = Accessor(KEY_WRITE);
    // Makes three levels below a base that does not exist yet, with write access only.
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\shell\\open\\command", true));
    Reg->WriteString(u"", u"cmd");
    EXPECT_TRUE(Reg->KeyExists(Base + u"\\shell\\open"));
  }
  EXPECT_EQ(U8(Read(Base + u"\\shell\\open\\command", u"")), "cmd");
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
  Create(Base + u"\\a\\b\\c");
  Create(Base + u"\\keep");
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\a\\b", false));
    Reg->WriteString(u"v", u"x");
  }
  auto Reg = Accessor();
  // The other spelling must find the key, as names are matched without regard to case.
  EXPECT_TRUE(Reg->DeleteKey(Base + u"\\A"));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\a"));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\a\\b\\c"));
  EXPECT_TRUE(Reg->KeyExists(Base + u"\\keep"));
  EXPECT_FALSE(Reg->DeleteKey(Base + u"\\a"));
  // A new key of that name starts empty.
  ASSERT_TRUE(Reg->OpenKey(Base + u"\\a\\b", true));
  EXPECT_FALSE(Reg->ValueExists(u"v"));
  EXPECT_FALSE(Reg->HasSubKeys());
}

TEST_F(RegistryTest, AnOpenKeyThatWasDeletedNeitherReadsNorWrites) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base + u"\\gone", true));
  Reg->WriteString(u"v", u"x");
  Create(Base + u"\\gone\\child");
  // A second accessor deletes the tree while Reg still has its top key open. From here on Reg must
  // behave as if it had no key: queries find nothing, while writes and typed reads raise their
  // usual messages.
  EXPECT_TRUE(Accessor()->DeleteKey(Base + u"\\gone"));
  EXPECT_FALSE(Reg->ValueExists(u"v"));
  EXPECT_FALSE(Reg->HasSubKeys());
  EXPECT_EQ(MessageOf([&] { Reg->WriteString(u"v", u"y"); }), SetFailed("v"));
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadInteger(u"v"); }), GetFailed("v"));
  TStringList Names;
  Reg->GetKeyNames(Names);
  EXPECT_TRUE(Names.empty());
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\gone"));
}

TEST_F(RegistryTest, DeleteValue) {
  auto Reg = Accessor();
  // With no key open, deletion reports false instead of raising an exception as a write would.
  EXPECT_FALSE(Reg->DeleteValue(u"v"));
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(u"v", u"x");
  EXPECT_TRUE(Reg->DeleteValue(u"V"));
  EXPECT_FALSE(Reg->ValueExists(u"v"));
  EXPECT_FALSE(Reg->DeleteValue(u"v"));
}

// ValueExists and the read that follows it may share one query; no read may see less than
// what happened before it.
TEST_F(RegistryTest, AReadAfterValueExistsSeesEveryChangeBeforeIt) {
  const WideString Other = Base + u"\\other";
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Other, true));
  Reg->WriteString(u"a", u"other a");
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(u"a", u"old");
  Reg->WriteString(u"b", u"b");

  // The question is about one value and the read about another: what was learned about "a" must
  // not be returned for "b".
  ASSERT_TRUE(Reg->ValueExists(u"a"));
  EXPECT_EQ(U8(Reg->ReadString(u"b")), "b");

  ASSERT_TRUE(Reg->ValueExists(u"a"));
  // The accessor's own write comes between the question and the read, so an answer kept from the
  // question would still be "old".
  Reg->WriteString(u"a", u"new");
  EXPECT_EQ(U8(Reg->ReadString(u"a")), "new");

  ASSERT_TRUE(Reg->ValueExists(u"a"));
  // The name stays the same but the key changes; the read must follow the key now open.
  ASSERT_TRUE(Reg->OpenKey(Other, false));
  EXPECT_EQ(U8(Reg->ReadString(u"a")), "other a");

  ASSERT_TRUE(Reg->OpenKey(Base, false));
  ASSERT_TRUE(Reg->ValueExists(u"a"));
  // The deleted value must read as missing, not as the text found just before.
  EXPECT_TRUE(Reg->DeleteValue(u"a"));
  EXPECT_EQ(U8(Reg->ReadString(u"a")), "");

  Reg->WriteString(u"a", u"first");
  ASSERT_TRUE(Reg->ValueExists(u"a"));
  EXPECT_EQ(U8(Reg->ReadString(u"a")), "first");
  {
    // This time the change comes from another accessor, so Reg gets no call of its own that could
    // tell it to look again.
    auto Writer = Accessor();
    ASSERT_TRUE(Writer->OpenKey(Base, false));
    Writer->WriteString(u"a", u"second");
  }
  EXPECT_EQ(U8(Reg->ReadString(u"a")), "second");
  EXPECT_EQ(Reg->GetDataType(u"a"), TRegDataType::String);
}

TEST_F(RegistryTest, KeyNamesUpTo255Characters) {
  const WideString Longest(255, u'k');
  EXPECT_TRUE(Accessor()->OpenKey(Base + u"\\" + Longest, true));
  EXPECT_TRUE(Exists(Base + u"\\" + Longest));
  // Wine takes one more; the store holds to Windows's 255 (StoreTests).
  const WideString TooLong(300, u'k');
  // Refused without leaving a shortened or partial key behind, as the listing two lines on
  // confirms.
  EXPECT_FALSE(Accessor()->OpenKey(Base + u"\\" + TooLong, true));
  EXPECT_FALSE(Exists(Base + u"\\" + TooLong));
  EXPECT_EQ(U8(KeyNames(Base)), U8(TStringList{Longest}));
  // Value names are not held to that limit.
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, false));
  // Lies well above the key limit of 255, to show that the two limits are separate.
  Reg->WriteString(WideString(1000, u'v'), u"x");
  EXPECT_TRUE(Reg->ValueExists(WideString(1000, u'V')));
}

TEST_F(RegistryTest, ValueNamesUpTo16383Characters) {
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(WideString(16383, u'v'), u"x");
  EXPECT_TRUE(Reg->ValueExists(WideString(16383, u'V')));
  // One character over the limit: the write raises an exception and adds nothing, so the count
  // below stays at one.
  EXPECT_THROW(Reg->WriteString(WideString(16384, u'w'), u"x"), ERegistryException);
  EXPECT_EQ(ValueNames(Base).size(), 1u);
}

// The system would end a name at its first NUL: such a name names nothing, so that nothing is
// read, written or deleted under the name cut short.
TEST_F(RegistryTest, AKeyPathOrValueNameWithANulIsRefused) {
  using namespace std::string_literals;
  Create(Base + u"\\x");
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base, false));
    Reg->WriteString(u"n", u"1");
  }
  auto Reg = Accessor();
  for (const bool CanCreate : {true, false}) {
    // The suffix s keeps the part after the NUL, which a plain literal would lose. Cut short, the
    // first path would create y and the second would open the existing x; both must fail, whether
    // creating is allowed or not.
    EXPECT_FALSE(Reg->OpenKey(Base + u"\\y\0z"s, CanCreate));
    EXPECT_FALSE(Reg->OpenKey(Base + u"\\x\0z"s, CanCreate));
  }
  EXPECT_FALSE(Reg->HasCurrentKey());
  EXPECT_FALSE(Reg->OpenKeyReadOnly(Base + u"\\x\0z"s));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\x\0z"s));
  EXPECT_FALSE(Reg->DeleteKey(Base + u"\\x\0z"s));
  EXPECT_EQ(U8(KeyNames(Base)), U8(TStringList{u"x"}));

  ASSERT_TRUE(Reg->OpenKey(Base, false));
  const WideString Cut = u"n\0m"s;
  // The message carries the whole name, with the NUL and what follows it, not the shortened one.
  EXPECT_EQ(MessageOf([&] { Reg->WriteString(Cut, u"2"); }), SetFailed(U8(Cut)));
  EXPECT_EQ(MessageOf([&] { Reg->WriteInteger(Cut, 2); }), SetFailed(U8(Cut)));
  EXPECT_FALSE(Reg->ValueExists(Cut));
  EXPECT_EQ(Reg->GetDataType(Cut), TRegDataType::None);
  // Such a name reads like a missing value: text comes back empty, and bytes raise an exception.
  EXPECT_EQ(U8(Reg->ReadString(Cut)), "");
  EXPECT_EQ(MessageOf([&] { (void)Reg->ReadBinaryData(Cut); }), GetFailed(U8(Cut)));
  EXPECT_FALSE(Reg->DeleteValue(Cut));
  // The value n is what the shortened name would have hit, so its unchanged text shows that no
  // write or deletion got through.
  EXPECT_EQ(U8(Reg->ReadString(u"n")), "1");
  EXPECT_EQ(U8(ValueNames(Base)), U8(TStringList{u"n"}));
}

// The key a path opens is deleted as a whole or not at all; the root never.
struct DeleteCase {
  const char* Label;
  const char16_t* Path;  // "$" stands for the test's key
  bool Deleted;          // the key $\a with its subkey, and nothing else
};

void PrintTo(const DeleteCase& C, std::ostream* Os) { *Os << C.Label; }

class DeletePath : public RegistryTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletePath, DeletesTheKeyItOpensOrNothing) {
  const auto& C = GetParam();
  // The subkey and the value v show whether a refused deletion emptied the key, and keep shows
  // whether one went too far.
  Create(Base + u"\\a\\b");
  Create(Base + u"\\keep");
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\a", false));
    Reg->WriteString(u"v", u"x");
  }
  WideString Path(C.Path);
  // Base is known only at run time, so the table holds a placeholder. The rows for the root have
  // none and pass through unchanged.
  if (const auto Pos = Path.find(u'$'); Pos != WideString::npos) Path.replace(Pos, 1, Base);
  auto Reg = Accessor();
  EXPECT_EQ(Reg->DeleteKey(Path), C.Deleted);
  EXPECT_EQ(Exists(Base + u"\\a"), !C.Deleted);
  if (!C.Deleted) {
    // Not emptied either.
    EXPECT_EQ(U8(KeyNames(Base + u"\\a")), U8(TStringList{u"b"}));
    EXPECT_EQ(U8(Read(Base + u"\\a", u"v")), "x");
  }
  EXPECT_EQ(U8(KeyNames(Base)), U8(C.Deleted ? TStringList{u"keep"} : TStringList{u"a", u"keep"}));
  EXPECT_TRUE(Exists(Base + u"\\keep"));
}

// The accessor drops one leading backslash and opening accepts one more, so two still reach the
// key and three do not. Paths made only of backslashes name the root, which must be refused
// however many there are.
const DeleteCase kDeleteCases[] = {
    {"Plain", u"$\\a", true},
    {"OneLeadingBackslash", u"\\$\\a", true},
    // Opened below HKEY_CLASSES_ROOT, which takes one more leading backslash.
    {"TwoLeadingBackslashes", u"\\\\$\\a", true},
    {"EmptyAndTrailingComponents", u"$\\\\a\\", true},
    {"ThreeLeadingBackslashes", u"\\\\\\$\\a", false},
    {"Missing", u"$\\c", false},
    {"TheRoot", u"\\", false},
    {"TheRootWithTwoBackslashes", u"\\\\", false},
    {"TheRootWithThreeBackslashes", u"\\\\\\", false},
};

INSTANTIATE_TEST_SUITE_P(Registry, DeletePath, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(RegistryTest, KeysNestUpTo512Levels) {
  // Built a few levels per call: one call need not create more than 32 levels.
  WideString Path = Base;
  auto Reg = Accessor();
  // Base counts as level 1, so the path is 512 keys deep at the end. Opening at every 16th level
  // makes 16 new keys per call, which stays below the 32 a single call can be relied on to create.
  for (int Level = 2; Level <= 512; ++Level) {
    Path += u"\\k";
    if (Level % 16 == 0 || Level == 512) {
      ASSERT_TRUE(Reg->OpenKey(Path, true)) << Level;
    }
  }
  // The last OpenKey left the deepest key open, so this value lands at level 512.
  Reg->WriteString(u"deep", u"x");
  EXPECT_EQ(U8(Reg->ReadString(u"deep")), "x");
  // Deeper keys: refused by Windows and the store (StoreTests), not by Wine.
  EXPECT_TRUE(Reg->DeleteKey(Base));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\k"));
}

// Empty path components inside or at the end are skipped. Opening below HKEY_CLASSES_ROOT
// takes one more leading backslash (beyond the one the accessor drops); creating does not.
TEST_F(RegistryTest, EmptyPathComponents) {
  auto Reg = Accessor();
  // The doubled and the trailing backslash must not create keys with empty names: a gets the
  // single subkey b.
  ASSERT_TRUE(Reg->OpenKey(Base + u"\\a\\\\b\\", true));
  EXPECT_TRUE(Reg->KeyExists(Base + u"\\a\\b"));
  EXPECT_EQ(U8(KeyNames(Base + u"\\a")), U8(TStringList{u"b"}));
  EXPECT_TRUE(Reg->OpenKey(u"\\\\" + Base + u"\\a", false));
  EXPECT_TRUE(Reg->KeyExists(u"\\\\" + Base));
  // The extra backslash that was fine for opening makes creation fail, and the next check confirms
  // that no key was made.
  EXPECT_FALSE(Reg->OpenKey(u"\\\\" + Base + u"\\new", true));
  EXPECT_FALSE(Reg->KeyExists(Base + u"\\new"));
  EXPECT_FALSE(Reg->KeyExists(u"\\\\\\" + Base));
}

TEST_F(RegistryTest, OpeningTheEmptyPathOpensTheRoot) {
  // Read access only: a user may not write the root of the hive itself.
  auto Reg = Accessor(KEY_READ);
  ASSERT_TRUE(Reg->OpenKey(u"", false));
  EXPECT_TRUE(Reg->HasCurrentKey());
  EXPECT_EQ(U8(Reg->CurrentPath()), "");
  // The empty path can be opened but not deleted, so a caller with an empty name cannot remove the
  // whole root.
  EXPECT_FALSE(Reg->DeleteKey(u""));
}

TEST_F(RegistryTest, UnicodeKeyNamesRoundTrip) {
  // The lone low surrogate is not valid UTF-16, yet a name may contain it.
  const WideString Name = WideString(u"\u00c4\u4e2d\U0001F600") + char16_t(0xDC00);
  Create(Base + u"\\" + Name);
  EXPECT_EQ(U8(KeyNames(Base)), U8(TStringList{Name}));
  // Compared unit by unit as well, so that the result does not rest on how the conversion to UTF-8
  // treats the lone surrogate.
  EXPECT_EQ(KeyNames(Base).at(0), Name);
}

TEST_F(RegistryTest, WritesStayWhenTheAccessorIsReleasedByAnException) {
  try {
    auto Reg = Accessor(KEY_WRITE);
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    Reg->WriteString(u"kept", u"yes");
    // Closing the key makes the next write raise the exception, which then destroys the accessor
    // on its way out. The value written before it must survive that.
    Reg->CloseKey();
    Reg->WriteString(u"fails", u"no key open");
    FAIL() << "no exception";
  } catch (const ERegistryException&) {
  }
  EXPECT_EQ(U8(Read(Base, u"kept")), "yes");
}

// All or nothing where the registry can take writes back (the embedded store); where every
// write reaches it at once (Windows), a transaction only groups, and says so.
TEST_F(RegistryTest, ATransactionRollsBackWhereTheRegistryCanAndSaysWhetherItCan) {
#ifdef _WIN32
  constexpr bool kCanRollBack = false;
#else
  constexpr bool kCanRollBack = true;
#endif
  // Looks from another thread, to see what is visible outside the transaction of this one. The
  // join makes sure the answer is there before it is returned.
  const auto SeenElsewhere = [&](const WideString& Path) {
    bool Seen = false;
    std::thread([&] { Seen = Exists(Path); }).join();
    return Seen;
  };
  {
    // Never committed, so the end of the block drops its writes where that is possible. Reg is
    // declared later and is therefore released first, while the transaction is still running.
    const TRegistryTransaction Import;
    EXPECT_EQ(Import.CanRollBack(), kCanRollBack);
    auto Reg = Accessor(KEY_WRITE);
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\dropped", true));
    Reg->WriteString(u"", u"dropped");
    // In the store the key stays hidden from other threads until a commit; on Windows it is there
    // at once.
    EXPECT_EQ(SeenElsewhere(Base + u"\\dropped"), !kCanRollBack);
  }
  EXPECT_EQ(Exists(Base + u"\\dropped"), !kCanRollBack);
  {
    TRegistryTransaction Import;
    auto Reg = Accessor(KEY_WRITE);
    ASSERT_TRUE(Reg->OpenKey(Base + u"\\kept", true));
    Reg->WriteString(u"", u"kept");
    // Commits while the writing accessor is still open. Afterwards nothing is left to take back,
    // so CanRollBack turns false on every platform.
    Import.Commit();
    EXPECT_FALSE(Import.CanRollBack());
  }
  EXPECT_EQ(U8(Read(Base + u"\\kept", u"")), "kept");
}

TEST_F(RegistryTest, TwoLiveAccessorsOfOneThreadBothKeepTheirWrites) {
  auto First = Accessor();
  ASSERT_TRUE(First->OpenKey(Base + u"\\first", true));
  First->WriteString(u"a", u"1");
  {
    auto Second = Accessor();
    ASSERT_TRUE(Second->OpenKey(Base + u"\\second", true));
    Second->WriteString(u"b", u"2");
    // First must still read its own value while the second accessor has writes of its own.
    EXPECT_EQ(U8(First->ReadString(u"a")), "1");
  }
  EXPECT_EQ(U8(Read(Base + u"\\second", u"b")), "2");
  // Written after Second is gone: its release must not have ended what First can do.
  First->WriteString(u"c", u"3");
  First.reset();
  EXPECT_EQ(U8(Read(Base + u"\\first", u"a")), "1");
  EXPECT_EQ(U8(Read(Base + u"\\first", u"c")), "3");
}

TEST_F(RegistryTest, AnOpenAccessorReadsWhatAnotherReleasedSinceItsLastRead) {
  {
    auto Writer = Accessor();
    ASSERT_TRUE(Writer->OpenKey(Base, true));
    Writer->WriteString(u"v", u"old");
  }
  auto Reader = Accessor(KEY_READ);
  ASSERT_TRUE(Reader->OpenKeyReadOnly(Base));
  EXPECT_EQ(U8(Reader->ReadString(u"v")), "old");
  // The key does not exist yet; this answer must not be remembered once the writer below has made
  // it.
  EXPECT_FALSE(Reader->KeyExists(Base + u"\\new"));
  {
    auto Writer = Accessor();
    ASSERT_TRUE(Writer->OpenKey(Base + u"\\new", true));
    ASSERT_TRUE(Writer->OpenKey(Base, true));
    Writer->WriteString(u"v", u"new");
  }
  // Reader has not been reopened since its last read, so it must pick up both changes through the
  // key it already holds.
  EXPECT_EQ(U8(Reader->ReadString(u"v")), "new");
  EXPECT_TRUE(Reader->KeyExists(Base + u"\\new"));
}

// A read of an accessor that stays open, then a change by another accessor, then a second read
// by the first: the second read sees the change, whether the other accessor runs on the same
// thread or on another one.
struct FreshCase {
  const char* Label;
  std::function<void(TRegistry&)> FirstRead;  // the key Base is open
  // Gets a new accessor with no key open, so each change has to open Base itself or name a path.
  std::function<void(TRegistry&, const WideString& Base)> Change;
  std::function<void(TRegistry&)> SecondRead;
};

void PrintTo(const FreshCase& C, std::ostream* Os) { *Os << C.Label; }

// The second part of the parameter tells whether the change runs on another thread.
class FreshRead : public RegistryTest,
                  public ::testing::WithParamInterface<std::tuple<FreshCase, bool>> {};

TEST_P(FreshRead, SeesWhatAnotherAccessorChangedSinceTheFirstRead) {
  const auto& [C, OtherThread] = GetParam();
  {
    auto Writer = Accessor();
    ASSERT_TRUE(Writer->OpenKey(Base, true));
    Writer->WriteString(u"a", u"old");
  }
  auto Reader = Accessor(KEY_READ);
  ASSERT_TRUE(Reader->OpenKeyReadOnly(Base));
  C.FirstRead(*Reader);
  // Before C++20 a lambda cannot capture a structured binding directly, so C is bound to a new
  // reference. The writer lives inside the lambda and is released before the second read.
  const auto Change = [&, &C = C] {
    auto Writer = Accessor();
    C.Change(*Writer, Base);
  };
  if (OtherThread) {
    // Joined at once, so the change is complete before the reader looks again; the test is about
    // order, not about simultaneous access.
    std::thread(Change).join();
  } else {
    Change();
  }
  C.SecondRead(*Reader);
}

// The first read fixes what the reader could remember: a value that is there, one that is missing,
// its text, or the lack of subkeys. The change then makes exactly that outdated.
const FreshCase kFreshCases[] = {
    {"AValueRewritten", [](TRegistry& R) { EXPECT_TRUE(R.ValueExists(u"a")); },
     [](TRegistry& W, const WideString& Base) {
       ASSERT_TRUE(W.OpenKey(Base, false));
       W.WriteString(u"a", u"new");
     },
     [](TRegistry& R) { EXPECT_EQ(U8(R.ReadString(u"a")), "new"); }},
    {"AValueGivenAnotherType", [](TRegistry& R) { EXPECT_EQ(U8(R.ReadString(u"a")), "old"); },
     [](TRegistry& W, const WideString& Base) {
       ASSERT_TRUE(W.OpenKey(Base, false));
       W.WriteInteger(u"a", 7);
     },
     [](TRegistry& R) {
       EXPECT_EQ(R.GetDataType(u"a"), TRegDataType::Integer);
       EXPECT_EQ(R.ReadInteger(u"a"), 7);
     }},
    {"AValueDeleted", [](TRegistry& R) { EXPECT_TRUE(R.ValueExists(u"a")); },
     [](TRegistry& W, const WideString& Base) {
       ASSERT_TRUE(W.OpenKey(Base, false));
       EXPECT_TRUE(W.DeleteValue(u"a"));
     },
     [](TRegistry& R) {
       EXPECT_FALSE(R.ValueExists(u"a"));
       EXPECT_EQ(U8(R.ReadString(u"a")), "");
     }},
    {"AValueAdded", [](TRegistry& R) { EXPECT_FALSE(R.ValueExists(u"b")); },
     [](TRegistry& W, const WideString& Base) {
       ASSERT_TRUE(W.OpenKey(Base, false));
       W.WriteString(u"b", u"added");
     },
     [](TRegistry& R) {
       TStringList Names;
       R.GetValueNames(Names);
       EXPECT_EQ(U8(Names), U8(TStringList{u"a", u"b"}));
       EXPECT_EQ(U8(R.ReadString(u"b")), "added");
     }},
    {"AKeyMade",
     [](TRegistry& R) {
       EXPECT_FALSE(R.HasSubKeys());
       // CurrentPath is relative to the root, as KeyExists expects, so the subkey's path can be
       // built from it without Base.
       EXPECT_FALSE(R.KeyExists(R.CurrentPath() + u"\\made"));
     },
     [](TRegistry& W, const WideString& Base) { ASSERT_TRUE(W.OpenKey(Base + u"\\made", true)); },
     [](TRegistry& R) {
       EXPECT_TRUE(R.KeyExists(R.CurrentPath() + u"\\made"));
       EXPECT_TRUE(R.HasSubKeys());
       TStringList Names;
       R.GetKeyNames(Names);
       EXPECT_EQ(U8(Names), U8(TStringList{u"made"}));
     }},
    {"TheOpenKeyDeleted", [](TRegistry& R) { EXPECT_TRUE(R.KeyExists(R.CurrentPath())); },
     [](TRegistry& W, const WideString& Base) { EXPECT_TRUE(W.DeleteKey(Base)); },
     [](TRegistry& R) {
       // The reader still has the deleted key open; both the search by path and the query through
       // the open key must find nothing.
       EXPECT_FALSE(R.KeyExists(R.CurrentPath()));
       EXPECT_FALSE(R.ValueExists(u"a"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Registry, FreshRead,
                         ::testing::Combine(::testing::ValuesIn(kFreshCases), ::testing::Bool()),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Label) +
                                  (std::get<1>(Info.param) ? "OnAnotherThread" : "OnTheSameThread");
                         });

// Generic rights, which the registry maps to key rights when it opens the key: read to
// KEY_READ, write to KEY_WRITE, all to KEY_ALL_ACCESS, maximum allowed to what the caller may
// have (everything, on a key of its own).
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kGenericAll = 0x10000000u;
constexpr std::uint32_t kMaximumAllowed = 0x02000000u;

// The last row mixes a generic right with a specific one: the generic part is mapped to KEY_READ
// and the specific bit is kept, so the key can be read, listed and written.
const AccessCase kGenericAccessCases[] = {
    {"GenericRead", kGenericRead, true, false, true},
    {"GenericWrite", kGenericWrite, false, true, false},
    {"GenericAll", kGenericAll, true, true, true},
    {"MaximumAllowed", kMaximumAllowed, true, true, true},
    {"GenericReadAndSetValue", kGenericRead | KEY_SET_VALUE, true, true, true},
};

// Runs the AccessMask test on a second table. The prefix differs from the first one, which keeps
// the two sets of test names apart.
INSTANTIATE_TEST_SUITE_P(Generic, AccessMask, ::testing::ValuesIn(kGenericAccessCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
