// The root keys' names and the classes key, as paths, .reg files and the tool spell them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/registry/RegistryNames.h"

namespace {

struct RootNameCase {
  const char* Label;
  std::u16string_view Name;
  std::optional<TRootKey> Root;
};

void PrintTo(const RootNameCase& C, std::ostream* Os) { *Os << C.Label; }

class RootName : public ::testing::TestWithParam<RootNameCase> {};

TEST_P(RootName, IsFoundByItsNameInAnyCase) {
  EXPECT_EQ(RootKeyOfName(GetParam().Name), GetParam().Root);
}

const RootNameCase kRootNameCases[] = {
    {"ClassesRoot", u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"CurrentUserLowerCase", u"hkey_current_user", HKEY_CURRENT_USER},
    {"LocalMachineMixedCase", u"Hkey_Local_Machine", HKEY_LOCAL_MACHINE},
    {"Users", u"HKEY_USERS", HKEY_USERS},
    {"CurrentConfig", u"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"ShortFormIsNoName", u"HKCU", std::nullopt},
    {"PrefixIsNoName", u"HKEY_USER", std::nullopt},
    {"LongerNameIsNoName", u"HKEY_USERS2", std::nullopt},
    {"TrailingBackslashIsNoName", u"HKEY_USERS\\", std::nullopt},
    {"Empty", u"", std::nullopt},
    // The registry folds no sign onto an ASCII letter: the Kelvin sign is no K.
    {"KelvinSignIsNoK", u"H\u212AEY_USERS", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, RootName, ::testing::ValuesIn(kRootNameCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Every root key's name leads back to it, and no two roots share a name.
TEST(RootKeyNames, NameAndRootRoundTrip) {
  for (const TRootKeyName& Key : kRootKeyNames) {
    EXPECT_EQ(RootKeyName(Key.Root), Key.Name);
    EXPECT_EQ(RootKeyOfName(Key.Name), Key.Root);
  }
  EXPECT_EQ(RootKeyName(0x80000004u), u"");
  EXPECT_EQ(RootKeyName(0), u"");
}

TEST(ClassesKey, PathAndItsKeys) {
  EXPECT_EQ(kClassesPath, u"Software\\Classes");
  EXPECT_EQ(WideString(kClassesPrefix), u"Software\\Classes\\");
  EXPECT_EQ(kSoftwareKeyName, u"Software");
  EXPECT_EQ(kClassesKeyName, u"Classes");
}

struct ClassesPathCase {
  const char* Label;
  std::u16string_view First;
  std::u16string_view Second;
  bool Classes;
};

void PrintTo(const ClassesPathCase& C, std::ostream* Os) { *Os << C.Label; }

class ClassesPath : public ::testing::TestWithParam<ClassesPathCase> {};

TEST_P(ClassesPath, IsKnownInAnyCase) {
  EXPECT_EQ(IsClassesPath(GetParam().First, GetParam().Second), GetParam().Classes);
}

const ClassesPathCase kClassesPathCases[] = {
    {"AsWritten", u"Software", u"Classes", true},
    {"UpperCase", u"SOFTWARE", u"CLASSES", true},
    {"LowerCase", u"software", u"classes", true},
    {"OtherKey", u"Software", u"Microsoft", false},
    {"Swapped", u"Classes", u"Software", false},
    {"LongerName", u"Software", u"Classes2", false},
    {"ShorterName", u"Softwar", u"Classes", false},
    // Long s folds to nothing else, as the store and Windows compare it.
    {"LongSIsNoS", u"\u017Foftware", u"Classes", false},
};

INSTANTIATE_TEST_SUITE_P(Table, ClassesPath, ::testing::ValuesIn(kClassesPathCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
