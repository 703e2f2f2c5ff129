// Where the component works: its scope (the classes root or one of its two parts by their
// explicit paths), the key Explorer reads the verbs from, the target of load and save, where a
// loaded entry lives, and the shell's notice after a save that wrote.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::GetString;
using quorvane::test::GetStringIn;
using quorvane::test::HasKey;
using quorvane::test::Plant;
using quorvane::test::PlantIn;
using quorvane::test::PutKey;
using quorvane::test::PutString;
using quorvane::test::PutStringIn;
using quorvane::test::Snapshot;
using quorvane::test::SnapshotIn;
using quorvane::test::SubKeys;

// Ends in a backslash, so a key name is appended directly. The same path serves below
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE.
constexpr char16_t kClasses[] = u"Software\\Classes\\";
constexpr char16_t kFileExts[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// Lets wide results be compared with narrow literals.
std::string U8(const WideString& S) { return WideToUtf8(S); }

// Key names are unique to each test and known only at run time, so the case tables hold templates
// with marks and the tests pass them through Sub. The same names are then planted in the merged
// classes root or in one of its two parts, and the component is asked what it makes of them.
class Where : public ::testing::Test {
 protected:
  // "$E" the extension key, "$P" the ProgID, "$C" the user's choice.
  [[nodiscard]] WideString Sub(const char16_t* Text) const {
    WideString Out(Text);
    for (const auto& [Mark, Value] :
         {std::pair<WideString, WideString>{u"$E", ExtKey}, {u"$P", ProgId}, {u"$C", Choice}}) {
      // Each search starts again at the front, so a value must not contain its own mark, or the
      // loop would never end. "Applications\$C\sub" needs one pass for "$C" and none for the other
      // two.
      for (auto Pos = Out.find(Mark); Pos != WideString::npos; Pos = Out.find(Mark)) {
        Out.replace(Pos, Mark.size(), Value);
      }
    }
    return Out;
  }
  // Records the choice only. The key it names is not created, so a test that wants the choice
  // followed must also register that key with PutKey.
  void ChooseForUser(const WideString& Name) const {
    PutStringIn(HKEY_CURRENT_USER, kFileExts + ExtKey + u"\\UserChoice", u"ProgId", Name);
  }
  // The merged view alone is not enough to show that nothing was written: a user entry hides the
  // machine's entry of the same name, so a change to the hidden one appears only in the machine's
  // own snapshot.
  [[nodiscard]] std::vector<std::string> AllParts() const {
    std::vector<std::string> Lines = Snapshot(ExtKey);
    for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      for (auto& Line : SnapshotIn(Root, kClasses + ExtKey)) Lines.push_back(std::move(Line));
    }
    return Lines;
  }

  // Declared first because the names below are made by it, and ExtKey is derived from Ext; members
  // initialize in this order.
  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"wh");
  WideString ExtKey = ExtStrToRegKey(Ext);
  WideString ProgId = Store.UniqueName(u"pid");
  WideString Choice = Store.UniqueName(u"uc");
};

// Which key Explorer reads the verbs from.
struct ExplorerCase {
  const char* Label;
  // Leaves the component's extension unset, which makes it work on "*".
  bool AllFiles;
  const char16_t* ProgIdName;  // the extension key's default value; nullptr: none
  // Whether a key of that name exists. An alias may name a key that does not.
  bool ProgIdRegistered;
  const char16_t* ChoiceName;  // the user's choice; nullptr: none
  bool ChoiceRegistered;
  TExplorerKeyReason Reason;
  // The expected key as a template for Sub, like the two names above.
  const char16_t* Key;
};

void PrintTo(const ExplorerCase& C, std::ostream* Os) { *Os << C.Label; }

class ExplorerKeyTest : public Where, public ::testing::WithParamInterface<ExplorerCase> {};

