// The component and its entries: defaults, the checks of the property writers, default names
// and the creation of entries from loaded values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::Plant;
using quorvane::test::TempFiles;
using quorvane::test::TTestContextMenu;

TEST(ContextMenu, StartsWithStarExtNoAliasNoAutoLoadNoEntriesNoEvents) {
  const TContextMenu Menu(nullptr);
  EXPECT_EQ(Menu.Ext(), ShortString(u"*"));
  EXPECT_TRUE(Menu.Alias().IsEmpty());
  EXPECT_FALSE(Menu.AutoLoad());
  EXPECT_EQ(Menu.Items().Count(), 0);
  EXPECT_FALSE(Menu.OnCreateItem());
  EXPECT_FALSE(Menu.OnCreateEntry());
}

// Tells when the owner has freed the component.
class TProbeMenu : public TContextMenu {
 public:
  TProbeMenu(TComponent* AOwner, bool& ADestroyed) : TContextMenu(AOwner), FDestroyed(ADestroyed) {}
  ~TProbeMenu() override { FDestroyed = true; }

 private:
  // Refers to a variable of the test, which has to outlive the component because the destructor
  // writes to it.
  bool& FDestroyed;
};

TEST(ContextMenu, TheOwnerFreesTheComponentWithItsEntries) {
  bool Destroyed = false;
  {
    // The inner block ends the owner's life before the flag is checked. The menu is created with
    // new and not deleted here, since the owner's destructor does that.
    TComponent Owner(nullptr);
    auto* Menu = new TProbeMenu(&Owner, Destroyed);
    ASSERT_EQ(Owner.ComponentCount(), 1);
    EXPECT_EQ(Owner.Components(0), Menu);
    Menu->Items().Add();
    Menu->Items().Add();
  }
  EXPECT_TRUE(Destroyed);
}

// The default name is built from the entry's ID, and Clear does not restart the ID count. After 0,
// 1 and 2 the next entry gets ID 3 and the name TContextMenuItem3, although its Index is 0 again.
TEST(ContextMenuItem, DefaultNamesCountOnAfterClear) {
  TContextMenu Menu(nullptr);
  TContextMenuItems& Items = Menu.Items();
  EXPECT_EQ(Items.Add()->Name(), WideString(u"TContextMenuItem0"));
  EXPECT_EQ(Items.Add()->Name(), WideString(u"TContextMenuItem1"));
  EXPECT_EQ(Items.Add()->Name(), WideString(u"TContextMenuItem2"));
  Items.Clear();
  ASSERT_EQ(Items.Count(), 0);
  TContextMenuItem* Next = Items.Add();
  EXPECT_EQ(Next->Name(), WideString(u"TContextMenuItem3"));
  EXPECT_EQ(Next->ID(), 3);
  EXPECT_EQ(Next->Index(), 0);
  EXPECT_TRUE(Next->Caption().IsEmpty());
  EXPECT_TRUE(Next->Command().IsEmpty());
  EXPECT_TRUE(Next->Icon().empty());
}

TEST(ContextMenuItem, DestroyingAnEntryRemovesJustItFromItsCollection) {
  TContextMenu Menu(nullptr);
  TContextMenuItems& Items = Menu.Items();
  for (int I = 0; I < 4; ++I) Items.Add();
  // Of the entries 0, 1, 2 and 3 this leaves 0, 2 and 3, so position 2 now holds the one named
  // TContextMenuItem3. Deleting that object directly must take it out of the collection as well,
  // which leaves 0 and 2 at the positions 0 and 1.
  Items.Delete(1);
  delete Items[2];  // the former fourth
  ASSERT_EQ(Items.Count(), 2);
  EXPECT_EQ(Items[0]->Name(), WideString(u"TContextMenuItem0"));
  EXPECT_EQ(Items[1]->Name(), WideString(u"TContextMenuItem2"));
  EXPECT_EQ(Items[1]->Index(), 1);
}

TEST(ContextMenuItem, CaptionAndCommandAreTakenUnchecked) {
  TContextMenu Menu(nullptr);
  TContextMenuItem* Item = Menu.Items().Add();
  // Holds a backslash, which SetName would reject, to show that the name's check is not applied to
  // captions.
  Item->SetCaption(ShortString(u"&Open \\ with . anything"));
  Item->SetCommand(AnsiString(u"\"C:\\Tools\\ed.exe\" \"%1\""));
  EXPECT_EQ(Item->Caption(), ShortString(u"&Open \\ with . anything"));
  EXPECT_EQ(Item->Command(), AnsiString(u"\"C:\\Tools\\ed.exe\" \"%1\""));
}

