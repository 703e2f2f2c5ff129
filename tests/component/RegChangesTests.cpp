// What the component records of its changes, its dry run, RemoveVerb, and deletes through the
// merged classes root that leave the machine's copy showing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "component/RegChange.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "tests/component/ComponentTestSupport.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/Throws.h"

namespace {

using quorvane::test::PlantIn;
using quorvane::test::PutStringIn;
using quorvane::test::TempFiles;

constexpr char16_t kUserClasses[] = u"Software\\Classes\\";

std::vector<std::string> Keys(TRootKey Root, const WideString& Key) {
  return quorvane::test::TreeIn(Root, Key);
}

class NoticeCount {
 public:
  NoticeCount() : FOld(SetShellNotifyObserver([this] { ++Count; })) {}
  NoticeCount(const NoticeCount&) = delete;
  NoticeCount& operator=(const NoticeCount&) = delete;
  ~NoticeCount() { SetShellNotifyObserver(std::move(FOld)); }
  int Count = 0;

 private:
  TShellNotifyObserver FOld;
};

std::size_t FilesIn(const WideString& Dir) {
  std::size_t Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(std::filesystem::path(Dir))) {
    Count += Entry.path().extension() == ".reg" ? 1 : 0;
  }
  return Count;
}

// Public, for the cases' functions.
class Changes : public ::testing::Test {
 public:
  Changes() { Menu.SetExt(ShortString(Ext)); }

  // Both parts of the classes and the classes root, as one list.
  [[nodiscard]] std::vector<std::string> State() const {
    auto Lines = Keys(HKEY_CLASSES_ROOT, ExtKey);
    for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const auto Part = Keys(Root, kUserClasses + ExtKey);
      Lines.insert(Lines.end(), Part.begin(), Part.end());
    }
    return Lines;
  }
  [[nodiscard]] std::string File(const std::string& Body) const {
    return "Windows Registry Editor Version 5.00\r\n\r\n" + Expand(Body);
  }
  [[nodiscard]] std::string Expand(std::string Text) const {
    const std::string Key = WideToUtf8(ExtKey);
    for (auto At = Text.find("{ext}"); At != std::string::npos; At = Text.find("{ext}")) {
      Text.replace(At, 5, Key);
    }
    return Text;
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"ch");
  WideString ExtKey = u"." + Ext;
  TContextMenu Menu{nullptr};
  TempFiles Files;
};

TEST_F(Changes, ASaveRecordsEachValueWithItsFullPathTypeAndBytes) {
  quorvane::test::PutString(ExtKey, u"", u"Alias");
  quorvane::test::Plant(ExtKey, {u"open", u"Old", std::nullopt, u"tool.exe", true});
  Menu.LoadFromRegistry();
  Menu.Items()[0]->SetCaption(ShortString(u"New"));
  Menu.Items()[0]->SetExtended(true);
  Menu.SaveToRegistry();

  const WideString Key = u"HKEY_CLASSES_ROOT\\" + ExtKey + u"\\shell\\open";
  const auto Sz = [](const std::string& Text) {
    TRegValue Value{1, {}};
    for (const char C : Text)
      Value.Data.insert(Value.Data.end(), {static_cast<std::uint8_t>(C), 0});
    Value.Data.insert(Value.Data.end(), {0, 0});
    return Value;
  };
  // The icon value is written too: the entry has one, the registry none.
  const std::vector<TRegChange> Expected = {
      {TRegChange::TKind::SetValue, Key, u"", Sz("Old"), Sz("New")},
      {TRegChange::TKind::SetValue, Key, u"icon", std::nullopt, Sz("")},
      {TRegChange::TKind::SetValue, Key, u"Extended", std::nullopt, Sz("")}};
  EXPECT_EQ(Menu.Changes(), Expected);

  Menu.Items()[0]->SetExtended(false);
  Menu.SaveToRegistry();
  ASSERT_EQ(Menu.Changes().size(), 1u);
  EXPECT_EQ(Menu.Changes()[0].Kind, TRegChange::TKind::DeleteValue);
  EXPECT_EQ(Menu.Changes()[0].ValueName, u"Extended");
  EXPECT_EQ(Menu.Changes()[0].Old, Sz(""));
}