// Puts back the default value of "*", which every program shares, as it was.
class TAllFilesDefault {
 public:
  // Reads the value as it stands, so the object must exist before the test plants anything in "*".
  TAllFilesDefault() : FOld(GetString(u"*", u"")) {}
  // A copy would write the old value back a second time, at a moment of its own.
  TAllFilesDefault(const TAllFilesDefault&) = delete;
  TAllFilesDefault& operator=(const TAllFilesDefault&) = delete;
  ~TAllFilesDefault() {
    // An exception leaving a destructor ends the whole test program, so a failed restore is
    // swallowed.
    try {
      TRegistry Reg;
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      // The false keeps OpenKey from creating "*": if the key is gone there is nothing to put
      // back.
      if (!Reg.OpenKey(u"*", false)) return;
      // A missing value and an empty one are restored differently: nullopt deletes what the test
      // wrote, while an empty string is written back as such.
      if (FOld) {
        Reg.WriteString(u"", *FOld);
      } else {
        Reg.DeleteValue(u"");
      }
    } catch (...) {
      // Best effort: the ProgID it names is unique to the test.
    }
  }

 private:
  std::optional<WideString> FOld;
};

TEST_P(ExplorerKeyTest, FollowsTheUsersChoiceThenTheProgIdThenTheExtension) {
  const ExplorerCase& C = GetParam();
  // Stands before the first PutString so that it holds the value from before the test. As a local
  // it is destroyed ahead of the fixture's Store, so the registry it writes to is still there.
  const TAllFilesDefault Restore;
  if (C.ProgIdName) PutString(C.AllFiles ? WideString(u"*") : ExtKey, u"", Sub(C.ProgIdName));
  // For "$P\sub" this creates the nested key too. The extension key is then chosen because of the
  // backslash in the name, not because the key is missing.
  if (C.ProgIdRegistered) PutKey(Sub(C.ProgIdName));
  if (C.ChoiceName) ChooseForUser(Sub(C.ChoiceName));
  if (C.ChoiceRegistered) PutKey(Sub(C.ChoiceName));
  TContextMenu Menu(nullptr);
  if (!C.AllFiles) Menu.SetExt(ShortString(Ext));
  const TExplorerKey Key = Menu.ExplorerKey();
  EXPECT_EQ(U8(Key.Key), U8(Sub(C.Key)));
  EXPECT_EQ(Key.Reason, C.Reason);
  // The default value of "*" is no ProgID: not even reported as one.
  const bool ProgIdRead = C.ProgIdName && !C.AllFiles;
  // A ProgID is reported even when it is not followed: unregistered, the reason is Extension and
  // ProgId still carries the name.
  EXPECT_EQ(U8(Key.ProgId), U8(ProgIdRead ? Sub(C.ProgIdName) : WideString()));
  // Likewise the choice is reported when its key is missing or its name is one Explorer does not
  // follow.
  EXPECT_EQ(U8(Key.UserChoice), U8(C.ChoiceName ? Sub(C.ChoiceName) : WideString()));
}

using R = TExplorerKeyReason;
// The first usable name wins, in the order choice, ProgID, extension. With "$P" registered, "$C"
// unregistered falls back to "$P". A backslash rules a name out, except for one level below
// Applications: "Applications\$C" is followed, but "Applications\$C\sub" and "$P\$C" fall back to
// "$P" although both keys exist.
const ExplorerCase kExplorerCases[] = {
    {"NoProgId", false, nullptr, false, nullptr, false, R::Extension, u"$E"},
    {"ARegisteredProgId", false, u"$P", true, nullptr, false, R::ProgId, u"$P"},
    {"AnUnregisteredProgId", false, u"$P", false, nullptr, false, R::Extension, u"$E"},
    {"ARegisteredUserChoice", false, u"$P", true, u"$C", true, R::UserChoice, u"$C"},
    {"AnUnregisteredUserChoice", false, u"$P", true, u"$C", false, R::ProgId, u"$P"},
    {"AUserChoiceWithoutProgId", false, nullptr, false, u"$C", true, R::UserChoice, u"$C"},
    {"AProgIdWithABackslash", false, u"$P\\sub", true, nullptr, false, R::Extension, u"$E"},
    {"AllFiles", true, nullptr, false, nullptr, false, R::Extension, u"*"},
    {"AllFilesWithADefaultValueNamingAProgId", true, u"$P", true, nullptr, false, R::Extension,
     u"*"},
    {"AUserChoiceOfAnApplication", false, u"$P", true, u"Applications\\$C", true, R::UserChoice,
     u"Applications\\$C"},
    {"AUserChoiceBelowAnApplication", false, u"$P", true, u"Applications\\$C\\sub", true, R::ProgId,
     u"$P"},
    {"AUserChoiceBelowAnotherKey", false, u"$P", true, u"$P\\$C", true, R::ProgId, u"$P"},
};

