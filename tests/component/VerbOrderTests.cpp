// The order of a key's verbs: the shell key's default value read as a list of names, written
// only when a host changed it, the default verb its first, and the order Explorer shows.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::GetString;
using quorvane::test::GetType;
using quorvane::test::Plant;
using quorvane::test::PutRaw;
using quorvane::test::PutString;
using quorvane::test::Snapshot;
using quorvane::test::Utf16;

// Turned to UTF-8, names compare directly with the narrow literals the case tables hold.
std::string U8(const WideString& S) { return WideToUtf8(S); }

// Keeps order, letter case and duplicates, so a list comparison after it is as strict as one on
// the wide names.
std::vector<std::string> U8(const std::vector<WideString>& Names) {
  std::vector<std::string> Out;
  for (const WideString& Name : Names) Out.push_back(U8(Name));
  return Out;
}

// One component, Menu, goes through plant, load, edit, save and often a second load, so a test
// sees both what reached the registry and what a fresh read makes of it. The parameterized
// fixtures below add only their case tables.
class VerbOrder : public ::testing::Test {
 protected:
  // The verbs a, b, c and the shell key's default value as given (nullopt: none).
  void PlantOrder(const std::optional<WideString>& Value, std::uint32_t Type = kRegSz) const {
    // The extension key's own default value exists, empty, before the load, so it is part of each
    // snapshot of ExtKey from the start.
    PutString(ExtKey, u"", u"");
    for (const char16_t* Name : {u"a", u"b", u"c"}) {
      Plant(ExtKey, {Name, Name, u"", u"tool.exe", true});
    }
    // Written raw so that the type can be chosen. An absent value (nullopt) and an empty one are
    // different starting points: only the second leaves a value to read.
    if (Value) PutRaw(Shell, u"", Type, Utf16(*Value));
  }
  // The extension comes first: it decides which key the load reads.
  void Load() {
    Menu.SetExt(ShortString(Ext));
    Menu.LoadFromRegistry();
  }

  // Members initialize in this order and each name is built from the one before it: Store gives
  // Ext, Ext gives ExtKey, ExtKey gives Shell. Reordering them would read an unconstructed string.
  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"ord");
  WideString ExtKey = ExtStrToRegKey(Ext);
  WideString Shell = ExtKey + ContextRegPathShell;
  TContextMenu Menu{nullptr};
};

// What a load reads, and that a save after it leaves the value byte for byte.
struct ReadCase {
  const char* Label;
  const char16_t* Stored;
  std::uint32_t Type;
  // Names as spelled in the value, whether or not a verb of that name exists.
  std::vector<std::string> Order;
};

void PrintTo(const ReadCase& C, std::ostream* Os) { *Os << C.Label; }

class VerbOrderRead : public VerbOrder, public ::testing::WithParamInterface<ReadCase> {};

// Two saves must leave the key alone: one straight after the load, one after the setters were
// given the values they already hold. "c a  b" shows why equal lists are not enough: rebuilt from
// its three names it would lose the doubled space, and the snapshot would differ.
TEST_P(VerbOrderRead, ReadsTheNamesAndAnUneditedSaveLeavesTheValue) {
  const ReadCase& C = GetParam();
  PlantOrder(C.Stored, C.Type);
  Load();
  EXPECT_EQ(U8(Menu.VerbOrder()), C.Order);
  EXPECT_EQ(U8(Menu.DefaultVerb()), C.Order.empty() ? "" : C.Order.front());
  const auto Before = Snapshot(ExtKey);
  Menu.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);
  // Set to what it is, it is still unchanged.
  Menu.SetVerbOrder(Menu.VerbOrder());
  // With an empty order there is no default verb to set back, and the empty name is a request of
  // its own: it clears the list.
  if (!C.Order.empty()) Menu.SetDefaultVerb(Menu.DefaultVerb());
  Menu.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);
}

