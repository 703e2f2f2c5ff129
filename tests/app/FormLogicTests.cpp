// The window's handlers over a fake list, with a registry of the test's own and the recording
// dialog service: no toolkit, so these run in every build.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/FormLogic.h"
#include "app/Guard.h"
#include "component/uFileCtrls.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/Entries.h"
#include "tests/app/FakeList.h"
#include "tests/app/Fixture.h"
#include "tests/app/ViewContract.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestRegistry.h"

namespace {

using Rows = std::vector<TListRow>;

using quorvane::test::FakeList;
using quorvane::test::ViewContract;

// Runs the form logic's handlers directly against a list held in memory and checks three results:
// the rows and flags in the view, the entries stored under an extension made for the test, and the
// dialogs recorded. A typical test seeds entries or fills View.List, runs a handler through the
// guard and compares the list with what is stored. The view and the logic point at each other, and
// the suites with parameters derive from the same fixture. The last class puts the same fake list
// through the contract that the windows' views are also held to.
class FormLogicTest : public testing::Test {
 protected:
  FormLogicTest() {
    // The logic takes the view in its constructor, so the pointer back can be set only here, when
    // both members exist.
    View.Logic = &Logic;
    // An extension of the test's own: on Windows the registry is shared by the tests.
    Logic.ContextMenu()->SetExt(ShortString(Ext));
  }

  WideString MakeFile(const char* Name) { return Files.MakeFile(Name); }

  // The entries of the test's own extension.
  void Seed(const Rows& Entries) { quorvane::test::Seed(Entries, Ext); }
  Rows Stored() { return quorvane::test::Stored(Ext); }
  WideString StoredCaption(const WideString& Name) {
    return quorvane::test::StoredCaption(Name, Ext);
  }
  void PlantUnreadableEntry(const WideString& Name) {
    quorvane::test::PlantUnreadableEntry(Name, Ext);
  }

  // Runs a handler as the window does: inside the guard.
  template <class F>
  void Run(F Handler) {
    // The handler is a pointer to a member function, called on the fixture's own logic. Anything
    // it throws ends as a recorded error box, which ExpectOneError then checks, and does not end
    // the test.
    quorvane::app::Guard([&] { (Logic.*Handler)(); });
  }

  void ExpectOneError(const WideString& Text) { quorvane::test::ExpectOneError(Dialogs, Text); }

  // The order of these members matters. Ext asks Registry for its name, so Registry must be built
  // first, and Logic is handed View, so View must come before it. Destruction runs backwards, so
  // the logic is gone before the view and the registry.
  TestRegistry Registry;
  WideString Ext = Registry.UniqueName(u"form");
  FakeDialogs Dialogs;
  FakeList View;
  // With no owner nothing else frees the logic, so it can be a plain member here.
  TMainFormLogic Logic{nullptr, View};

 private:
  // Static because it runs while the fixture is still being built and needs none of its members.
  // Two random numbers make it unlikely that tests running at the same time share a folder.
  static std::filesystem::path FolderName() {
    std::random_device Random;
    return std::filesystem::temp_directory_path() /
           ("quorvane-form-" + std::to_string(Random()) + "-" + std::to_string(Random()));
  }