INSTANTIATE_TEST_SUITE_P(Where, ExplorerKeyTest, ::testing::ValuesIn(kExplorerCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Where load and save work, or the error that stops them before they read or write.
struct PlaceCase {
  const char* Label;
  TContextMenuScope Scope;
  TContextMenuTarget Target;
  bool AllFiles;
  const char16_t* ProgIdName;  // the extension key's default value, registered; nullptr: none
  // Not looked at in the cases that expect an error.
  TRootKey Root;
  const char16_t* ExtKey;
  const char16_t* VerbsKey;  // nullptr: EInvalidTarget with Error
  const char16_t* Error;
};

void PrintTo(const PlaceCase& C, std::ostream* Os) { *Os << C.Label; }

class PlaceTest : public Where, public ::testing::WithParamInterface<PlaceCase> {};

// Place is asked without any load before it. A usable target is checked for its root and two keys
// and the test ends there. For an unusable one, Place, load and save must all raise the same
// message.
TEST_P(PlaceTest, NamesTheKeysOrRaisesBeforeAnything) {
  const PlaceCase& C = GetParam();
  if (C.ProgIdName) {
    PutString(ExtKey, u"", Sub(C.ProgIdName));
    PutKey(Sub(C.ProgIdName));
  }
  TContextMenu Menu(nullptr);
  if (!C.AllFiles) Menu.SetExt(ShortString(Ext));
  Menu.SetScope(C.Scope);
  Menu.SetTarget(C.Target);
  if (C.VerbsKey) {
    const TContextMenuPlace Place = Menu.Place();
    EXPECT_EQ(Place.RootKey, C.Root);
    EXPECT_EQ(U8(Place.ExtKey), U8(Sub(C.ExtKey)));
    EXPECT_EQ(U8(Place.VerbsKey), U8(Sub(C.VerbsKey)));
    return;
  }
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { (void)Menu.Place(); }), Sub(C.Error));
  if (C.AllFiles) return;  // "*" is shared with the system: nothing is planted or saved there
  // Neither a load nor a save touches anything.
  Menu.Items().Add()->SetName(u"kept");
  // Taken after planting, so the comparison at the end sees only what the load and the save did.
  const auto Before = AllParts();
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { Menu.LoadFromRegistry(); }), Sub(C.Error));
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(U8(Menu.Items()[0]->Name()), "kept");
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { Menu.SaveToRegistry(); }), Sub(C.Error));
  EXPECT_EQ(AllParts(), Before);
}