// Both comma and space separate, and empty names drop out: " c, ,A,," gives "c" and "A", the
// letter case kept. "zz" names no planted verb and still stays in the list.
const ReadCase kReadCases[] = {
    {"Commas", u"c,a", kRegSz, {"c", "a"}},
    {"Spaces", u"c a  b", kRegSz, {"c", "a", "b"}},
    {"BothAndEmptyNames", u" c, ,A,,", kRegSz, {"c", "A"}},
    {"OneName", u"b", kRegSz, {"b"}},
    {"Empty", u"", kRegSz, {}},
    {"NamesOfNoVerb", u"zz,a", kRegSz, {"zz", "a"}},
    {"Expandable", u"b c", kRegExpandSz, {"b", "c"}},
};

INSTANTIATE_TEST_SUITE_P(VerbOrder, VerbOrderRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// What a changed order writes: in the form the value read had, with its type.
struct WriteCase {
  const char* Label;
  const char16_t* Stored;  // nullptr: no value
  // Also what the second load must return, in the same letter case.
  std::vector<WideString> Order;
  const char16_t* Written;
};

void PrintTo(const WriteCase& C, std::ostream* Os) { *Os << C.Label; }

class VerbOrderWrite : public VerbOrder, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(VerbOrderWrite, WritesAChangedOrder) {
  const WriteCase& C = GetParam();
  // Planted as an expandable string, so that a save which fell back to a plain string would show
  // in the type check below. For a null Stored the type goes unused.
  PlantOrder(C.Stored ? std::optional<WideString>(C.Stored) : std::nullopt, kRegExpandSz);
  Load();
  Menu.SetVerbOrder(C.Order);
  Menu.SaveToRegistry();
  // GetString yields nullopt for a missing value, so the "Emptied" case demands a value that is
  // there and empty, not one that was deleted.
  EXPECT_EQ(GetString(Shell, u""), WideString(C.Written));
  // With no value planted there was no type to keep, so only the text is checked.
  if (C.Stored) {
    EXPECT_EQ(GetType(Shell, u""), TRegDataType::ExpandString);
  }
  Menu.LoadFromRegistry();
  EXPECT_EQ(Menu.VerbOrder(), C.Order);
}

// The separator follows the value that was read: "a b" becomes "b a c" with spaces, "a,b" becomes
// "b,a", and where no value existed commas are used. Changing only "a" to "A" is enough to be
// written.
const WriteCase kWriteCases[] = {
    {"JoinedWithCommas", u"a,b", {u"b", u"a"}, u"b,a"},
    {"JoinedWithSpacesAsRead", u"a b", {u"b", u"a", u"c"}, u"b a c"},
    {"ALetterCaseIsAChange", u"a,b", {u"A", u"b"}, u"A,b"},
    {"WithoutAValueWithCommas", nullptr, {u"c", u"b"}, u"c,b"},
    {"Emptied", u"a,b", {}, u""},
};

INSTANTIATE_TEST_SUITE_P(VerbOrder, VerbOrderWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The default verb is the order's first: set, it moves there; one name or none it replaces.
struct DefaultCase {
  const char* Label;
  const char16_t* Stored;
  const char16_t* Default;
  const char16_t* Written;
};

void PrintTo(const DefaultCase& C, std::ostream* Os) { *Os << C.Label; }

class VerbOrderDefault : public VerbOrder, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(VerbOrderDefault, KeepsTheDefaultVerbFirst) {
  const DefaultCase& C = GetParam();
  PlantOrder(C.Stored);
  Load();
  Menu.SetDefaultVerb(C.Default);
  // Checked before the save as well, since the setter must act on the list in memory and not only
  // on what is stored.
  EXPECT_EQ(U8(Menu.DefaultVerb()), U8(C.Default));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetString(Shell, u""), WideString(C.Written));
  Menu.LoadFromRegistry();
  EXPECT_EQ(U8(Menu.DefaultVerb()), U8(C.Default));
}

// Matching ignores letter case but the new spelling wins: "B" on "a,b,c" takes out "b" and goes in
// front, giving "B,a,c". A name not yet listed is added ("a,b" with "c" gives "c,a,b"), while a
// list of one is replaced, "a" with "b" giving "b" and not "b,a".
const DefaultCase kDefaultCases[] = {
    {"MovedFirst", u"a,b,c", u"c", u"c,a,b"},
    {"MovedFirstWithSpaces", u"a b c", u"b", u"b a c"},
    {"MovedFirstWhateverItsCase", u"a,b,c", u"B", u"B,a,c"},
    {"PutFirst", u"a,b", u"c", u"c,a,b"},
    {"OneNameReplaced", u"a", u"b", u"b"},
    {"NoNameReplaced", u"", u"b", u"b"},
    {"ClearedByTheEmptyName", u"a,b", u"", u""},
};

INSTANTIATE_TEST_SUITE_P(VerbOrder, VerbOrderDefault, ::testing::ValuesIn(kDefaultCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(VerbOrder, RefusesNamesTheListCannotHold) {
  PlantOrder(u"a,b");
  Load();
  // A space or a comma would split the name in two when read back, and an empty name would vanish.
  for (const WideString& Bad : {WideString(u"a b"), WideString(u"a,b"), WideString()}) {
    // The bad name stands second, after a valid one, so a setter that stored names while still
    // checking them would leave "c" behind for the check below the loop.
    EXPECT_THROW(Menu.SetVerbOrder({u"c", Bad}), EInvalidItemName) << U8(Bad);
    // The empty name is valid for SetDefaultVerb, where it clears the order.
    if (!Bad.empty()) {
      EXPECT_THROW(Menu.SetDefaultVerb(Bad), EInvalidItemName) << U8(Bad);
    }
  }
  // Refused calls leave neither a changed list nor a pending change: the save that follows writes
  // nothing new.
  EXPECT_EQ(U8(Menu.VerbOrder()), (std::vector<std::string>{"a", "b"}));
  const auto Before = Snapshot(ExtKey);
  Menu.SaveToRegistry();
  EXPECT_EQ(Snapshot(ExtKey), Before);
}

// The order Explorer shows: the list, then the rest as enumerated, then Position.
struct ShownCase {
  const char* Label;
  const char16_t* Order;
  std::vector<std::pair<const char16_t*, TContextMenuPosition>> Positions;
  std::vector<std::string> Shown;
};

void PrintTo(const ShownCase& C, std::ostream* Os) { *Os << C.Label; }

class VerbOrderShown : public VerbOrder, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(VerbOrderShown, ListsTheEntriesAsExplorerShowsThem) {
  const ShownCase& C = GetParam();
  for (const char16_t* Name : {u"a", u"b", u"c", u"d", u"e"}) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(Name);
    for (const auto& [Positioned, Position] : C.Positions) {
      // Compared as strings: the two pointers come from separate literals and need not be equal.
      if (WideString(Positioned) == Name) Item->SetPosition(Position);
    }
  }
  // The order as a load reads it from the value.
  PutString(Shell, u"", C.Order);
  // A second component does the reading because a load replaces the entries, and Menu must keep
  // the five added above.
  TContextMenu Reader(nullptr);
  Reader.SetExt(ShortString(Ext));
  Reader.LoadFromRegistry();
  Menu.SetVerbOrder(Reader.VerbOrder());
  std::vector<std::string> Shown;
  // ShownOrder gives indexes into Items, which itself stays in the order of adding.
  for (const int I : Menu.ShownOrder()) Shown.push_back(U8(Menu.Items()[I]->Name()));
  EXPECT_EQ(Shown, C.Shown);
}

using P = TContextMenuPosition;
// "d,B,zz,d" shows "d", then "b" whatever its case; "zz" has no entry and the second "d" adds
// nothing; "a", "c", "e" follow. Positions apply last: "c" in front gives c,a,b,d,e, then "a" to
// the bottom and "e" to the top give e,c,b,d,a. With "b" and "d" both at the top, the later one,
// "d", ends up first.
const ShownCase kShownCases[] = {
    {"NoOrder", u"", {}, {"a", "b", "c", "d", "e"}},
    {"TheListFirst", u"d,B,zz,d", {}, {"d", "b", "a", "c", "e"}},
    {"TopAndBottom", u"c", {{u"a", P::Bottom}, {u"e", P::Top}}, {"e", "c", "b", "d", "a"}},
    {"TheLastOfSeveralWinsItsEnd",
     u"",
     {{u"b", P::Top}, {u"d", P::Top}, {u"a", P::Bottom}, {u"c", P::Bottom}},
     {"d", "b", "e", "a", "c"}},
};

INSTANTIATE_TEST_SUITE_P(VerbOrder, VerbOrderShown, ::testing::ValuesIn(kShownCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
