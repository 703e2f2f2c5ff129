// A listing of a key's subkeys inside an operation brings their values along for the reads
// that follow: what those reads return must be what the store holds, for subkeys whose values
// are too many to keep, and after writes made since the listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/store/RegistryStore.h"
#include "tests/support/TestRegistry.h"

namespace {

namespace fs = std::filesystem;
using quorvane::registry::CreateStoreBackend;

std::string U8(const WideString& S) { return WideToUtf8(S); }

std::unique_ptr<TRegistry> Open(const fs::path& Path) {
  auto Reg = std::make_unique<TRegistry>(CreateStoreBackend(Path));
  Reg->SetRootKey(HKEY_CURRENT_USER);
  return Reg;
}

const WideString kParent = u"Software\\Listing\\shell";

WideString SubKeyName(int I) { return u"Sub" + Utf8ToWide(std::to_string(1000 + I)); }

// A text of Length characters, different for every subkey and value.
WideString TextOf(int SubKey, const char16_t* Value, std::size_t Length) {
  WideString Text = Utf8ToWide(std::to_string(SubKey)) + u":" + Value + u":";
  while (Text.size() < Length) Text += static_cast<char16_t>(u'a' + Text.size() % 26);
  return Text;
}

struct ListingCase {
  const char* Label;
  int SubKeys;
  // Every subkey's values: name and length of its text. Written in this order; the registry
  // lists them by folded name.
  std::vector<std::pair<const char16_t*, std::size_t>> Values;
  std::vector<const char16_t*> Listed;
  TRegistryOperationKind Kind;
};

void PrintTo(const ListingCase& C, std::ostream* Os) { *Os << C.Label; }

class ListingTest : public ::testing::TestWithParam<ListingCase> {
 protected:
  TestRegistry Registry;
  fs::path Path = Registry.StorePath();
};

TEST_P(ListingTest, ReadsAfterAListingReturnWhatTheStoreHolds) {
  const ListingCase& C = GetParam();
  {
    auto W = Open(Path);
    // A subkey without values, listed first.
    ASSERT_TRUE(W->OpenKey(kParent + u"\\A", true));
    for (int I = 0; I < C.SubKeys; ++I) {
      ASSERT_TRUE(W->OpenKey(kParent + u"\\" + SubKeyName(I), true));
      for (const auto& [Name, Length] : C.Values) W->WriteString(Name, TextOf(I, Name, Length));
    }
  }
  const TRegistryOperation Operation(C.Kind);
  auto R = Open(Path);
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent));
  TStringList Names;
  R->GetKeyNames(Names);
  ASSERT_EQ(Names.size(), static_cast<std::size_t>(C.SubKeys) + 1);
  EXPECT_EQ(U8(Names[0]), "A");
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent + u"\\A"));
  EXPECT_FALSE(R->ValueExists(u""));
  for (int I = 0; I < C.SubKeys; ++I) {
    ASSERT_EQ(Names[static_cast<std::size_t>(I) + 1], SubKeyName(I));
    ASSERT_TRUE(R->OpenKeyReadOnly(kParent + u"\\" + SubKeyName(I)));
    TStringList ValueNames;
    R->GetValueNames(ValueNames);
    ASSERT_EQ(ValueNames.size(), C.Listed.size()) << I;
    for (std::size_t V = 0; V < C.Listed.size(); ++V) {
      EXPECT_EQ(ValueNames[V], WideString(C.Listed[V])) << I;
    }
    for (const auto& [Name, Length] : C.Values) {
      ASSERT_TRUE(R->ValueExists(Name)) << I << " " << U8(Name);
      EXPECT_EQ(R->ReadString(Name), TextOf(I, Name, Length)) << I << " " << U8(Name);
    }
    EXPECT_FALSE(R->ValueExists(u"missing"));
  }
}

using K = TRegistryOperationKind;
// A key's values are kept up to 16 KB of data, a listing's up to 1 MB.
const ListingCase kListingCases[] = {
    {"FewValuesInALoad", 3, {{u"b", 10}, {u"", 20}, {u"A", 5}}, {u"", u"A", u"b"}, K::Read},
    {"FewValuesInASave", 3, {{u"b", 10}, {u"", 20}, {u"A", 5}}, {u"", u"A", u"b"}, K::Write},
    {"MoreThanOneKeyKeeps",
     2,
     {{u"", 4000}, {u"x", 4000}, {u"y", 4000}},
     {u"", u"x", u"y"},
     K::Read},
    {"MoreThanAListingKeeps", 80, {{u"", 8000}}, {u""}, K::Read},
    {"MoreThanAListingKeepsInASave", 80, {{u"", 8000}}, {u""}, K::Write},
};

INSTANTIATE_TEST_SUITE_P(Store, ListingTest, ::testing::ValuesIn(kListingCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Where the write after the listing comes from.
struct WriteCase {
  const char* Label;
  TRegistryOperationKind Kind;
  // Through the accessor that listed, or another one made inside the operation.
  bool SameAccessor;
};

void PrintTo(const WriteCase& C, std::ostream* Os) { *Os << C.Label; }

class ListingThenWriteTest : public ::testing::TestWithParam<WriteCase> {
 protected:
  TestRegistry Registry;
  fs::path Path = Registry.StorePath();
};

TEST_P(ListingThenWriteTest, TheNextReadReturnsTheWrite) {
  const WriteCase& C = GetParam();
  {
    auto W = Open(Path);
    for (int I = 0; I < 3; ++I) {
      ASSERT_TRUE(W->OpenKey(kParent + u"\\" + SubKeyName(I), true));
      W->WriteString(u"", u"old");
    }
  }
  const TRegistryOperation Operation(C.Kind);
  auto R = Open(Path);
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent));
  TStringList Names;
  R->GetKeyNames(Names);
  ASSERT_EQ(Names.size(), 3u);
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent + u"\\" + SubKeyName(1)));
  ASSERT_EQ(U8(R->ReadString(u"")), "old");
  {
    auto Other = C.SameAccessor ? nullptr : Open(Path);
    TRegistry& W = C.SameAccessor ? *R : *Other;
    ASSERT_TRUE(W.OpenKey(kParent + u"\\" + SubKeyName(1), true));
    W.WriteString(u"", u"new");
    W.WriteString(u"added", u"value");
  }
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent + u"\\" + SubKeyName(1)));
  EXPECT_EQ(U8(R->ReadString(u"")), "new");
  EXPECT_EQ(U8(R->ReadString(u"added")), "value");
  TStringList ValueNames;
  R->GetValueNames(ValueNames);
  EXPECT_EQ(ValueNames, (TStringList{u"", u"added"}));
  // A listing again, after the write: the others still read as stored.
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent));
  R->GetKeyNames(Names);
  ASSERT_TRUE(R->OpenKeyReadOnly(kParent + u"\\" + SubKeyName(2)));
  EXPECT_EQ(U8(R->ReadString(u"")), "old");
}

const WriteCase kWriteCases[] = {
    {"InASaveThroughTheListingAccessor", K::Write, true},
    {"InASaveThroughAnother", K::Write, false},
    {"InALoadThroughTheListingAccessor", K::Read, true},
    {"InALoadThroughAnother", K::Read, false},
};

INSTANTIATE_TEST_SUITE_P(Store, ListingThenWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