using S = TContextMenuScope;
using T = TContextMenuTarget;
constexpr TRootKey CR = HKEY_CLASSES_ROOT;
constexpr TRootKey CU = HKEY_CURRENT_USER;
constexpr TRootKey LM = HKEY_LOCAL_MACHINE;
// ExtKey stays the extension's key whatever the target; only VerbsKey moves. For the user scope
// both get the classes prefix: target Explorer with "$P" gives "Software\Classes\$P" in
// HKEY_CURRENT_USER, even though the ProgID was found through the classes root. Without a ProgID
// the Explorer target is the extension key itself, but a ProgID with a backslash is an error and
// not a silent fallback.
const PlaceCase kPlaceCases[] = {
    {"TheExtensionKey", S::Classes, T::Extension, false, nullptr, CR, u"$E", u"$E", nullptr},
    {"TheUsersExtensionKey", S::User, T::Extension, false, nullptr, CU, u"Software\\Classes\\$E",
     u"Software\\Classes\\$E", nullptr},
    {"TheMachinesExtensionKey", S::Machine, T::Extension, false, nullptr, LM,
     u"Software\\Classes\\$E", u"Software\\Classes\\$E", nullptr},
    {"TheProgIdExplorerReads", S::Classes, T::Explorer, false, u"$P", CR, u"$E", u"$P", nullptr},
    {"TheUsersCopyOfTheProgId", S::User, T::Explorer, false, u"$P", CU, u"Software\\Classes\\$E",
     u"Software\\Classes\\$P", nullptr},
    {"SystemFileAssociations", S::Classes, T::System, false, nullptr, CR, u"$E",
     u"SystemFileAssociations\\$E", nullptr},
    {"TheUsersSystemFileAssociations", S::User, T::System, false, nullptr, CU,
     u"Software\\Classes\\$E", u"Software\\Classes\\SystemFileAssociations\\$E", nullptr},
    {"ExplorerWithoutAProgIdIsTheExtensionKey", S::User, T::Explorer, false, nullptr, CU,
     u"Software\\Classes\\$E", u"Software\\Classes\\$E", nullptr},
    {"ExplorerWithAProgIdWithABackslash", S::User, T::Explorer, false, u"$P\\sub", CR, nullptr,
     nullptr,
     u"The ProgID \"$P\\sub\" of \"$E\" contains a backslash: Explorer reads no key of that name"},
    {"ExplorerForAllFilesIsStar", S::User, T::Explorer, true, nullptr, CU, u"Software\\Classes\\*",
     u"Software\\Classes\\*", nullptr},
    {"SystemForAllFiles", S::Classes, T::System, true, nullptr, CR, nullptr, nullptr,
     u"All files (\"*\") have no key below SystemFileAssociations"},
};

INSTANTIATE_TEST_SUITE_P(Where, PlaceTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// The Explorer target writes the verbs below the ProgID Explorer follows, the alias still in
// the extension key, and never the user's choice.
class ExplorerTarget : public Where, public ::testing::WithParamInterface<bool> {};

// Runs once with only a ProgID and once with a registered user's choice on top of it. Each run
// checks the key that must receive the verb and also the ones that must not.
TEST_P(ExplorerTarget, SavesWhereExplorerReads) {
  const bool ByChoice = GetParam();
  PutString(ExtKey, u"", ProgId);
  PutKey(ProgId);
  if (ByChoice) {
    ChooseForUser(Choice);
    PutKey(Choice);
  }
  // Taken once the choice is planted, so that the last check compares against it. In the run
  // without a choice it must stay as it was, too.
  const auto ChoiceBefore = SnapshotIn(HKEY_CURRENT_USER, kFileExts + ExtKey);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetTarget(TContextMenuTarget::Explorer);
  Menu.LoadFromRegistry();
  // The alias is read from the extension key even though the verbs come from another one.
  EXPECT_EQ(U8(Menu.Alias().ToWide()), U8(ProgId));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetCaption(ShortString(u"Open"));
  Item->SetCommand(AnsiString(u"tool.exe"));
  Menu.SaveToRegistry();
  const WideString Verbs = ByChoice ? Choice : ProgId;
  EXPECT_EQ(GetString(Verbs + u"\\shell\\open\\command", u""), WideString(u"tool.exe"));
  EXPECT_FALSE(HasKey(ExtKey + u"\\shell"));
  // The candidate not followed gets no verbs either. In the run without a choice, the key named by
  // Choice was never created.
  EXPECT_FALSE(HasKey((ByChoice ? ProgId : Choice) + u"\\shell"));
  // Saving below another key must not clear or redirect the alias that led there.
  EXPECT_EQ(GetString(ExtKey, u""), ProgId);
  EXPECT_EQ(SnapshotIn(HKEY_CURRENT_USER, kFileExts + ExtKey), ChoiceBefore);
}

INSTANTIATE_TEST_SUITE_P(Where, ExplorerTarget, ::testing::Bool(), [](const auto& Info) {
  return std::string(Info.param ? "TheUsersChoice" : "TheProgId");
});

// A program the user picked with "Open with": its key below Applications, one level only.
TEST_F(Where, TheExplorerTargetSavesBelowTheApplicationTheUserChose) {
  const WideString Application = u"Applications\\" + Choice;
  ChooseForUser(Application);
  // Registered through the classes root. Without this key the choice would not be followed, and
  // the verbs would go to the extension key.
  PutKey(Application);
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  // The choice is resolved in the merged view, yet the save goes to the user's part: the same key
  // name with the classes prefix.
  Menu.SetScope(TContextMenuScope::User);
  Menu.SetTarget(TContextMenuTarget::Explorer);
  EXPECT_EQ(U8(Menu.Place().VerbsKey), U8(kClasses + Application));
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(u"open");
  Item->SetCommand(AnsiString(u"tool.exe"));
  Menu.SaveToRegistry();
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, kClasses + Application + u"\\shell\\open\\command", u""),
            WideString(u"tool.exe"));
  // A fresh load from the same target must find the one entry again, and it replaces the list
  // instead of adding to it.
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 1);
  EXPECT_EQ(U8(Menu.Items()[0]->Command().ToWide()), "tool.exe");

  // Deeper, it names no key Explorer reads as a program's.
  ChooseForUser(Application + u"\\sub");
  // ExplorerKey falls back from a name like this, but Place raises: entries saved to the fallback
  // key would not be where the user's choice points. The message calls the choice a ProgID as
  // well.
  EXPECT_EQ(MessageOf<EInvalidTarget>([&] { (void)Menu.Place(); }),
            u"The ProgID \"" + Application + u"\\sub\" of \"" + ExtKey +
                u"\" contains a backslash: Explorer reads no key of that name");
}

