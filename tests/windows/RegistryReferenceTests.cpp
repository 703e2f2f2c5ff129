// Behaviour of the real registry, as Wine's implementation of it shows, in which the embedded
// store differs: collation of subkeys and values, case folding, and the limits of key names and
// depth. Only TRegistry is used, so that the same cases can hold the store
// to it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/TestRegistry.h"

namespace {

std::vector<std::string> U8(const TStringList& List) {
  std::vector<std::string> Out;
  for (const auto& S : List) Out.push_back(WideToUtf8(S));
  return Out;
}

class RegistryReference : public ::testing::Test {
 protected:
  static std::unique_ptr<TRegistry> Accessor(std::uint32_t Access = KEY_ALL_ACCESS) {
    auto Reg = std::make_unique<TRegistry>(Access);
    Reg->SetRootKey(HKEY_CLASSES_ROOT);
    return Reg;
  }
  void Create(const WideString& Path) { ASSERT_TRUE(Accessor()->OpenKey(Path, true)); }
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

  TestRegistry Store;
  WideString Base = Store.UniqueName(u"ref");
};

// Names compare by their lower-case code units, the shorter first: the signs between "Z" and
// "a" come before every letter.
TEST_F(RegistryReference, SubKeysEnumerateInLowerCaseOrder) {
  const TStringList Created = {u"b", u"_x", u"Zeta",       u"alpha",  u"\u00e4rger", u"ab",
                               u"a", u"[q", u"\U0001F600", u"\uFFFD", u"\uE000"};
  const TStringList Expected = {u"[q",   u"_x",         u"a",          u"ab",     u"alpha", u"b",
                                u"Zeta", u"\u00e4rger", u"\U0001F600", u"\uE000", u"\uFFFD"};
  for (const auto& Name : Created) Create(Base + u"\\" + Name);
  EXPECT_EQ(U8(KeyNames(Base)), U8(Expected));
}

// Values enumerate in the same order as subkeys, not in the order written.
TEST_F(RegistryReference, ValuesEnumerateInLowerCaseOrder) {
  {
    auto Reg = Accessor();
    ASSERT_TRUE(Reg->OpenKey(Base, true));
    for (const char16_t* Name : {u"z", u"", u"a", u"M", u"[", u"_", u"\u00e4", u"B"}) {
      Reg->WriteString(Name, u"1");
    }
    Reg->WriteString(u"Z", u"2");
  }
  EXPECT_EQ(U8(ValueNames(Base)),
            U8(TStringList{u"", u"[", u"_", u"a", u"B", u"M", u"z", u"\u00e4"}));
}

struct FoldCase {
  const char* Label;
  WideString First;
  WideString Second;
  bool Same;
};

void PrintTo(const FoldCase& C, std::ostream* Os) { *Os << C.Label; }

class NameFolding : public RegistryReference, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(NameFolding, KeyNames) {
  const auto& C = GetParam();
  Create(Base + u"\\" + C.First);
  EXPECT_EQ(Accessor()->KeyExists(Base + u"\\" + C.Second), C.Same);
  Create(Base + u"\\" + C.Second);
  EXPECT_EQ(KeyNames(Base).size(), C.Same ? 1u : 2u);
}

TEST_P(NameFolding, ValueNames) {
  const auto& C = GetParam();
  auto Reg = Accessor();
  ASSERT_TRUE(Reg->OpenKey(Base, true));
  Reg->WriteString(C.First, u"first");
  EXPECT_EQ(Reg->ValueExists(C.Second), C.Same);
  Reg->WriteString(C.Second, u"second");
  EXPECT_EQ(WideToUtf8(Reg->ReadString(C.First)), C.Same ? "second" : "first");
}

// A name folds to the simple lower-case mapping of each unit; characters whose lower case
// belongs to another capital (the signs for ohm, kelvin and angstrom, capital sharp s, the
// title-case digraphs, the theta symbol) stay themselves, and nothing folds to upper case.
const FoldCase kFoldCases[] = {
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

INSTANTIATE_TEST_SUITE_P(Registry, NameFolding, ::testing::ValuesIn(kFoldCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(RegistryReference, KeyNamesUpTo256Characters) {
  EXPECT_TRUE(Accessor()->OpenKey(Base + u"\\" + WideString(256, u'k'), true));
  EXPECT_TRUE(Accessor()->KeyExists(Base + u"\\" + WideString(256, u'K')));
  EXPECT_FALSE(Accessor()->OpenKey(Base + u"\\" + WideString(257, u'k'), true));
  EXPECT_EQ(KeyNames(Base).size(), 1u);
}

TEST_F(RegistryReference, KeysNestDeeperThan512Levels) {
  WideString Path = Base;
  auto Reg = Accessor();
  for (int Level = 2; Level <= 600; ++Level) {
    Path += u"\\k";
    if (Level % 16 == 0 || Level == 600) {
      ASSERT_TRUE(Reg->OpenKey(Path, true)) << Level;
    }
  }
  EXPECT_TRUE(Reg->KeyExists(Path));
  EXPECT_TRUE(Reg->DeleteKey(Base));
  EXPECT_FALSE(Reg->KeyExists(Base));
}

}  // namespace