// --- names

struct NameCase {
  const char* Label;
  // GoogleTest finds this function through the argument's type and prints the label where it would
  // otherwise dump the bytes of the struct.
  friend void PrintTo(const NameCase& C, std::ostream* Os) { *Os << C.Label; }
  const char16_t* Value;
  const char16_t* Error;  // nullptr: accepted
};

class ItemNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ItemNameTest, AcceptsOrRejectsWithItsMessage) {
  const NameCase& C = GetParam();
  TContextMenu Menu(nullptr);
  TContextMenuItem* Item = Menu.Items().Add();
  // A valid name to start from, so that a rejected one can be seen to leave the old value in
  // place.
  Item->SetName(u"before");
  if (C.Error == nullptr) {
    Item->SetName(C.Value);
    EXPECT_EQ(Item->Name(), WideString(C.Value));
    return;
  }
  EXPECT_EQ(MessageOf<EInvalidItemName>([&] { Item->SetName(C.Value); }), WideString(C.Error));
  EXPECT_EQ(Item->Name(), WideString(u"before"));
}

// The two rejections carry different texts and are compared to the letter, so a case also shows
// which check refused the name.
constexpr char16_t kEmptyNameMessage[] = u"Invalid context menu item name";
constexpr char16_t kBackslashNameMessage[] = u"Invalid contect menu item name";

// The backslash separates registry keys and is refused at any position, while a dot, a slash, an
// umlaut or a single space passes. The labels become part of the test names, so they must be
// unique within the suite and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, ItemNameTest,
    ::testing::Values(NameCase{"OneSpace", u" ", nullptr}, NameCase{"Ordinary", u"open", nullptr},
                      NameCase{"DotsSlashesAndUmlauts", u"./\u00e4 x-y", nullptr},
                      NameCase{"Empty", u"", kEmptyNameMessage},
                      NameCase{"BackslashInside", u"a\\b", kBackslashNameMessage},
                      NameCase{"BackslashAtEnd", u"open\\", kBackslashNameMessage},
                      NameCase{"OnlyBackslash", u"\\", kBackslashNameMessage}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// --- icons

// Value templates: "$F" is an existing file, "$M" a missing one, "$D" a folder; "%QVICONS%" is
// a variable set to the folder of both for the test.
struct IconCase {
  const char* Label;
  friend void PrintTo(const IconCase& C, std::ostream* Os) { *Os << C.Label; }
  const char* Value;
  bool Accepted;
  // Found only where Windows looks up system files and variables.
  bool OnlyOnWindows = false;
};

// Sets a variable of the process's environment for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* AName, const WideString& Value) : FName(AName) {
#ifdef _WIN32
    const WideString Name(FName.begin(), FName.end());
    // The casts rely on wchar_t being 16 bits wide on Windows, as char16_t is.
    _wputenv_s(reinterpret_cast<const wchar_t*>(Name.c_str()),
               reinterpret_cast<const wchar_t*>(Value.c_str()));
#else
    ::setenv(FName.c_str(), WideToUtf8(Value).c_str(), 1);
#endif
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  // Removes the variable without restoring an earlier value, so use this class just for names that
  // nothing else in the process depends on.
  ~ScopedVariable() {
#ifdef _WIN32
    const WideString Name(FName.begin(), FName.end());
    _wputenv_s(reinterpret_cast<const wchar_t*>(Name.c_str()), L"");
#else
    ::unsetenv(FName.c_str());
#endif
  }

 private:
  std::string FName;
};

#ifdef _WIN32
// A macro and not a constant, because the case table joins it with the literals beside it into one
// string at compile time.
#define ICON_SEP "\\"
#else
#define ICON_SEP "/"
#endif

class ItemIconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(ItemIconTest, AcceptsAnExistingFileInTheRegistrysFormOrNothing) {
  const IconCase& C = GetParam();
  const TempFiles Files;
  // Declared after Files because it needs the folder's path; on the way out the variable is
  // removed first and the folder after it.
  const ScopedVariable Icons("QVICONS", Files.Dir());
  const std::string T(C.Value);
  WideString Value;
  // Replaces each marker by its path and copies the rest: "$F,-101" becomes the path of icon.ico
  // followed by ",-101". The letter after the dollar sign is consumed with it, and a letter other
  // than F or M stands for the folder. A dollar sign at the very end is copied as it is.
  for (std::size_t I = 0; I < T.size(); ++I) {
    if (T[I] == '$' && I + 1 < T.size()) {
      const char Key = T[++I];
      Value += Key == 'F' ? Files.ExistingFile() : Key == 'M' ? Files.MissingFile() : Files.Dir();
    } else {
      Value += static_cast<char16_t>(T[I]);
    }
  }
  TContextMenu Menu(nullptr);
  TContextMenuItem* Item = Menu.Items().Add();
  if (Value.empty()) Item->SetIcon(Files.ExistingFile());  // so that it changes
  // Taken after the step above, so it is what a rejected value has to leave untouched.
  const WideString Before = Item->Icon();
#ifdef _WIN32
  // Rows marked OnlyOnWindows have Accepted false: there they must pass, and elsewhere the same
  // rows check the rejection.
  const bool Accepted = C.Accepted || C.OnlyOnWindows;
#else
  const bool Accepted = C.Accepted;
#endif
  if (Accepted) {
    Item->SetIcon(Value);
    EXPECT_EQ(Item->Icon(), Value);  // as written, quotes and index included
    return;
  }
  // The message quotes the value as it was given, index and quotes included and variables not
  // expanded. For "$F,+1" it ends with the path, ",+1" and a closing quote.
  EXPECT_EQ(MessageOf<EFileNotFoundException>([&] { Item->SetIcon(Value); }),
            u"Icon file not found: \"" + Value + u"\"");
  EXPECT_EQ(Item->Icon(), Before);
}