TEST_F(Where, APerUserSaveLeavesTheMachinesPartAsItWas) {
  const WideString MachineExt = kClasses + ExtKey;
  PutStringIn(HKEY_LOCAL_MACHINE, MachineExt, u"", u"machinealias");
  PlantIn(HKEY_LOCAL_MACHINE, MachineExt, {u"open", u"Machine open", u"", u"m.exe", true});
  PlantIn(HKEY_LOCAL_MACHINE, MachineExt, {u"print", u"Print", u"", u"p.exe", true});
  const auto Before = SnapshotIn(HKEY_LOCAL_MACHINE, MachineExt);
  // Guards the comparison further down: two empty snapshots would be equal and prove nothing.
  ASSERT_FALSE(Before.empty());

  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetScope(TContextMenuScope::User);
  Menu.LoadFromRegistry();
  // The user scope reads the user's part alone, so the machine's "open" and "print" do not appear
  // and cannot be copied into the user's part by the save.
  EXPECT_EQ(Menu.Items().Count(), 0);
  TContextMenuItem* Item = Menu.Items().Add();
  // Differs from the machine's "open" only in letter case, so in the merged view the two are one
  // key.
  Item->SetName(u"Open");
  Item->SetCaption(ShortString(u"User open"));
  Item->SetCommand(AnsiString(u"u.exe"));
  Menu.SaveToRegistry();

  EXPECT_EQ(SnapshotIn(HKEY_LOCAL_MACHINE, MachineExt), Before);
  const WideString UserEntry = kClasses + ExtKey + u"\\shell\\Open";
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, UserEntry, u""), WideString(u"User open"));
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, UserEntry + u"\\command", u""), WideString(u"u.exe"));
  // An empty alias would hide the machine's ProgID from the user: it is not written there.
  EXPECT_EQ(GetStringIn(HKEY_CURRENT_USER, kClasses + ExtKey, u""), std::nullopt);
#ifndef _WIN32
  // Wine's classes root is the machine's part alone; the store merges as Windows does.
  EXPECT_EQ(GetString(ExtKey + u"\\shell\\open", u""), WideString(u"User open"));
  // The user's part wins where both have the value, while the alias, which only the machine has,
  // still shows through.
  EXPECT_EQ(GetString(ExtKey + u"\\shell\\open\\command", u""), WideString(u"u.exe"));
  EXPECT_EQ(GetString(ExtKey, u""), WideString(u"machinealias"));
  // Two keys and not three: "Open" from the user stands for the machine's "open" too, and "print"
  // comes from the machine.
  EXPECT_EQ(SubKeys(ExtKey + u"\\shell"), (TStringList{u"Open", u"print"}));