// --- a dry run -------------------------------------------------------------------------------

struct DryCase {
  const char* Label;
  // Plants the state the operation works on.
  std::function<void(Changes&)> Plant;
  // The operation, run once dry and once for real.
  std::function<void(Changes&)> Run;
};

class DryRun : public Changes, public ::testing::WithParamInterface<DryCase> {};

// What derived code of a host calls: one entry written outside any save.
struct TEntryWriter : TContextMenu {
  static void Write(TContextMenu& AMenu, const WideString& AName, const char16_t* ACaption,
                    const char16_t* ACommand) {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    Reg.SetAccess(KEY_WRITE);
    (AMenu.*(&TEntryWriter::CreateRegistryEntry))(Reg, AName, ShortString(ACaption),
                                                  AnsiString(ACommand), u"");
  }
};

TEST_P(DryRun, WritesNothingAndRecordsWhatTheRealRunThenDoes) {
  const DryCase& Case = GetParam();
  Case.Plant(*this);
  Menu.SetBackupFolder(Files.Dir());
  const std::string ExportBefore = Menu.ExportToBytes();
  const auto Before = State();
  std::vector<TRegChange> Dry;
  {
    NoticeCount Notices;
    Menu.SetDryRun(true);
    Case.Run(*this);
    Dry = Menu.Changes();
    EXPECT_EQ(Notices.Count, 0);
  }
  EXPECT_FALSE(Dry.empty());
  EXPECT_EQ(Menu.ExportToBytes(), ExportBefore);
  EXPECT_EQ(State(), Before);
  EXPECT_EQ(FilesIn(Files.Dir()), 0u) << "a dry run wrote a backup";

  NoticeCount Notices;
  Menu.SetDryRun(false);
  Case.Run(*this);
  EXPECT_EQ(Menu.Changes(), Dry);
  EXPECT_NE(State(), Before);
  EXPECT_EQ(Notices.Count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DryRun,
    ::testing::Values(
        DryCase{"Save",
                [](Changes& T) {
                  quorvane::test::Plant(T.ExtKey, {u"open", u"Old", u"", u"tool.exe", true});
                },
                [](Changes& T) {
                  T.Menu.LoadFromRegistry();
                  T.Menu.Items()[0]->SetCaption(ShortString(u"New"));
                  T.Menu.Items()[0]->SetDisabled(true);
                  // A new entry: its keys are created by the real run only.
                  T.Menu.Items().Add()->SetName(u"print");
                  T.Menu.SaveToRegistry();
                }},
        DryCase{"CreateRegistryEntryOutsideASave",
                [](Changes& T) {
                  quorvane::test::Plant(T.ExtKey, {u"open", u"Old", u"", u"tool.exe", true});
                },
                [](Changes& T) {
                  T.Menu.LoadFromRegistry();
                  // A new verb: its keys are created by the real run only.
                  TEntryWriter::Write(T.Menu, u"print", u"Print", u"tool.exe /p");
                }},
        DryCase{"RemoveVerb",
                [](Changes& T) {
                  quorvane::test::Plant(T.ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
                },
                [](Changes& T) { EXPECT_TRUE(T.Menu.RemoveVerb(u"OPEN")); }},
        DryCase{"Import",
                [](Changes& T) {
                  quorvane::test::PutString(T.ExtKey, u"gone", u"x");
                  quorvane::test::PutString(T.ExtKey + u"\\shell\\old", u"", u"Old");
                },
                [](Changes& T) {
                  T.Menu.ImportFromBytes(
                      T.File("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"gone\"=-\r\n@=\"Alias\"\r\n"
                             "[-HKEY_CLASSES_ROOT\\{ext}\\shell\\old]\r\n"
                             "[HKEY_CLASSES_ROOT\\{ext}\\shell\\new\\command]\r\n@=\"x.exe\"\r\n"));
                }},
        DryCase{"ImportReplace",
                [](Changes& T) {
                  quorvane::test::PutString(T.ExtKey, u"extra", u"x");
                  quorvane::test::PutString(T.ExtKey + u"\\shell\\extra", u"", u"Old");
                },
                [](Changes& T) {
                  T.Menu.ImportFromBytes(T.File("[HKEY_CLASSES_ROOT\\{ext}]\r\n@=\"Alias\"\r\n"),
                                         TRegImportMode::Replace);
                }}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// The save after a dry one, with nothing loaded in between, still writes the user's edits.
TEST_F(Changes, ADrySaveLeavesTheNextSaveToWriteEverything) {
  quorvane::test::Plant(ExtKey, {u"open", u"Old", u"", u"tool.exe", true});
  Menu.LoadFromRegistry();
  Menu.Items()[0]->SetCaption(ShortString(u"New"));
  Menu.Items()[0]->SetExtended(true);
  Menu.SetDryRun(true);
  Menu.SaveToRegistry();
  const std::vector<TRegChange> Dry = Menu.Changes();
  Menu.SetDryRun(false);
  Menu.SaveToRegistry();
  EXPECT_EQ(Menu.Changes(), Dry);
  EXPECT_EQ(quorvane::test::GetString(ExtKey + u"\\shell\\open", u""), WideString(u"New"));
  EXPECT_TRUE(quorvane::test::GetString(ExtKey + u"\\shell\\open", u"Extended"));
}

// --- a save into a missing shell key ---------------------------------------------------------

struct FreshCase {
  const char* Label;
  // The entries as name, caption, command; set up before the save.
  std::vector<std::array<const char16_t*, 3>> Entries;
  // Writes into the registry while the save runs, as a host's OnCreateEntry may.
  std::function<void(Changes&)> Handler;
  // Of each change: the key below the shell key and the value's name.
  std::vector<std::pair<WideString, WideString>> Expected;
};

class FreshShell : public Changes, public ::testing::WithParamInterface<FreshCase> {};

// The keys a save finds missing at its start may still be made while it runs: by an earlier
// entry of the same name, or by a handler. What they hold then is not written again.
TEST_P(FreshShell, AValueMadeDuringTheSaveIsNotWrittenAgain) {
  const FreshCase& Case = GetParam();
  ASSERT_FALSE(quorvane::test::HasKey(ExtKey + u"\\shell"));
  for (const auto& [Name, Caption, Command] : Case.Entries) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(Name);
    Item->SetCaption(ShortString(Caption));
    Item->SetCommand(AnsiString(Command));
  }
  if (Case.Handler) Menu.SetOnCreateEntry([this, &Case](TObject*) { Case.Handler(*this); });
  Menu.SaveToRegistry();

  const WideString Shell = u"HKEY_CLASSES_ROOT\\" + ExtKey + u"\\shell\\";
  std::vector<std::pair<WideString, WideString>> Made;
  for (const TRegChange& Change : Menu.Changes()) {
    ASSERT_EQ(Change.Kind, TRegChange::TKind::SetValue);
    // The alias, written to the extension key.
    if (Change.Key == u"HKEY_CLASSES_ROOT\\" + ExtKey) continue;
    ASSERT_EQ(Change.Key.compare(0, Shell.size(), Shell), 0) << WideToUtf8(Change.Key);
    Made.emplace_back(Change.Key.substr(Shell.size()), Change.ValueName);
  }
  EXPECT_EQ(Made, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FreshShell,
    ::testing::Values(
        FreshCase{"OneEntry",
                  {{u"open", u"Open", u"tool.exe"}},
                  nullptr,
                  {{u"open", u""}, {u"open", u"icon"}, {u"open\\command", u""}}},
        // The second finds the first's values, the same as its own, under another case.
        FreshCase{"TwoEntriesOfOneName",
                  {{u"open", u"Open", u"tool.exe"}, {u"OPEN", u"Open", u"tool.exe"}},
                  nullptr,
                  {{u"open", u""}, {u"open", u"icon"}, {u"open\\command", u""}}},
        FreshCase{
            "TwoEntriesOfOneNameDiffering",
            {{u"open", u"Open", u"tool.exe"}, {u"Open", u"Open", u"other.exe"}},
            nullptr,
            {{u"open", u""}, {u"open", u"icon"}, {u"open\\command", u""}, {u"Open\\command", u""}}},
        // The handler makes the second entry's key, with its caption and icon, before its turn.
        FreshCase{"AHandlerMakesTheNextKey",
                  {{u"open", u"Open", u"tool.exe"}, {u"print", u"Print", u"print.exe"}},
                  [](Changes& T) {
                    quorvane::test::PutString(T.ExtKey + u"\\shell\\print", u"", u"Print");
                    quorvane::test::PutString(T.ExtKey + u"\\shell\\print", u"icon", u"");
                  },
                  {{u"open", u""},
                   {u"open", u"icon"},
                   {u"open\\command", u""},
                   {u"print\\command", u""}}}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// --- RemoveVerb ------------------------------------------------------------------------------

TEST_F(Changes, RemoveVerbDeletesExactlyTheVerbsKeyAfterABackupThatRestoresIt) {
  quorvane::test::Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  quorvane::test::Plant(ExtKey, {u"print", u"Print", u"", u"print.exe", true});
  quorvane::test::PutString(ExtKey + u"\\shell\\open\\deeper\\deepest", u"v", u"d");
  quorvane::test::PutString(ExtKey + u"\\shell", u"", u"open");
  const auto Before = Keys(HKEY_CLASSES_ROOT, ExtKey);
  Menu.SetBackupFolder(Files.Dir());
  NoticeCount Notices;
  ASSERT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_EQ(Notices.Count, 1);

  // Before minus the lines of the verb's subtree, nothing else.
  std::vector<std::string> Expected;
  std::string Gone(1, '[');
  Gone += WideToUtf8(ExtKey) + "\\shell\\open";
  bool Inside = false;
  for (const std::string& Line : Before) {
    if (Line.front() == '[') {
      Inside = Line.rfind(Gone + "]", 0) == 0 || Line.rfind(Gone + "\\", 0) == 0;
    }
    if (!Inside) Expected.push_back(Line);
  }
  ASSERT_LT(Expected.size(), Before.size());
  EXPECT_EQ(Keys(HKEY_CLASSES_ROOT, ExtKey), Expected);
  ASSERT_EQ(Menu.Changes().size(), 1u);
  EXPECT_EQ(Menu.Changes()[0].Kind, TRegChange::TKind::DeleteKey);
  EXPECT_EQ(Menu.Changes()[0].Key, u"HKEY_CLASSES_ROOT\\" + ExtKey + u"\\shell\\open");

  std::vector<std::filesystem::path> Backups;
  for (const auto& Entry :
       std::filesystem::directory_iterator(std::filesystem::path(Files.Dir()))) {
    if (Entry.path().extension() == ".reg") Backups.push_back(Entry.path());
  }
  ASSERT_EQ(Backups.size(), 1u);
  Menu.ImportFromFile(Backups[0].u16string(), TRegImportMode::Replace);
  EXPECT_EQ(Keys(HKEY_CLASSES_ROOT, ExtKey), Before);
}

TEST_F(Changes, RemoveVerbOfAMissingVerbIsFalseAndWritesNothing) {
  quorvane::test::Plant(ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  Menu.SetBackupFolder(Files.Dir());
  const auto Before = State();
  NoticeCount Notices;
  EXPECT_FALSE(Menu.RemoveVerb(u"print"));
  EXPECT_EQ(State(), Before);
  EXPECT_EQ(Notices.Count, 0);
  EXPECT_EQ(FilesIn(Files.Dir()), 0u);
  EXPECT_TRUE(Menu.Changes().empty());
  // Only a verb's own key: never the shell key or one below another.
  EXPECT_TRUE(MessageOf<EInvalidItemName>([&] { Menu.RemoveVerb(u"open\\command"); }));
  EXPECT_TRUE(MessageOf<EInvalidItemName>([&] { Menu.RemoveVerb(u""); }));
  EXPECT_EQ(State(), Before);
}

TEST_F(Changes, RemoveVerbWorksInTheComponentsScopeAndTarget) {
  const WideString ProgId = Store.UniqueName(u"prog");
  // Named and registered where the classes root shows it to Explorer, on every registry.
  quorvane::test::PutString(ExtKey, u"", ProgId);
  quorvane::test::PutKey(ProgId);
  PlantIn(HKEY_CURRENT_USER, kUserClasses + ProgId, {u"open", u"Open", u"", u"tool.exe", true});
  PlantIn(HKEY_CURRENT_USER, kUserClasses + ExtKey, {u"open", u"Own", u"", u"own.exe", true});
  Menu.SetScope(TContextMenuScope::User);
  Menu.SetTarget(TContextMenuTarget::Explorer);
  ASSERT_TRUE(Menu.RemoveVerb(u"open"));
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(Reg.KeyExists(kUserClasses + ProgId + u"\\shell\\open"));
  EXPECT_TRUE(Reg.KeyExists(kUserClasses + ExtKey + u"\\shell\\open\\command"));
  EXPECT_FALSE(Menu.RemoveVerb(u"open"));
}

// --- the machine's copy ----------------------------------------------------------------------

// In the user's scope the machine's copy is another key: deleting the user's leaves it, and
// that is no failure. The same on every registry, through the parts' explicit paths.
TEST_F(Changes, TheUsersScopeDeletesTheUsersCopyAndLeavesTheMachinesAlone) {
  for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    PlantIn(Root, kUserClasses + ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
    PutStringIn(Root, kUserClasses + ExtKey, u"gone", u"x");
  }
  const auto Machine = Keys(HKEY_LOCAL_MACHINE, kUserClasses + ExtKey);
  Menu.SetScope(TContextMenuScope::User);
  Menu.ImportFromBytes(File("[HKEY_CURRENT_USER\\Software\\Classes\\{ext}]\r\n\"gone\"=-\r\n"));
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  std::string User(1, '[');
  User += WideToUtf8(kUserClasses + ExtKey);
  EXPECT_EQ(Keys(HKEY_CURRENT_USER, kUserClasses + ExtKey),
            (std::vector<std::string>{User + "]", User + "\\shell]"}));
  EXPECT_EQ(Keys(HKEY_LOCAL_MACHINE, kUserClasses + ExtKey), Machine);
}

#ifndef _WIN32
// The store merges the classes root as Windows does (Wine does not).
class MachineCopy : public Changes {
 protected:
  // The verb, and its value "Extended", in both parts.
  void PlantBoth() {
    for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      PlantIn(Root, kUserClasses + ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
      PutStringIn(Root, kUserClasses + ExtKey + u"\\shell\\open", u"Extended", u"");
      PutStringIn(Root, kUserClasses + ExtKey, u"gone", u"x");
    }
  }
  static void ExpectNamed(const std::optional<WideString>& Message, const std::string& What) {
    ASSERT_TRUE(Message.has_value());
    const std::string Text = WideToUtf8(*Message);
    EXPECT_NE(Text.find(What), std::string::npos) << Text;
    EXPECT_NE(Text.find("machine"), std::string::npos) << Text;
    EXPECT_NE(Text.find("HKEY_LOCAL_MACHINE\\Software\\Classes"), std::string::npos) << Text;
  }
};

TEST_F(MachineCopy, ASaveThatTurnsAnOptionOffWhereTheMachineHasItTooRaises) {
  PlantBoth();
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 1);
  ASSERT_TRUE(Menu.Items()[0]->Extended());
  Menu.Items()[0]->SetExtended(false);
  {
    NoticeCount Notices;
    ExpectNamed(MessageOf<EMachineCopyRemains>([&] { Menu.SaveToRegistry(); }), "\"Extended\"");
    EXPECT_EQ(Notices.Count, 1);
  }
  // And in the machine's scope the same save removes it.
  Menu.SetScope(TContextMenuScope::Machine);
  Menu.LoadFromRegistry();
  Menu.Items()[0]->SetExtended(false);
  Menu.SaveToRegistry();
  Menu.SetScope(TContextMenuScope::Classes);
  Menu.LoadFromRegistry();
  EXPECT_FALSE(Menu.Items()[0]->Extended());
}

TEST_F(MachineCopy, AnImportThatWouldDeleteTheUsersCopyOnlyIsRefusedBeforeItWrites) {
  PlantBoth();
  const auto Before = State();
  for (const std::string& Body :
       {std::string("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"new\"=\"1\"\r\n\"gone\"=-\r\n"),
        std::string("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"new\"=\"1\"\r\n"
                    "[-HKEY_CLASSES_ROOT\\{ext}\\shell\\open]\r\n")}) {
    SCOPED_TRACE(Body);
    const auto Message = MessageOf<EMachineCopyRemains>([&] { Menu.ImportFromBytes(File(Body)); });
    ExpectNamed(Message, Body.find("gone") != std::string::npos ? "\"gone\"" : "shell\\open");
    EXPECT_EQ(State(), Before);
  }
  // Replace would delete what the file lacks: the same.
  EXPECT_TRUE(MessageOf<EMachineCopyRemains>([&] {
    Menu.ImportFromBytes(File("[HKEY_CLASSES_ROOT\\{ext}]\r\n"), TRegImportMode::Replace);
  }));
  EXPECT_EQ(State(), Before);
}

TEST_F(MachineCopy, RemoveVerbWhereTheMachineHasTheVerbTooRaises) {
  PlantBoth();
  {
    // The user's copy is gone: the shell is told, although the verb still shows.
    NoticeCount Notices;
    ExpectNamed(MessageOf<EMachineCopyRemains>([&] { Menu.RemoveVerb(u"open"); }),
                "shell\\open");
    EXPECT_EQ(Notices.Count, 1);
  }
  Menu.SetScope(TContextMenuScope::Machine);
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  Menu.SetScope(TContextMenuScope::Classes);
  EXPECT_FALSE(Menu.RemoveVerb(u"open"));
}

TEST_F(MachineCopy, WhereOnlyOnePartHasItTheDeleteThroughTheClassesRootRemovesIt) {
  PlantIn(HKEY_LOCAL_MACHINE, kUserClasses + ExtKey, {u"open", u"Open", u"", u"tool.exe", true});
  PutStringIn(HKEY_CURRENT_USER, kUserClasses + ExtKey, u"gone", u"x");
  Menu.ImportFromBytes(File("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"gone\"=-\r\n"));
  EXPECT_FALSE(quorvane::test::GetString(ExtKey, u"gone"));
  EXPECT_TRUE(Menu.RemoveVerb(u"open"));
  EXPECT_FALSE(quorvane::test::HasKey(ExtKey + u"\\shell\\open"));
}

// A delete that only the write before it makes fail: the file first gives the user's copy the
// value the machine has, then deletes it. The store undoes the whole import.
TEST_F(MachineCopy, AnImportThatFailsAfterItsFirstWriteIsRolledBackWhole) {
  PutStringIn(HKEY_LOCAL_MACHINE, kUserClasses + ExtKey, u"v", u"machine");
  PutStringIn(HKEY_CURRENT_USER, kUserClasses + ExtKey, u"own", u"x");
  const auto Before = State();
  NoticeCount Notices;
  EXPECT_TRUE(MessageOf<EMachineCopyRemains>([&] {
    Menu.ImportFromBytes(
        File("[HKEY_CLASSES_ROOT\\{ext}]\r\n\"w\"=\"1\"\r\n\"v\"=\"user\"\r\n"
             "\"v\"=-\r\n"));
  }));
  EXPECT_EQ(State(), Before);
  EXPECT_EQ(Notices.Count, 0);
}
#endif

}  // namespace
