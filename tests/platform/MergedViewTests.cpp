// The store's HKEY_CLASSES_ROOT as the merged view Windows documents: the user's classes
// (HKEY_CURRENT_USER\Software\Classes) over the machine's (HKEY_LOCAL_MACHINE\Software\Classes).
// Wine does not merge, so these run on the store only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"

namespace {

std::string U8(const WideString& S) { return WideToUtf8(S); }

// Lists are compared as UTF-8 strings, which gtest prints readably when a comparison fails.
std::vector<std::string> U8(const TStringList& List) {
  std::vector<std::string> Out;
  for (const auto& S : List) Out.push_back(WideToUtf8(S));
  return Out;
}

// Where a key is looked at: through the view, or in one of its parts by its explicit path.
enum class View { Classes, User, Machine };

// Each call makes a separate accessor with no key open, so planting, acting and checking share
// nothing but the registry itself.
std::unique_ptr<TRegistry> Accessor(View Where, std::uint32_t Access = KEY_ALL_ACCESS) {
  auto Reg = std::make_unique<TRegistry>(Access);
  Reg->SetRootKey(Where == View::Classes ? HKEY_CLASSES_ROOT
                  : Where == View::User  ? HKEY_CURRENT_USER
                                         : HKEY_LOCAL_MACHINE);
  return Reg;
}

// The view's root already is the classes key, so only the parts need the prefix: ".m" in the
// user's part becomes Software\Classes\.m below HKEY_CURRENT_USER.
WideString PathIn(View Where, const WideString& Key) {
  return Where == View::Classes ? Key : u"Software\\Classes\\" + Key;
}

// A key, and optionally one text value of it, planted in one part before the case runs.
struct Planted {
  View Where;
  const char16_t* Key;
  const char16_t* Name;  // nullptr: the key alone
  // Used only when Name is set. An empty Name is not the same as nullptr: it plants the key's
  // default value.
  const char16_t* Text;
};

// What the case expects afterwards. Without a name: whether the key exists (Text nullptr: it
// does not). With a name: the value's text (nullptr: the value is missing).
struct Seen {
  View Where;
  const char16_t* Key;
  const char16_t* Name;
  const char16_t* Text;
};

// One row of the table: Before is planted part by part, Act changes the registry through the view,
// and After is checked with new accessors.
struct MergeCase {
  const char* Label;
  std::vector<Planted> Before;
  // Runs through the view; may be empty.
  std::function<void(TRegistry& Classes)> Act;
  std::vector<Seen> After;
};

// gtest finds this by argument-dependent lookup and prints the label instead of the raw bytes of
// the row.
void PrintTo(const MergeCase& C, std::ostream* Os) { *Os << C.Label; }

class MergedView : public ::testing::TestWithParam<MergeCase> {
 protected:
  TestRegistry Store;
};

TEST_P(MergedView, FollowsTheDocumentedRules) {
  const MergeCase& C = GetParam();
  for (const Planted& P : C.Before) {
    auto Reg = Accessor(P.Where);
    // Creating the key also makes missing levels above it, so a case can plant a deep path in one
    // row.
    ASSERT_TRUE(Reg->OpenKey(PathIn(P.Where, P.Key), true));
    if (P.Name) Reg->WriteString(P.Name, P.Text);
  }
  if (C.Act) {
    // This accessor is released at the end of the block, before the checks below open theirs.
    auto Reg = Accessor(View::Classes);
    C.Act(*Reg);
  }
  for (const Seen& S : C.After) {
    auto Reg = Accessor(S.Where, KEY_READ);
    const WideString Path = PathIn(S.Where, S.Key);
    const char* Part = S.Where == View::Classes ? "view"
                       : S.Where == View::User  ? "user"
                                                : "machine";
    // For a key-only row, Text is just a flag: an empty string means the key must exist, nullptr
    // that it must not.
    if (!S.Name) {
      EXPECT_EQ(Reg->KeyExists(Path), S.Text != nullptr) << Part << " " << U8(S.Key);
      continue;
    }
    // A row with a name needs its key to exist even when the value itself is expected to be
    // missing.
    ASSERT_TRUE(Reg->OpenKeyReadOnly(Path)) << Part << " " << U8(S.Key);
    EXPECT_EQ(Reg->ValueExists(S.Name), S.Text != nullptr) << Part << " " << U8(S.Name);
    if (S.Text) {
      EXPECT_EQ(U8(Reg->ReadString(S.Name)), U8(S.Text)) << Part << " " << U8(S.Name);
    }
  }
}

// A failed assertion returns from this helper only: the write is skipped, and the calling case
// goes on to its checks.
void WriteIn(TRegistry& Reg, const WideString& Key, const WideString& Name,
             const WideString& Text) {
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(Name, Text);
}

constexpr View C = View::Classes;
constexpr View U = View::User;
constexpr View M = View::Machine;

// Rows read as part, key, name, text. For example, {C, u".m", nullptr, u""} asks that the view has
// the key .m, and {M, u".m", nullptr, nullptr} asks that the machine's part lacks it. A name of
// u"" is the default value.
const MergeCase kMergeCases[] = {
    {"KeyOnlyInTheUsersPart",
     {{U, u".m", u"", u"user"}},
     nullptr,
     {{C, u".m", nullptr, u""}, {C, u".m", u"", u"user"}, {M, u".m", nullptr, nullptr}}},
    {"KeyOnlyInTheMachinesPart",
     {{M, u".m", u"", u"machine"}},
     nullptr,
     {{C, u".m", nullptr, u""}, {C, u".m", u"", u"machine"}, {U, u".m", nullptr, nullptr}}},
    {"KeyInNeitherPart",
     {{U, u".other", nullptr, nullptr}},
     nullptr,
     {{C, u".m", nullptr, nullptr}}},
    {"ValuesAreTheUnionTheUsersWinning",
     {{U, u".m", u"", u"user"},
      {U, u".m", u"u", u"only user"},
      {M, u".m", u"", u"machine"},
      {M, u".m", u"m", u"only machine"}},
     nullptr,
     {{C, u".m", u"", u"user"}, {C, u".m", u"u", u"only user"}, {C, u".m", u"m", u"only machine"}}},
    {"ANewKeyIsCreatedInTheMachinesPart",
     {},
     [](TRegistry& Reg) { WriteIn(Reg, u".m\\shell\\open", u"", u"new"); },
     {{M, u".m\\shell\\open", u"", u"new"},
      {U, u".m", nullptr, nullptr},
      {C, u".m\\shell\\open", u"", u"new"}}},
    {"ANewKeyBelowAKeyInBothGoesToTheMachinesPart",
     {{U, u".m", nullptr, nullptr}, {M, u".m", nullptr, nullptr}},
     [](TRegistry& Reg) { WriteIn(Reg, u".m\\shell", u"", u"new"); },
     {{M, u".m\\shell", u"", u"new"}, {U, u".m\\shell", nullptr, nullptr}}},
    // Where the documentation is silent: the deepest existing key above is the user's alone.
    {"ANewKeyBelowAKeyOnlyTheUserHasStaysInTheUsersPart",
     {{U, u".m", nullptr, nullptr}},
     [](TRegistry& Reg) { WriteIn(Reg, u".m\\shell\\open", u"", u"new"); },
     {{U, u".m\\shell\\open", u"", u"new"}, {M, u".m", nullptr, nullptr}}},
    {"AValueGoesToTheUsersCopyWhenItExists",
     {{U, u".m", nullptr, nullptr}, {M, u".m", u"", u"machine"}},
     [](TRegistry& Reg) { WriteIn(Reg, u".m", u"", u"written"); },
     {{U, u".m", u"", u"written"}, {M, u".m", u"", u"machine"}, {C, u".m", u"", u"written"}}},
    {"AValueGoesToTheMachinesCopyWhenTheUserHasNone",
     {{M, u".m", u"", u"machine"}},
     [](TRegistry& Reg) { WriteIn(Reg, u".m", u"x", u"written"); },
     {{M, u".m", u"x", u"written"}, {U, u".m", nullptr, nullptr}}},
    {"DeletingAKeyRemovesTheUsersCopyFirst",
     {{U, u".m\\shell", u"", u"user"}, {M, u".m\\shell", u"", u"machine"}},
     [](TRegistry& Reg) { EXPECT_TRUE(Reg.DeleteKey(u".m")); },
     {{U, u".m", nullptr, nullptr},
      {M, u".m\\shell", u"", u"machine"},
      {C, u".m\\shell", u"", u"machine"}}},
    {"DeletingTwiceRemovesBothCopies",
     {{U, u".m", u"", u"user"}, {M, u".m", u"", u"machine"}},
     [](TRegistry& Reg) {
       // The first call takes the user's copy, the second the machine's copy that it had covered,
       // and the third finds nothing left.
       EXPECT_TRUE(Reg.DeleteKey(u".m"));
       EXPECT_TRUE(Reg.DeleteKey(u".m"));
       EXPECT_FALSE(Reg.DeleteKey(u".m"));
     },
     {{C, u".m", nullptr, nullptr}, {M, u".m", nullptr, nullptr}}},
    {"DeletingAValueRemovesTheUsersCopyFirst",
     {{U, u".m", u"", u"user"}, {M, u".m", u"", u"machine"}},
     [](TRegistry& Reg) {
       // DeleteValue works on the open key, so the key is opened first. Both parts hold it, and
       // after the deletion the machine's value shows through the view again.
       ASSERT_TRUE(Reg.OpenKey(u".m", false));
       EXPECT_TRUE(Reg.DeleteValue(u""));
     },
     {{U, u".m", u"", nullptr}, {M, u".m", u"", u"machine"}, {C, u".m", u"", u"machine"}}},
};

// The labels become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Classes, MergedView, ::testing::ValuesIn(kMergeCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

class MergedNames : public ::testing::Test {
 protected:
  void Plant(View Where, const WideString& Key) {
    auto Reg = Accessor(Where);
    ASSERT_TRUE(Reg->OpenKey(PathIn(Where, Key), true));
  }
  TestRegistry Store;
};

TEST_F(MergedNames, SubkeysAreListedOnceEachInTheStoresOrder) {
  // "Open" and "OPEN" are one name to the registry, so the six planted keys must come back as
  // five, merged into one order that ignores case rather than listed part after part.
  for (const char16_t* Name : {u"Open", u"b", u"Zeta"}) Plant(U, WideString(u".m\\shell\\") + Name);
  for (const char16_t* Name : {u"OPEN", u"a", u"c"}) Plant(M, WideString(u".m\\shell\\") + Name);
  auto Reg = Accessor(C, KEY_READ);
  ASSERT_TRUE(Reg->OpenKeyReadOnly(u".m\\shell"));
  TStringList Names;
  Reg->GetKeyNames(Names);
  // The user's spelling of a name both parts have.
  EXPECT_EQ(U8(Names), U8(TStringList{u"a", u"b", u"c", u"Open", u"Zeta"}));
}

TEST_F(MergedNames, ValueNamesAreTheUnion) {
  {
    // Each part is written through its own accessor in its own block, so both are released before
    // the view is read.
    auto Reg = Accessor(U);
    ASSERT_TRUE(Reg->OpenKey(PathIn(U, u".m"), true));
    Reg->WriteString(u"Icon", u"u");
    Reg->WriteString(u"b", u"u");
  }
  {
    auto Reg = Accessor(M);
    ASSERT_TRUE(Reg->OpenKey(PathIn(M, u".m"), true));
    // Matches the user's "Icon" without regard to case: the view lists the value once, in the
    // user's spelling.
    Reg->WriteString(u"ICON", u"m");
    Reg->WriteString(u"a", u"m");
  }
  auto Reg = Accessor(C, KEY_READ);
  ASSERT_TRUE(Reg->OpenKeyReadOnly(u".m"));
  TStringList Names;
  Reg->GetValueNames(Names);
  EXPECT_EQ(U8(Names), U8(TStringList{u"a", u"b", u"Icon"}));
}

// The user's .u has no subkey and only the machine's has one, so asking the first part alone would
// give the wrong answer. The key .empty exists in both parts without subkeys, so its mere presence
// in two places must not count.
TEST_F(MergedNames, HasSubKeysSeesEitherPart) {
  Plant(U, u".u");
  Plant(M, u".u\\shell");
  Plant(U, u".empty");
  Plant(M, u".empty");
  auto Reg = Accessor(C, KEY_READ);
  ASSERT_TRUE(Reg->OpenKeyReadOnly(u".u"));
  EXPECT_TRUE(Reg->HasSubKeys());
  ASSERT_TRUE(Reg->OpenKeyReadOnly(u".empty"));
  EXPECT_FALSE(Reg->HasSubKeys());
}

TEST_F(MergedNames, TheRootListsTheKeysOfBothParts) {
  Plant(U, u".u");
  Plant(M, u".m");
  auto Reg = Accessor(C, KEY_READ);
  // The empty path opens the root of the view, where the top-level keys of both parts meet.
  ASSERT_TRUE(Reg->OpenKeyReadOnly(u""));
  TStringList Names;
  Reg->GetKeyNames(Names);
  EXPECT_EQ(U8(Names), U8(TStringList{u".m", u".u"}));
  // The view's root is no key of either part that could be deleted.
  EXPECT_FALSE(Reg->DeleteKey(u"\\"));
  // Looks past the view at the machine's part: the refused deletion must not have removed the
  // classes key beneath it.
  EXPECT_TRUE(Accessor(M)->KeyExists(u"Software\\Classes"));
}

}  // namespace