  quorvane::test::FilesOfItsOwn Files{FolderName()};
};

TEST(FormLogicComponentsTest, TheFormsComponentsAsTheDescriptionGivesThem) {
  FakeList View;
  TComponent Form(nullptr);
  // Made with new and not deleted here, because Form owns it and frees it at the end of the scope.
  // View is declared before Form and therefore outlives the logic that uses it.
  auto* Logic = new TMainFormLogic(&Form, View);
  EXPECT_EQ(Logic->Owner(), &Form) << "the form frees its logic";

  const TContextMenu* Menu = Logic->ContextMenu();
  ASSERT_NE(Menu, nullptr);
  EXPECT_EQ(Menu->Name(), u"ContextMenu");
  EXPECT_EQ(Menu->Owner(), Logic);
  // This is the extension the component starts with; the fixture replaces it with the test's own
  // before any handler runs.
  EXPECT_EQ(Menu->Ext().Bytes(), "pas");
  EXPECT_EQ(Menu->Items().Count(), 0);
  EXPECT_FALSE(Menu->AutoLoad());
  EXPECT_TRUE(Menu->Alias().IsEmpty());

  const TOpenDialog* Dialog = Logic->odIcon();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(Dialog->Name(), u"odIcon");
  EXPECT_EQ(Dialog->Owner(), Logic);
  EXPECT_EQ(Dialog->Filter(), u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe");
  EXPECT_EQ(Dialog->FilterIndex(), 1);
  // The whole set is compared, so an extra option fails the test just as a missing one does.
  EXPECT_EQ(Dialog->Options(),
            TOpenOptions{ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist |
                         ofNoTestFileCreate | ofNoNetworkButton | ofNoDereferenceLinks |
                         ofEnableSizing | ofDontAddToRecent});
  EXPECT_TRUE(View.Widths.empty()) << "nothing reaches the view before FormCreate";
  EXPECT_EQ(View.RefreshClicks, 0);
}

TEST_F(FormLogicTest, FormCreateSizesTheColumnsEquallyAndClicksRefresh) {
  struct Case {
    int Inner;
    int ScrollBar;
    // A quarter of what is left after the scroll bar: (397 - 17) / 4 is exactly 95, (399 - 17) / 4
    // is 95.5 and gives 95, (400 - 16) / 4 is 96, and (401 - 0) / 4 is 100.25 and gives 100.
    int Expected;
  };
  // Rounded toward zero; the scroll bar comes off whether shown or not.
  const Case Cases[] = {{397, 17, 95}, {399, 17, 95}, {400, 16, 96}, {401, 0, 100}};
  Seed({{u"Open", u"Open", u"qvedit %1", u""}});
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Inner);
    View.InnerWidth = C.Inner;
    View.ScrollBar = C.ScrollBar;
    // One view serves all the cases, so the widths and rows of the round before are dropped first;
    // otherwise the widths would pile up and an old list could pass for a fresh one.
    View.Widths.clear();
    View.List.clear();
    // Set to true so that the check for false below can only pass if the refresh turned it off in
    // this round.
    View.ApplyEnabled = true;
    // Called without the guard, so an exception would fail the test itself.
    Logic.FormCreate();
    EXPECT_EQ(View.Widths,
              (std::vector<FakeList::Width>{
                  {0, C.Expected}, {1, C.Expected}, {2, C.Expected}, {3, C.Expected}}));
    EXPECT_EQ(View.List, Stored()) << "Refresh ran";
    EXPECT_FALSE(View.ApplyEnabled);
  }
  // The counter is not reset in the loop, so it stands at one click for each of the four cases.
  EXPECT_EQ(View.RefreshClicks, 4) << "through the button, as a click";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// FormCreate sizes the columns and then refreshes. The planted entry makes the refresh fail before
// it touches the rows or Apply, so both stay as the view had them at the start.
TEST_F(FormLogicTest, FailingFirstRefreshIsShownAndLeavesAnEmptyListWithApplyEnabled) {
  PlantUnreadableEntry(u"Broken");
  Run(&TMainFormLogic::FormCreate);
  // German for "Invalid data type for ''". The text is compared in full.
  ExpectOneError(u"Ung\u00fcltiger Datentyp f\u00fcr ''");
  EXPECT_TRUE(View.List.empty());
  EXPECT_TRUE(View.ApplyEnabled);
  EXPECT_EQ(View.Widths.size(), 4u) << "the columns are sized before";
}

TEST_F(FormLogicTest, RefreshReplacesTheRowsWithTheStoredEntriesAndDisablesApply) {
  const WideString Icon = MakeFile("pas.ico");
  // Seeded in the opposite order to the one expected back. By character code "O" (0x4F) would come
  // before "c" (0x63); with case ignored, compile comes first. The second entry names no icon,
  // which reads back as an empty text.
  Seed({{u"Open", u"&Open \u00e9", u"\"qvedit.exe\" \"%1\"", Icon},
        {u"compile", u"Compile", u"pascomp %1"}});
  // Rows and a selection that must disappear: a refresh that only appended would leave four rows
  // in the list.
  View.List = {{u"Old"}, {u"Older"}};
  View.Select(1);
  // Without this the check for a disabled Apply at the end could pass even if the refresh never
  // set it.
  ASSERT_TRUE(View.ApplyEnabled);
  Run(&TMainFormLogic::btRefreshClick);
  // Stored() reads the registry a second time, so this ties the list to the store; the rows
  // written out below then fix the content and the order.
  EXPECT_EQ(View.List, Stored());
  // In the registry's order, which ignores letter case.
  EXPECT_EQ(View.List, (Rows{{u"compile", u"Compile", u"pascomp %1", u""},
                             {u"Open", u"&Open \u00e9", u"\"qvedit.exe\" \"%1\"", Icon}}));
  EXPECT_EQ(View.Selected, -1);
  EXPECT_FALSE(View.ApplyEnabled) << "after the list's own reports";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The parameter is the state of Apply before the failing refresh. With both values tried, a
// refresh that forced the state one way would fail in one of the two runs.
class LogicFailingRefreshTest : public FormLogicTest, public testing::WithParamInterface<bool> {};

TEST_P(LogicFailingRefreshTest, KeepsTheRowsAndTheApplyState) {
  Seed({{u"Build", u"Build", u"bldtool"}});
  // This refresh succeeds and gives the list a row to lose. It also disables Apply, which is why
  // the parameter is set after it and not before.
  Run(&TMainFormLogic::btRefreshClick);
  View.ApplyEnabled = GetParam();
  const Rows Before = View.List;
  // From here on reading fails. A refresh that cleared the list before reading the entries would
  // lose the Build row.
  PlantUnreadableEntry(u"Broken");
  Run(&TMainFormLogic::btRefreshClick);
  ExpectOneError(u"Ung\u00fcltiger Datentyp f\u00fcr ''");
  EXPECT_EQ(View.List, Before);
  EXPECT_EQ(View.ApplyEnabled, GetParam());
}

INSTANTIATE_TEST_SUITE_P(ApplyState, LogicFailingRefreshTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return std::string(Info.param ? "ApplyEnabled" : "ApplyDisabled");
                         });

// Apply empties the component's entries, makes one from each row in list order and then saves
// them, so both the component and the registry are checked.
TEST_F(FormLogicTest, ApplyWritesTheRowsInOrderAndDisablesApply) {
  const WideString Icon = MakeFile("tool.ico");
  // A caption longer than a short text holds is cut after 255 bytes.
  const WideString Long(300, u'c');
  View.List = {{u"Build", Long, u"bldtool all", Icon}, {u"Open", u"Open", u"qvedit %1", u""}};
  // An entry left in the component from earlier. If Apply only added to the collection, the count
  // below would be three and the first name would be Stale.
  Logic.ContextMenu()->Items().Add()->SetName(u"Stale");
  Run(&TMainFormLogic::btApplyClick);
  EXPECT_TRUE(Dialogs.Errors.empty());
  // Of the 300 letters, one byte each, 255 are stored and 45 are dropped, without an error. The
  // row in the list keeps all 300.
  EXPECT_EQ(Stored(), (Rows{{u"Build", Long.substr(0, 255), u"bldtool all", Icon},
                            {u"Open", u"Open", u"qvedit %1", u""}}));
  ASSERT_EQ(Logic.ContextMenu()->Items().Count(), 2) << "the old entries are cleared first";
  EXPECT_EQ(Logic.ContextMenu()->Items()[0]->Name(), u"Build");
  EXPECT_FALSE(View.ApplyEnabled);
  EXPECT_EQ(View.List[0].Caption, Long) << "Apply never changes the list";
}

// A new row is named after the row count plus one, with no look at the names in use. With three
// rows, deleting the first leaves two, so the next Add gives a second Item3.
TEST_F(FormLogicTest, AddNumbersByRowCountAndTheLaterDuplicateWins) {
  Run(&TMainFormLogic::miAddClick);
  Run(&TMainFormLogic::miAddClick);
  Run(&TMainFormLogic::miAddClick);
  EXPECT_EQ(View.List, (Rows{{u"Item1"}, {u"Item2"}, {u"Item3"}}));
  EXPECT_EQ(View.Selected, -1) << "a new row is not selected";

  View.Select(0);
  Run(&TMainFormLogic::miDeleteClick);
  EXPECT_EQ(View.Selected, -1);
  Run(&TMainFormLogic::miAddClick);
  ASSERT_EQ(View.List, (Rows{{u"Item2"}, {u"Item3"}, {u"Item3"}}));

  // Different captions and commands show which of the two rows is the one stored.
  View.List[1] = {u"Item3", u"first", u"run first"};
  View.List[2] = {u"Item3", u"second", u"run second"};
  Run(&TMainFormLogic::btApplyClick);
  EXPECT_TRUE(Dialogs.Errors.empty());
  // Both rows go to the same entry, in list order, so the second overwrites the first. Item2 is
  // stored although it has nothing but a name.
  EXPECT_EQ(Stored(), (Rows{{u"Item2"}, {u"Item3", u"second", u"run second"}}));
}

TEST_F(FormLogicTest, DeletedRowComesBackAfterApplyAndRefresh) {
  Seed({{u"Build", u"Build", u"bldtool"}, {u"Open", u"Open", u"qvedit"}});
  Run(&TMainFormLogic::btRefreshClick);
  const Rows Before = View.List;
  View.Select(0);
  Run(&TMainFormLogic::miDeleteClick);
  EXPECT_EQ(View.List, (Rows{{u"Open", u"Open", u"qvedit"}}));
  Run(&TMainFormLogic::btApplyClick);
  // Apply writes the rows that are there and removes nothing from the registry, so the entry of
  // the deleted row is still stored and the next refresh lists it again.
  EXPECT_EQ(Stored(), Before);
  Run(&TMainFormLogic::btRefreshClick);
  EXPECT_EQ(View.List, Before);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// One bad value for the second of two rows. The first row is good and has a changed caption, so a
// save that went only part of the way would show.
struct RefusedRowCase {
  // Used as the test's name too, where GoogleTest takes only letters, digits and underscores.
  const char* Label;
  WideString Name;
  // True when the row's icon file is deleted before Apply, with the name left good.
  bool IconGone;
  WideString Message;  // with the icon's path appended and a closing quote when IconGone
};
// GoogleTest finds this by the argument's type and prints the label in its messages, not the bytes
// of the struct.
void PrintTo(const RefusedRowCase& C, std::ostream* Out) { *Out << C.Label; }

class LogicRefusedRowTest : public FormLogicTest,
                            public testing::WithParamInterface<RefusedRowCase> {};

// Apply makes entries of all the rows before it saves the first one. The setter that refuses the
// second row throws in between, so nothing has reached the registry.
TEST_P(LogicRefusedRowTest, ApplyStopsAtTheRowAndSavesNothing) {
  const WideString Icon = MakeFile("gone.ico");
  Seed({{u"Build", u"old", u"bldtool"}, {u"Open", u"Open", u"qvedit", Icon}});
  Run(&TMainFormLogic::btRefreshClick);
  View.List[0].Caption = u"changed";
  View.List[1].Name = GetParam().Name;
  // Deleted only after the refresh, so that the row still holds the path and Apply is the one to
  // meet the missing file.
  if (GetParam().IconGone) std::filesystem::remove(std::filesystem::path(Icon));
  // Writing to View.List directly reports no change, so the state that a user's edit would have
  // left is set by hand.
  View.ApplyEnabled = true;
  const Rows Before = View.List;

  Run(&TMainFormLogic::btApplyClick);
  ExpectOneError(GetParam().IconGone ? GetParam().Message + Icon + u"\"" : GetParam().Message);
  EXPECT_EQ(StoredCaption(u"Build"), u"old") << "the rows before the refused one are not saved";
  EXPECT_TRUE(View.ApplyEnabled);
  // An entry is added to the collection first and filled in afterwards, so the refused one is
  // already counted.
  ASSERT_EQ(Logic.ContextMenu()->Items().Count(), 2)
      << "the entries built so far, the failing one too";
  const TContextMenuItem& Failing = *Logic.ContextMenu()->Items()[1];
  if (GetParam().IconGone) {
    EXPECT_EQ(Failing.Name(), GetParam().Name) << "the name is set before the icon";
  } else {
    EXPECT_NE(Failing.Name(), GetParam().Name) << "a refused name is not taken";
  }
  EXPECT_EQ(Failing.Icon(), u"") << "nor a refused icon";
  EXPECT_EQ(View.List, Before) << "Apply never changes the list";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LogicRefusedRowTest,
    testing::Values(RefusedRowCase{"EmptyName", u"", false, u"Invalid context menu item name."},
                    RefusedRowCase{"Backslash", u"a\\b", false, u"Invalid contect menu item name."},
                    // The message ends in a double quote: no full stop.
                    RefusedRowCase{"IconGone", u"Open", true, u"Icon file not found: \""}),
    [](const testing::TestParamInfo<RefusedRowCase>& Info) {
      return std::string(Info.param.Label);
    });

// Unlike the refused rows, this name gets past the entry's own checks and fails only during the
// save. By then Item1 has been written, and it is not taken back.
TEST_F(FormLogicTest, FailingSaveShowsTheRegistryMessageAndKeepsApplyEnabled) {
  // Longer than any key name the registry takes.
  View.List = {{u"Item1"}, {WideString(300, u'k')}};
  Run(&TMainFormLogic::btApplyClick);
  // German for "Error setting the data for ''".
  ExpectOneError(u"Fehler beim Setzen der Daten f\u00fcr ''");
  EXPECT_TRUE(View.ApplyEnabled);
  EXPECT_EQ(Stored(), (Rows{{u"Item1"}})) << "what was written before stays";
}

TEST_F(FormLogicTest, EveryChangeReportEnablesApplyAndCloseClosesTheForm) {
  View.ApplyEnabled = false;
  Run(&TMainFormLogic::lwMenuItemsChange);
  EXPECT_TRUE(View.ApplyEnabled);
  EXPECT_FALSE(View.Closed);
  Run(&TMainFormLogic::btCloseClick);
  EXPECT_TRUE(View.Closed);
}

struct PopupCase {
  const char* Label;
  int Rows;
  int Selected;  // -1: none
  // The state expected for the commands that work on a row; the fake keeps a single flag for them.
  bool RowCommands;
};
void PrintTo(const PopupCase& C, std::ostream* Out) { *Out << C.Label; }

class LogicPopupTest : public FormLogicTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(LogicPopupTest, RowCommandsNeedASelectedRow) {
  // The rows come from the Add handler, which selects none of them, so the selection is only what
  // the next line sets.
  for (int I = 0; I < GetParam().Rows; ++I) Run(&TMainFormLogic::miAddClick);
  View.Select(GetParam().Selected);
  // Starts as the opposite of the expected value, so a handler that left the flag alone would fail
  // in every case.
  View.RowCommands = !GetParam().RowCommands;
  Run(&TMainFormLogic::pmMenuItemsPopup);
  EXPECT_EQ(View.RowCommands, GetParam().RowCommands);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, LogicPopupTest,
    testing::Values(PopupCase{"EmptyList", 0, -1, false}, PopupCase{"NoneSelected", 2, -1, false},
                    PopupCase{"FirstSelected", 2, 0, true}, PopupCase{"LastSelected", 2, 1, true}),
    [](const testing::TestParamInfo<PopupCase>& Info) { return std::string(Info.param.Label); });

// The caption and the command are edited by two handlers with the same behaviour; Column tells
// which cell to watch.
struct EditCase {
  const char* Label;
  void (TMainFormLogic::*Handler)();
  TListColumn Column;
  WideString Title;
  WideString Prompt;
  // What the dialog gives back: a text means confirmed with that text, nullopt means cancelled.
  FakeDialogs::Answer Answer;
  // The cell's text afterwards. An empty text that was confirmed leaves the old value, as
  // cancelling does.
  WideString Expected;
};
void PrintTo(const EditCase& C, std::ostream* Out) { *Out << C.Label; }

class LogicEditSubItemTest : public FormLogicTest, public testing::WithParamInterface<EditCase> {};

TEST_P(LogicEditSubItemTest, StoresOnlyAConfirmedNonEmptyValueInTheSelectedRow) {
  // The second row is the selected one, so a handler that wrote to the first row would be noticed.
  View.List = {{u"Build", u"build caption", u"bldtool"}, {u"Open", u"old caption", u"old command"}};
  View.Select(1);
  // Read before the handler runs, since a confirmed edit overwrites the cell that the dialog was
  // to start from.
  const WideString Old = View.RowText(1, GetParam().Column);
  // The answer must be in place before the handler runs, because the handler asks for it during
  // the call.
  Dialogs.Script(GetParam().Answer);
  Run(GetParam().Handler);

  // Stops the test if no dialog was asked for, since the next line takes the first element.
  ASSERT_EQ(Dialogs.InputQueries.size(), 1u);
  const FakeDialogs::InputQueryCall& Call = Dialogs.InputQueries[0];
  EXPECT_EQ(Call.Request.Caption, GetParam().Title);
  EXPECT_EQ(Call.Request.Prompt, GetParam().Prompt);
  // The same figure at which Apply cuts a caption, though that cut counts bytes.
  EXPECT_EQ(Call.Request.MaxLength, 255);
  EXPECT_EQ(Call.Request.OkButton, u"OK");
  EXPECT_EQ(Call.Request.CancelButton, u"Abbrechen");
  EXPECT_EQ(Call.Preset, Old);
  EXPECT_EQ(View.RowText(1, GetParam().Column), GetParam().Expected);
  EXPECT_EQ(View.List[0], (TListRow{u"Build", u"build caption", u"bldtool"})) << "other rows stay";
  EXPECT_EQ(View.List[1].Name, u"Open");
  EXPECT_TRUE(Dialogs.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, LogicEditSubItemTest,
    testing::Values(EditCase{"CaptionNew", &TMainFormLogic::miEditCaptionClick, lcCaption,
                             u"Edit item caption", u"Caption:", u"new", u"new"},
                    EditCase{"CaptionEmptied", &TMainFormLogic::miEditCaptionClick, lcCaption,
                             u"Edit item caption", u"Caption:", u"", u"old caption"},
                    EditCase{"CaptionCancelled", &TMainFormLogic::miEditCaptionClick, lcCaption,
                             u"Edit item caption", u"Caption:", std::nullopt, u"old caption"},
                    EditCase{"CommandNew", &TMainFormLogic::miEditCommandClick, lcCommand,
                             u"Edit item command", u"Command:", u"run %1", u"run %1"},
                    EditCase{"CommandEmptied", &TMainFormLogic::miEditCommandClick, lcCommand,
                             u"Edit item command", u"Command:", u"", u"old command"},
                    EditCase{"CommandCancelled", &TMainFormLogic::miEditCommandClick, lcCommand,
                             u"Edit item command", u"Command:", std::nullopt, u"old command"}),
    [](const testing::TestParamInfo<EditCase>& Info) { return std::string(Info.param.Label); });

TEST_F(FormLogicTest, IconDialogStartsAtTheRowsIconAndStoresTheChosenFile) {
  const WideString Old = MakeFile("old.ico");
  const WideString Chosen = MakeFile("new.exe");
  View.List = {{u"Build"}, {u"Open", u"Open", u"qvedit", Old}};
  View.Select(1);
  // The first run is cancelled and the second picks a file, on the same row.
  Dialogs.Script(std::nullopt);
  Run(&TMainFormLogic::miEditIconClick);
  EXPECT_EQ(View.List[1].Icon, Old) << "cancelled";
  Dialogs.Script(Chosen);
  Run(&TMainFormLogic::miEditIconClick);
  EXPECT_EQ(View.List[1].Icon, Chosen);
  EXPECT_EQ(View.List[0].Icon, u"");

  ASSERT_EQ(Dialogs.OpenFiles.size(), 2u);
  EXPECT_EQ(Dialogs.OpenFiles[0].FileName, Old);
  // The second dialog starts at the old icon as well, since the cancelled run left the row alone
  // and the preset is taken before the new choice is stored.
  EXPECT_EQ(Dialogs.OpenFiles[1].FileName, Old);
  EXPECT_EQ(Dialogs.OpenFiles[0].Filter, u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe");
  // Filter indexes count from 1, so this is the icon filter, the first pair in the text above.
  EXPECT_EQ(Dialogs.OpenFiles[0].FilterIndex, 1);
  EXPECT_EQ(Dialogs.OpenFiles[0].Options,
            TOpenOptions{ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist |
                         ofNoTestFileCreate | ofNoNetworkButton | ofNoDereferenceLinks |
                         ofEnableSizing | ofDontAddToRecent});
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The dialog takes a file name; the icon column may hold a location with quotes and an index.
TEST_F(FormLogicTest, IconDialogStartsAtTheFileOfAnIconLocation) {
  const WideString Icon = MakeFile("tool.ico");
  // A real file whose name ends like an icon index. It must come through whole, where the same
  // ending after tool.ico is cut off.
  const WideString Comma = MakeFile("tool,3");
  struct Case {
    WideString Location;
    WideString Preset;
  };
  const Case Cases[] = {
      {u"\"" + Icon + u"\",3", Icon},
      {Icon + u",-3", Icon},
      {u"\"" + Icon + u"\"", Icon},
      {Comma, Comma},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Location));
    View.List = {{u"Open", u"Open", u"run", C.Location}};
    View.Select(0);
    // Emptied in each round so that the count of one below speaks for this case alone.
    Dialogs.OpenFiles.clear();
    Dialogs.Script(std::nullopt);
    Run(&TMainFormLogic::miEditIconClick);
    ASSERT_EQ(Dialogs.OpenFiles.size(), 1u);
    EXPECT_EQ(Dialogs.OpenFiles[0].FileName, C.Preset);
    EXPECT_EQ(View.List[0].Icon, C.Location) << "cancelled: the location stays";
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(FormLogicTest, IconLocationFileIsTheFileWithoutQuotesAndIndex) {
  const WideString Icon = MakeFile("tool.ico");
  // A file name may hold a comma and digits: an existing one is taken whole.
  const WideString Comma = MakeFile("tool,3");
  // Comma ends in the six characters "tool,3"; cutting them leaves the folder, and "gone,3" names
  // a file there that was never made. The ending then counts as an index, so the last two
  // characters are expected to go.
  const WideString Gone = Comma.substr(0, Comma.size() - 6) + u"gone,3";
  struct Case {
    WideString Location;
    WideString File;
  };
  // Quotes come off only as a pair, so a lone quote stays. An index is looked for after the
  // closing quote: inside the quotes ",3" belongs to the name. The location with %SystemRoot%
  // comes back with the variable still in it.
  const Case Cases[] = {
      {Icon, Icon},
      {u"\"" + Icon + u"\",3", Icon},
      {u"\"" + Icon + u"\"", Icon},
      {Icon + u",-3", Icon},
      {Icon + u",12", Icon},
      {u"%SystemRoot%\\System32\\shell32.dll,-3", u"%SystemRoot%\\System32\\shell32.dll"},
      {Comma, Comma},
      {u"\"" + Comma + u"\"", Comma},
      {Gone, Gone.substr(0, Gone.size() - 2)},
      // Not an index: an optional minus and decimal digits only, at least one digit.
      {Icon + u",", Icon + u","},
      {Icon + u",-", Icon + u",-"},
      {Icon + u",+3", Icon + u",+3"},
      {Icon + u", 3", Icon + u", 3"},
      {Icon + u",3a", Icon + u",3a"},
      {u"\"" + Icon + u",3\"", Icon + u",3"},
      {u"", u""},
      {u"\"", u"\""},
      {u"\"\"", u""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IconLocationFile(C.Location), C.File) << WideToUtf8(C.Location);
  }
}

// The row commands are disabled without a selected row; run anyway, they change nothing.
TEST_F(FormLogicTest, RowCommandsWithoutASelectedRowDoNothing) {
  View.List = {{u"Build", u"Build", u"bldtool"}, {u"Open", u"Open", u"qvedit"}};
  const Rows Before = View.List;
  // No row has been selected at this point, so each handler has to notice that by itself before it
  // asks for anything.
  for (void (TMainFormLogic::*Command)() :
       {&TMainFormLogic::miDeleteClick, &TMainFormLogic::miEditCaptionClick,
        &TMainFormLogic::miEditCommandClick, &TMainFormLogic::miEditIconClick}) {
    Run(Command);
  }
  EXPECT_EQ(View.List, Before);
  // The lists of dialogs are checked too, as a command that asked first and then dropped the
  // answer would also leave the rows unchanged.
  EXPECT_TRUE(Dialogs.InputQueries.empty());
  EXPECT_TRUE(Dialogs.OpenFiles.empty());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The fake list held to the contract of the windows' views, so that what the tests above find
// with it holds for the windows too.
class FakeListUnderTest final : public quorvane::test::ViewUnderTest {
 public:
  FakeListUnderTest() {
    // Set before FormCreate, which already works on the list.
    List.Logic = &Logic;
    // The extension must also be set before FormCreate, because its refresh reads the entries of
    // whatever extension the component has then.
    Logic.ContextMenu()->SetExt(ShortString(FExt));
    Logic.FormCreate();
  }

  TMainFormView& View() override { return List; }
  WideString Ext() const override { return FExt; }
  void UserSelects(int ARow) override { List.Select(ARow); }
  Rows ShownRows() const override { return List.List; }
  int ShownSelection() const override { return List.Selected; }
  int ShownColumnWidth(int AColumn) const override {
    // The fake records each width it is given, so the width in force is the last one recorded for
    // the column. The search therefore runs from the back, and a column never sized counts as 0.
    for (auto I = List.Widths.rbegin(); I != List.Widths.rend(); ++I) {
      if (I->Column == AColumn) return I->Pixels;
    }
    return 0;
  }
  int ToolkitScrollBarWidth() const override { return List.ScrollBar; }
  bool ApplyEnabled() const override { return List.ApplyEnabled; }
  std::vector<bool> MenuItemsEnabled() const override {
    // Until the popup handler has set the flag it has no value, and the commands count as enabled.
    const bool Row = List.RowCommands.value_or(true);
    // In menu order without the separator: Add, Delete, Caption, Command, Icon. Add needs no row,
    // so it is enabled in either case.
    return {true, Row, Row, Row, Row};
  }
  bool Closed() const override { return List.Closed; }

 private:
  // The same order as in the fixture above, for the same reasons: the name comes from Registry,
  // and Logic is handed List.
  TestRegistry Registry;
  WideString FExt = Registry.UniqueName(u"view");
  FakeList List;
  TMainFormLogic Logic{nullptr, List};
};

INSTANTIATE_TEST_SUITE_P(Fake, ViewContract,
                         testing::Values(quorvane::test::ViewMaker{
                             "FakeList",
                             []() -> std::unique_ptr<quorvane::test::ViewUnderTest> {
                               // Each call makes a new fake with its own registry, and the caller
                               // owns it.
                               return std::make_unique<FakeListUnderTest>();
                             }}),
                         quorvane::test::ViewName);

}  // namespace