// An index is a comma followed by digits with an optional minus, and it stands after the closing
// quote if the path is quoted. Rows such as "$F,", "$F,+1" and "$F, 1" are therefore rejected
// although the file itself exists. A folder does not count as a file, with or without an index.
INSTANTIATE_TEST_SUITE_P(
    Icons, ItemIconTest,
    ::testing::Values(
        IconCase{"ExistingFile", "$F", true}, IconCase{"MissingFile", "$M", false},
        IconCase{"Directory", "$D", false}, IconCase{"Empty", "", true},
        IconCase{"FileCommaIndex", "$F,0", true},
        IconCase{"FileCommaNegativeIndex", "$F,-101", true},
        IconCase{"FileCommaLongIndex", "$F,12345", true}, IconCase{"QuotedFile", "\"$F\"", true},
        IconCase{"QuotedFileCommaIndex", "\"$F\",-3", true},
        IconCase{"MissingFileCommaIndex", "$M,0", false},
        IconCase{"QuotedMissingFile", "\"$M\",1", false},
        IconCase{"DirectoryCommaIndex", "$D,0", false}, IconCase{"CommaWithoutIndex", "$F,", false},
        IconCase{"IndexWithPlus", "$F,+1", false}, IconCase{"IndexWithLetter", "$F,1a", false},
        IconCase{"OnlyAMinus", "$F,-", false}, IconCase{"TwoIndices", "$F,1,2", false},
        IconCase{"SpaceBeforeIndex", "$F, 1", false},
        IconCase{"IndexInsideQuotes", "\"$F,1\"", false}, IconCase{"UnclosedQuote", "\"$F", false},
        IconCase{"QuotesOnly", "\"\"", false}, IconCase{"OnlyAnIndex", ",0", false},
        IconCase{"VariableFolder", "%QVICONS%" ICON_SEP "icon.ico", true},
        IconCase{"VariableFolderCommaIndex", "%QVICONS%" ICON_SEP "icon.ico,-3", true},
        IconCase{"QuotedVariableFolder", "\"%QVICONS%" ICON_SEP "icon.ico\",2", true},
        IconCase{"VariableFolderMissingFile", "%QVICONS%" ICON_SEP "missing.ico,1", false},
        IconCase{"UnknownVariable", "%QVNOSUCHVAR%" ICON_SEP "icon.ico", false},
        IconCase{"SystemVariable", "%SystemRoot%\\System32\\shell32.dll,-3", false, true},
        IconCase{"BareSystemFile", "shell32.dll,3", false, true},
        IconCase{"BareMissingFile", "qvnosuchfile.dll,3", false}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// --- extension

// Value templates: "$U" is a name unique to the test, "$u" its upper-case form, "$V" another.
struct ExtCase {
  const char* Label;
  friend void PrintTo(const ExtCase& C, std::ostream* Os) { *Os << C.Label; }
  // The extension set before the step under test; a rejected Value must leave it in place.
  const char* Start;
  bool AutoLoad;
  const char* Value;
  const char* Want;  // the Ext afterwards
  bool Invalid;
  // Whether the entries are loaded anew. This takes both AutoLoad and a value that differs from
  // the current one.
  bool Reloads;
};

class SetExtTest : public ::testing::TestWithParam<ExtCase> {
 protected:
  // Works like the icon templates: "$U." becomes the unique name followed by a dot. A letter other
  // than U or u gives the second name, for which nothing is planted.
  WideString Expand(const char* Template) {
    std::string T(Template);
    WideString Out;
    for (std::size_t I = 0; I < T.size(); ++I) {
      if (T[I] == '$' && I + 1 < T.size()) {
        const char Key = T[++I];
        Out += Key == 'U' ? FUnique : Key == 'u' ? WideUpperCase(FUnique) : FOther;
      } else {
        // Goes through unsigned char because char may be signed: the byte E4 would then widen to
        // FFE4 instead of 00E4, and the case would test another character.
        Out += static_cast<char16_t>(static_cast<unsigned char>(T[I]));
      }
    }
    return Out;
  }

  // Must stay above the two names, since members are initialized in the order of declaration and
  // both initializers call it.
  TestRegistry FStore;
  WideString FUnique = FStore.UniqueName(u"ext");
  WideString FOther = FStore.UniqueName(u"other");
};

TEST_P(SetExtTest, ChecksStoresAndReloadsOnlyOnChange) {
  const ExtCase& C = GetParam();
  // The registry holds one entry for the unique name, so that a reload shows.
  Plant(ExtStrToRegKey(FUnique), {u"planted", u"Planted", std::nullopt, u"cmd", true});

  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Expand(C.Start)));
  // Turning this on loads the planted entry at once. The list is therefore cleared and given its
  // marker afterwards, so that the marker is the sole entry when the step under test begins.
  if (C.AutoLoad) Menu.SetAutoLoad(true);
  Menu.Items().Clear();
  Menu.Items().Add()->SetName(u"marker");

  if (C.Invalid) {
    EXPECT_EQ(MessageOf<EInvalidExt>([&] { Menu.SetExt(ShortString(Expand(C.Value))); }),
              WideString(u"Invalid file extension value"));
  } else {
    Menu.SetExt(ShortString(Expand(C.Value)));
  }
  EXPECT_EQ(Menu.Ext(), ShortString(Expand(C.Want)));
  // A reload replaces the marker. For the unique name it leaves one entry called planted, caught
  // by the name; for the other name it leaves none, caught by the count. The count is tested
  // first, so position 0 is not read from an empty list.
  const bool Reloaded = Menu.Items().Count() != 1 || Menu.Items()[0]->Name() != u"marker";
  EXPECT_EQ(Reloaded, C.Reloads);
  // The other name has no planted entry, so there is nothing further to compare for it.
  if (C.Reloads && Expand(C.Want) != FOther) {
    // Key names ignore letter case: the upper-case extension finds the same key.
    ASSERT_EQ(Menu.Items().Count(), 1);
    EXPECT_EQ(Menu.Items()[0]->Name(), WideString(u"planted"));
  }
}