#endif
}

// Where a loaded entry lives: "b" in both parts, "m" in the machine's, "u" in the user's;
// without UserEntries, the user's part has no entries at all.
struct OriginCase {
  const char* Label;
  TContextMenuScope Scope;
  std::vector<std::pair<std::string, TContextMenuOrigin>> Loaded;
  // Preset, so only the cases without user entries have to mention it.
  bool UserEntries = true;
};

void PrintTo(const OriginCase& C, std::ostream* Os) { *Os << C.Label; }

class OriginTest : public Where, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(OriginTest, TellsWhereEachEntryLives) {
  const OriginCase& C = GetParam();
  for (const auto& [Root, Names] :
       {std::pair<TRootKey, std::vector<const char16_t*>>{HKEY_CURRENT_USER, {u"b", u"u"}},
        {HKEY_LOCAL_MACHINE, {u"b", u"m"}}}) {
    // Skips the user's part entirely, so "b" then exists for the machine only.
    if (Root == HKEY_CURRENT_USER && !C.UserEntries) continue;
    for (const char16_t* Name : Names) {
      PlantIn(Root, kClasses + ExtKey, {Name, Name, u"", u"tool.exe", true});
    }
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetScope(C.Scope);
  Menu.LoadFromRegistry();
  std::vector<std::pair<std::string, TContextMenuOrigin>> Loaded;
  for (int I = 0; I < Menu.Items().Count(); ++I) {
    Loaded.emplace_back(U8(Menu.Items()[I]->Name()), Menu.Items()[I]->Origin());
  }
  // Compares the sequence as well as the pairs, so the entries must load in the order b, m, u.
  EXPECT_EQ(Loaded, C.Loaded);
}

using O = TContextMenuOrigin;
// The origin looks at both parts whatever the scope: loaded from the user's part alone, "b" is
// still Both, because the machine has it too. With no user entries the same "b" is Machine, and
// the user scope loads nothing.
const OriginCase kOriginCases[] = {
    {"TheUsersPart", S::User, {{"b", O::Both}, {"u", O::User}}},
    {"TheMachinesPart", S::Machine, {{"b", O::Both}, {"m", O::Machine}}},
    {"TheClassesRootWithNoUserEntries", S::Classes, {{"b", O::Machine}, {"m", O::Machine}}, false},
    {"TheUsersPartWithNoUserEntries", S::User, {}, false},
#ifndef _WIN32
    // Wine's classes root is the machine's part alone.
    {"TheClassesRoot", S::Classes, {{"b", O::Both}, {"m", O::Machine}, {"u", O::User}}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Where, OriginTest, ::testing::ValuesIn(kOriginCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Counts the shell notices while it lives.
class NoticeCounter {
 public:
  // Setting an observer returns the one before it, which is kept for the destructor. The lambda
  // holds this object's address, so the counter must be neither copied nor outlived by its
  // registration.
  NoticeCounter() : FOld(SetShellNotifyObserver([this] { ++Count; })) {}
  NoticeCounter(const NoticeCounter&) = delete;
  NoticeCounter& operator=(const NoticeCounter&) = delete;
  // Puts the earlier observer back, so counters must end in the reverse order of their start;
  // scoped locals do.
  ~NoticeCounter() { SetShellNotifyObserver(std::move(FOld)); }
  // Declared before FOld, so it is already zero when FOld's initializer installs the observer that
  // increments it.
  int Count = 0;

 private:
  TShellNotifyObserver FOld;
};

struct NoticeCase {
  const char* Label;
  // Plants and prepares the component; the save follows.
  void (*Prepare)(TContextMenu& Menu, const WideString& ExtKey);
  // The save is expected to raise; Notices then tells how many notices went out all the same.
  bool Fails;
  int Notices;
};

void PrintTo(const NoticeCase& C, std::ostream* Os) { *Os << C.Label; }

class ShellNotice : public Where, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(ShellNotice, OnePerSaveThatWrote) {
  const NoticeCase& C = GetParam();
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  C.Prepare(Menu, ExtKey);
  // Created only after Prepare, so notices from planting or loading are not counted, just those of
  // the save.
  NoticeCounter Counter;
  if (C.Fails) {
    // The base class is enough here; PlaceTest checks the exact error and its message.
    EXPECT_THROW(Menu.SaveToRegistry(), Exception);
  } else {
    Menu.SaveToRegistry();
  }
  EXPECT_EQ(Counter.Count, C.Notices);
}

// Sets no caption: a name and a command are all these cases need for something to be written.
void AddEntry(TContextMenu& Menu, const char16_t* Name) {
  TContextMenuItem* Item = Menu.Items().Add();
  Item->SetName(Name);
  Item->SetCommand(AnsiString(u"tool.exe"));
}

// A notice belongs to the save, not to the entry: two new entries give one. Removing a value
// counts as writing, so turning Extended off gives one as well. A save that finds nothing to
// change gives none, and neither does one stopped by its target ("a\b" holds a backslash), which
// raises before it writes.
const NoticeCase kNoticeCases[] = {
    {"TwoNewEntries",
     [](TContextMenu& Menu, const WideString&) {
       AddEntry(Menu, u"open");
       AddEntry(Menu, u"print");
     },
     false, 1},
    {"NothingChanged",
     [](TContextMenu& Menu, const WideString& ExtKey) {
       PutString(ExtKey, u"", u"");
       Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
       Menu.LoadFromRegistry();
     },
     false, 0},
    {"AnOptionTurnedOff",
     [](TContextMenu& Menu, const WideString& ExtKey) {
       PutString(ExtKey, u"", u"");
       Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
       // Planted before the load, so the entry is read as extended and switching it off is a real
       // change.
       PutString(ExtKey + u"\\shell\\open", u"Extended", u"");
       Menu.LoadFromRegistry();
       Menu.Items()[0]->SetExtended(false);
     },
     false, 1},
    {"ATargetThatCannotBeUsed",
     [](TContextMenu& Menu, const WideString& ExtKey) {
       AddEntry(Menu, u"open");
       PutString(ExtKey, u"", u"a\\b");
       Menu.SetTarget(TContextMenuTarget::Explorer);
     },
     true, 0},
};

INSTANTIATE_TEST_SUITE_P(Where, ShellNotice, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// Each scope's root and classes key, and the way back from the root: the tool reads a .reg
// file's scope through it.
TEST(ScopeRoot, EachScopeHasItsRootAndClassesKey) {
  struct Case {
    TContextMenuScope Scope;
    TRootKey Root;
    std::u16string_view Prefix;
  };
  for (const Case& C : {Case{TContextMenuScope::Classes, HKEY_CLASSES_ROOT, u""},
                        Case{TContextMenuScope::User, HKEY_CURRENT_USER, u"Software\\Classes\\"},
                        Case{TContextMenuScope::Machine, HKEY_LOCAL_MACHINE,
                             u"Software\\Classes\\"}}) {
    const TContextMenuScopeRoot Root = ContextMenuScopeRoot(C.Scope);
    EXPECT_EQ(Root.Scope, C.Scope);
    EXPECT_EQ(Root.RootKey, C.Root);
    EXPECT_EQ(Root.ClassesPrefix, C.Prefix);
    // The way back must give the scope the root came from, so no two scopes may share a root.
    EXPECT_EQ(ContextMenuScopeOfRoot(C.Root), C.Scope);
  }
  // Roots that belong to no scope yield nullopt rather than a default, and the caller has to
  // handle that.
  EXPECT_EQ(ContextMenuScopeOfRoot(HKEY_USERS), std::nullopt);
  EXPECT_EQ(ContextMenuScopeOfRoot(HKEY_CURRENT_CONFIG), std::nullopt);
}

}  // namespace