// The comparison with the current value respects letter case, so the upper-case form counts as a
// change even though it leads to the same registry key. The star is valid just as the whole value,
// and an empty value is stored as the star. The row with a trailing dot has AutoLoad on, to show
// that a failed check stops before the reload.
INSTANTIATE_TEST_SUITE_P(
    Values, SetExtTest,
    ::testing::Values(ExtCase{"FirstWithAutoLoadOff", "*", false, "$U", "$U", false, false},
                      ExtCase{"SameAgainWithAutoLoadOn", "$U", true, "$U", "$U", false, false},
                      ExtCase{"OtherCaseCountsAsChange", "$U", true, "$u", "$u", false, true},
                      ExtCase{"AnotherExtensionReloads", "$U", true, "$V", "$V", false, true},
                      ExtCase{"LeadingDot", "$U", false, ".$U", "$U", true, false},
                      ExtCase{"StarDotExt", "$U", false, "*.$U", "$U", true, false},
                      ExtCase{"SpaceInside", "$U", false, "p s", "$U", true, false},
                      ExtCase{"Hyphen", "$U", false, "p-s", "$U", true, false},
                      ExtCase{"ByteAbove127", "$U", false, "p\xe4s", "$U", true, false},
                      ExtCase{"FailedCheckDoesNotReload", "$U", true, "$U.", "$U", true, false},
                      ExtCase{"StarAsWholeValue", "$U", false, "*", "*", false, false},
                      ExtCase{"EmptyBecomesStar", "$U", false, "", "*", false, false},
                      ExtCase{"EmptyWhenStarAlready", "*", false, "", "*", false, false}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(ContextMenu, TurningAutoLoadOnReloadsEveryTime) {
  TestRegistry Store;
  const WideString Ext = Store.UniqueName(u"auto");
  Plant(ExtStrToRegKey(Ext), {u"planted", u"Planted", std::nullopt, u"cmd", true});
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  // With AutoLoad off, setting the extension changes no entries, although one is planted for it.
  EXPECT_EQ(Menu.Items().Count(), 0);
  for (int Round = 0; Round < 2; ++Round) {
    // Empties the list so that a load that does not happen shows as a count of 0. In the second
    // round AutoLoad is already true, and setting it to true again must still load.
    Menu.Items().Clear();
    Menu.SetAutoLoad(true);
    ASSERT_EQ(Menu.Items().Count(), 1) << "round " << Round;
    EXPECT_EQ(Menu.Items()[0]->Name(), WideString(u"planted"));
  }
  // One loaded entry and this one make two, and turning AutoLoad off must keep both.
  Menu.Items().Add();
  Menu.SetAutoLoad(false);
  EXPECT_FALSE(Menu.AutoLoad());
  EXPECT_EQ(Menu.Items().Count(), 2);
}

// --- alias

struct AliasCase {
  const char* Label;
  friend void PrintTo(const AliasCase& C, std::ostream* Os) { *Os << C.Label; }
  const char* Value;
  bool Invalid;
};

class SetAliasTest : public ::testing::TestWithParam<AliasCase> {};

TEST_P(SetAliasTest, AcceptsLettersAndDigitsOrNothing) {
  const AliasCase& C = GetParam();
  TestRegistry Store;
  const WideString Ext = Store.UniqueName(u"alias");
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  // On for all cases, because a setter that reloads would go unnoticed with it off. Nothing is
  // planted for this extension, so a reload would drop the marker. The marker is added after this
  // line, as turning AutoLoad on loads too.
  Menu.SetAutoLoad(true);
  Menu.SetAlias(ShortString(u"Old1"));
  Menu.Items().Add()->SetName(u"marker");
  // Passes the bytes on without widening them first, so that the E4 of the last case reaches the
  // check as a single byte.
  const ShortString Value = ShortString::FromBytes(C.Value);
  if (C.Invalid) {
    EXPECT_EQ(MessageOf<EInvalidAlias>([&] { Menu.SetAlias(Value); }),
              WideString(u"Invalid extension alias value"));
    EXPECT_EQ(Menu.Alias(), ShortString(u"Old1"));
  } else {
    Menu.SetAlias(Value);
    EXPECT_EQ(Menu.Alias(), Value);
  }
  // Setting the alias never reloads.
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(Menu.Items()[0]->Name(), WideString(u"marker"));
}

// Unlike an empty extension, an empty alias is stored as it is. Accepted characters are letters
// and digits; the underscore is refused along with the dot and the space.
INSTANTIATE_TEST_SUITE_P(Values, SetAliasTest,
                         ::testing::Values(AliasCase{"LettersAndDigits", "PasFile2", false},
                                           AliasCase{"Same", "Old1", false},
                                           AliasCase{"Empty", "", false},
                                           AliasCase{"Dot", "Pas.File", true},
                                           AliasCase{"Space", "Pas File", true},
                                           AliasCase{"Underscore", "Pas_File", true},
                                           AliasCase{"ByteAbove127", "P\xe4s", true}),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// --- creating entries from loaded values

TEST(CreateMenuItem, FillsTheEntryAndThenFiresOnCreateItemWithTheComponent) {
  const TempFiles Files;
  TTestContextMenu Menu(nullptr);
  std::vector<TObject*> Senders;
  // Starts at -1, which tells a handler that was not called from one that saw an empty list.
  int CountSeen = -1;
  // Records the count at the moment of the call: 1 means that the entry is in the collection
  // before the event fires.
  Menu.SetOnCreateItem([&](TObject* Sender) {
    Senders.push_back(Sender);
    CountSeen = Menu.Items().Count();
  });
  Menu.CreateMenuItem(u"open", ShortString(u"Open"), AnsiString(u"ed %1"), Files.ExistingFile());
  ASSERT_EQ(Menu.Items().Count(), 1);
  const TContextMenuItem& Item = *Menu.Items()[0];
  EXPECT_EQ(Item.Name(), WideString(u"open"));
  EXPECT_EQ(Item.Caption(), ShortString(u"Open"));
  EXPECT_EQ(Item.Command(), AnsiString(u"ed %1"));
  EXPECT_EQ(Item.Icon(), Files.ExistingFile());
  ASSERT_EQ(Senders.size(), 1u);
  // The sender is the component and not the new entry, so a handler has to look the entry up in
  // Items.
  EXPECT_EQ(Senders[0], &Menu);
  EXPECT_EQ(CountSeen, 1);
}

// The entry is added first and its name is set before the other values. A rejected name therefore
// leaves an entry with its default name and no caption, command or icon; it is not taken out
// again, and the exception passes the event by.
TEST(CreateMenuItem, ABadNameLeavesTheDefaultEntryAndFiresNothing) {
  TTestContextMenu Menu(nullptr);
  int Fired = 0;
  Menu.SetOnCreateItem([&](TObject*) { ++Fired; });
  EXPECT_THROW(Menu.CreateMenuItem(u"a\\b", ShortString(u"Cap"), AnsiString(u"cmd"), u""),
               EInvalidItemName);
  ASSERT_EQ(Menu.Items().Count(), 1);
  const TContextMenuItem& Item = *Menu.Items()[0];
  EXPECT_EQ(Item.Name(), WideString(u"TContextMenuItem0"));
  EXPECT_TRUE(Item.Caption().IsEmpty());
  EXPECT_TRUE(Item.Command().IsEmpty());
  EXPECT_TRUE(Item.Icon().empty());
  EXPECT_EQ(Fired, 0);
}

// The icon is set last, so when its file is missing the name, caption and command are already
// stored. The entry stays with an empty icon, and the event does not fire.
TEST(CreateMenuItem, ABadIconLeavesNameCaptionAndCommandAndFiresNothing) {
  const TempFiles Files;
  TTestContextMenu Menu(nullptr);
  int Fired = 0;
  Menu.SetOnCreateItem([&](TObject*) { ++Fired; });
  EXPECT_THROW(
      Menu.CreateMenuItem(u"open", ShortString(u"Cap"), AnsiString(u"cmd"), Files.MissingFile()),
      EFileNotFoundException);
  ASSERT_EQ(Menu.Items().Count(), 1);
  const TContextMenuItem& Item = *Menu.Items()[0];
  EXPECT_EQ(Item.Name(), WideString(u"open"));
  EXPECT_EQ(Item.Caption(), ShortString(u"Cap"));
  EXPECT_EQ(Item.Command(), AnsiString(u"cmd"));
  EXPECT_TRUE(Item.Icon().empty());
  EXPECT_EQ(Fired, 0);
}

// The event belongs to CreateMenuItem; neither Add nor the property setters raise it.
TEST(CreateMenuItem, EntriesAddedDirectlyFireNothing) {
  TTestContextMenu Menu(nullptr);
  int Fired = 0;
  Menu.SetOnCreateItem([&](TObject*) { ++Fired; });
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetIcon(u"");
  EXPECT_EQ(Fired, 0);
}

// The star is exempt just as the whole text: "**" gets a dot like any extension, and an empty text
// becomes a lone dot. The function itself makes no check, which is left to SetExt.
TEST(ExtStrToRegKey, PrefixesADotExceptForTheStar) {
  EXPECT_EQ(ExtStrToRegKey(u"pas"), WideString(u".pas"));
  EXPECT_EQ(ExtStrToRegKey(u"*"), WideString(u"*"));
  EXPECT_EQ(ExtStrToRegKey(u""), WideString(u"."));
  EXPECT_EQ(ExtStrToRegKey(u"**"), WideString(u".**"));
  // Both constants begin with a backslash, so they are appended to a key without a separator: .pas
  // and \shell give .pas\shell.
  EXPECT_EQ(WideString(ContextRegPathShell), WideString(u"\\shell"));
  EXPECT_EQ(WideString(ContextRegPathCommand), WideString(u"\\command"));
}

}  // namespace
