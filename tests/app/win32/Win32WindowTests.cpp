// The main window on the system's own controls, over a classes root of its own per test, with
// the recording dialog service. The list is read back with the list view's own messages.

#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/win32/uMain.h"
#include "component/uFileCtrls.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/Entries.h"
#include "tests/app/Fixture.h"
#include "tests/app/ViewContract.h"
#include "tests/support/FakeDialogs.h"
#include "tests/windows/DialogsDriver.h"

namespace {

using quorvane::test::Entry;
using quorvane::test::PlantUnreadableEntry;
using quorvane::test::Seed;
using quorvane::test::Stored;
using quorvane::test::ViewContract;

// wchar_t and char16_t are both 16 bits wide on Windows, so the text is only looked at as the
// other type. Use the pointer only while Text lives.
const wchar_t* Win(const WideString& Text) {
  return reinterpret_cast<const wchar_t*>(Text.c_str());
}
WideString Wide(const std::wstring& Text) {
  return WideString(reinterpret_cast<const char16_t*>(Text.c_str()), Text.size());
}

WideString WindowText(HWND Wnd) {
  // One character more than the text, for the null GetWindowTextW writes; the resize to the
  // returned count drops it again. "Apply" takes a buffer of 6 and comes back as 5.
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Wnd)) + 1, L'\0');
  Text.resize(
      static_cast<std::size_t>(GetWindowTextW(Wnd, Text.data(), static_cast<int>(Text.size()))));
  return Wide(Text);
}

WideString ClassOf(HWND Wnd) {
  // Zeroed, so that a failed call reads as an empty name, which equals no expected class.
  wchar_t Name[64] = {};
  GetClassNameW(Wnd, Name, 64);
  return Wide(Name);
}

WideString CellText(HWND List, int Row, int Column) {
  // The message takes the row in its WPARAM and the column in iSubItem. The zeroed buffer makes a
  // cell that cannot be read come back as empty text.
  wchar_t Buffer[1024] = {};
  LVITEMW Item{};
  Item.iSubItem = Column;
  Item.pszText = Buffer;
  Item.cchTextMax = 1024;
  SendMessageW(List, LVM_GETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
  return Wide(Buffer);
}

int RowCount(const TfmMain& Form) {
  return static_cast<int>(SendMessageW(Form.lwMenuItems, LVM_GETITEMCOUNT, 0, 0));
}

// Reads columns 0 to 3 in the order of an entry's name, caption, command and icon, so that the
// result compares directly with Stored().
std::vector<Entry> Rows(const TfmMain& Form) {
  std::vector<Entry> Result;
  for (int I = 0; I < RowCount(Form); ++I) {
    HWND List = Form.lwMenuItems;
    Result.push_back(
        {CellText(List, I, 0), CellText(List, I, 1), CellText(List, I, 2), CellText(List, I, 3)});
  }
  return Result;
}

// A search from -1 starts before the first row and so includes row 0; the answer is -1 when no row
// is selected.
int Selected(const TfmMain& Form) {
  return static_cast<int>(SendMessageW(Form.lwMenuItems, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                       MAKELPARAM(LVNI_SELECTED, 0)));
}

// Changes only the state bits in Mask and leaves the row's others alone. A Row of -1 means all
// rows to the list view.
void SetState(const TfmMain& Form, int Row, UINT State, UINT Mask) {
  LVITEMW Item{};
  Item.stateMask = Mask;
  Item.state = State;
  SendMessageW(Form.lwMenuItems, LVM_SETITEMSTATE, static_cast<WPARAM>(Row),
               reinterpret_cast<LPARAM>(&Item));
}

// Sets the focus mark together with the selection, as a click on the row does. The list allows one
// selected row, so another one loses its selection.
void Select(const TfmMain& Form, int Row) {
  SetState(Form, Row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Clears the selection on all rows but not the focus mark, which is outside the mask: after it a
// row can be focused and yet not selected.
void Deselect(const TfmMain& Form) { SetState(Form, -1, 0, LVIS_SELECTED); }

bool ApplyEnabled(const TfmMain& Form) { return IsWindowEnabled(Form.btApply) != FALSE; }

// A click the way the user makes it: the button's own message, through the window's procedures.
void Click(HWND Button) { SendMessageW(Button, BM_CLICK, 0, 0); }

// Handles what is in the queue and returns once it is empty, without waiting for more. A WM_QUIT
// found there is removed like the rest and ends nothing.
void Pump() {
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
}

// Edits the row's name in place with the list's gesture (F2 on the selected row), types Text
// into the editor and ends it with Return (confirm) or Escape (cancel).
void RenameInPlace(TfmMain& Form, int Row, const WideString& Text, WPARAM Finish = VK_RETURN) {
  HWND List = Form.lwMenuItems;
  Select(Form, Row);
  SetFocus(List);
  SendMessageW(List, WM_KEYDOWN, VK_F2, 0);
  // The list has an edit control only while a name is being edited, so null means here that F2 did
  // nothing and, in the check at the end, that the edit is over.
  HWND Editor = reinterpret_cast<HWND>(SendMessageW(List, LVM_GETEDITCONTROL, 0, 0));
  // A failed ASSERT leaves only this function; the calling test goes on with its next line.
  ASSERT_NE(Editor, nullptr) << "F2 started no editor";
  // Puts the whole text in at once, in place of what the editor held; only the finishing key goes
  // through the editor's own procedure.
  SetWindowTextW(Editor, Win(Text));
  SendMessageW(Editor, WM_KEYDOWN, Finish, 0);
  // Lets messages posted while the edit ended take effect before the editor is checked and the
  // caller reads the rows.
  Pump();
  ASSERT_EQ(reinterpret_cast<HWND>(SendMessageW(List, LVM_GETEDITCONTROL, 0, 0)), nullptr)
      << "the editor is still open";
}

// A classes root of the test's own: the process's HKEY_CLASSES_ROOT goes to a fresh key under
// the current user until the test ends, so that tests of the fixed extension can run side by
// side.
class ClassesRootOfItsOwn {
 public:
  // The process id keeps test programs running at the same time apart, the counter the tests
  // within one: the second object in process 4120 gets the key "window4120-2".
  ClassesRootOfItsOwn() {
    static int Counter = 0;
    FPath = L"Software\\Quorvane tests\\window" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++Counter);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, FPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &FKey, nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot create the test's classes root";
      return;
    }
    // The override holds for the whole process, so the component's registry calls land in the
    // test's key too. Two objects must not live at the same time: the first to end would take the
    // override from the other.
    EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, FKey), ERROR_SUCCESS);
  }
  // A copy would close the same key and delete the same tree a second time.
  ClassesRootOfItsOwn(const ClassesRootOfItsOwn&) = delete;
  ClassesRootOfItsOwn& operator=(const ClassesRootOfItsOwn&) = delete;
  ~ClassesRootOfItsOwn() {
    // The system's classes root comes back first, before the key standing in for it is closed and
    // deleted with all the test stored. Only the numbered key goes; "Quorvane tests" above it
    // stays, as other processes may have keys there.
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (FKey != nullptr) RegCloseKey(FKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, FPath.c_str());
  }

 private:
  std::wstring FPath;
  HKEY FKey = nullptr;
};

// A classes root and a folder of files of the test's own.
class Win32WindowEnvironment : public testing::Test {
 protected:
  // The list view's window class has to be registered before a form creates its list. Once per
  // suite is enough, as the registration holds for the process.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Controls);
  }

  WideString MakeFile(const char* Name) { return Files.MakeFile(Name); }

  // As a member of the fixture it exists before the test body makes its form and outlasts it, so
  // that the form's registry calls go to the test's key from first to last.
  ClassesRootOfItsOwn Root;

 private:
  // Names the folder by process and counter, as the registry key is named: the first in process
  // 4120 is "qvwin4120-1".
  static std::filesystem::path FolderName() {
    static int Counter = 0;
    return std::filesystem::temp_directory_path() /
           ("qvwin" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++Counter));
  }

  quorvane::test::FilesOfItsOwn Files{FolderName()};
};

// The window with the recording dialogs.
class Win32WindowTest : public Win32WindowEnvironment {
 protected:
  void ExpectOneError(const WideString& Text) { quorvane::test::ExpectOneError(Dialogs, Text); }

  // Must exist before the form, whose constructor already loads the entries and may report an
  // error; as a fixture member it does.
  FakeDialogs Dialogs;
};

TEST_F(Win32WindowTest, EmptyRegistryGivesEmptyListAndApplyDisabled) {
  TfmMain Form;
  // The constructor has done the first refresh, so the list can be read without showing the
  // window.
  EXPECT_TRUE(Rows(Form).empty());
  EXPECT_FALSE(ApplyEnabled(Form));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(Win32WindowTest, StartUpListsTheStoredEntriesInRegistryOrder) {
  const WideString Icon = MakeFile("pas.ico");
  Seed({{u"Open", u"&Open", u"\"qvedit.exe\" \"%1\"", Icon},
        {u"compile", u"Compile", u"pascomp %1", u""}});
  TfmMain Form;
  // Compared with what the component loads and not with the order given to Seed, because the
  // registry decides the order. The size check after it keeps two empty lists from passing as
  // equal.
  EXPECT_EQ(Rows(Form), Stored());
  ASSERT_EQ(Rows(Form).size(), 2u);
  // Filling the list must neither select a row nor count as a change to apply.
  EXPECT_EQ(Selected(Form), -1);
  EXPECT_FALSE(ApplyEnabled(Form));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(Win32WindowTest, ApplyStateFollowsRefreshApplyAndChangeReports) {
  Seed({{u"Build", u"Build", u"bldtool"}, {u"Open", u"Open", u"qvedit %1"}});
  TfmMain Form;
  // RenameInPlace gives the list the focus, which takes a window that is shown.
  Form.Show(SW_SHOWNORMAL);
  EXPECT_FALSE(ApplyEnabled(Form));
  Select(Form, 0);
  // Selecting alone enables Apply, although no entry differs from what is stored.
  EXPECT_TRUE(ApplyEnabled(Form)) << "selecting a row";
  Click(Form.btApply);
  EXPECT_FALSE(ApplyEnabled(Form)) << "after Apply";
  RenameInPlace(Form, 0, u"Edit");
  EXPECT_TRUE(ApplyEnabled(Form)) << "renaming a row";
  Click(Form.btApply);
  // Each step has to start with Apply disabled, or the next check for an enabled button would
  // prove nothing.
  ASSERT_FALSE(ApplyEnabled(Form));
  SendMessageW(Form.Handle(), WM_COMMAND, TfmMain::miDelete, 0);
  EXPECT_TRUE(ApplyEnabled(Form)) << "deleting a row";
  Click(Form.btRefresh);
  EXPECT_FALSE(ApplyEnabled(Form)) << "after Refresh";
  SendMessageW(Form.Handle(), WM_COMMAND, TfmMain::miAdd, 0);
  EXPECT_TRUE(ApplyEnabled(Form)) << "adding a row";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// Apply makes the entries anew from the rows, which show no option: every option stays as
// stored, unedited and edited.
TEST_F(Win32WindowTest, ApplyLeavesEveryVerbsOptionsAsStored) {
  quorvane::test::SeedWithOptions();
  const std::vector<std::string> Before = quorvane::test::StoredBytes();
  // Makes sure there are options to lose: with none seeded, the comparisons below would hold for
  // empty lists.
  ASSERT_EQ(quorvane::test::OptionLines(Before).size(), 6u);
  TfmMain Form;
  ASSERT_EQ(RowCount(Form), 3);
  // Selecting a row enables Apply without an edit, so the entries are written back unchanged and
  // the stored bytes must all be as before.
  Select(Form, 0);
  ASSERT_TRUE(ApplyEnabled(Form));
  Click(Form.btApply);
  EXPECT_EQ(quorvane::test::StoredBytes(), Before) << "an unedited Apply";

  Select(Form, 1);
  // The answer has to be ready before the command is sent: the handler asks for the caption and
  // finishes before SendMessageW returns.
  Dialogs.Script(u"Changed");
  SendMessageW(Form.Handle(), WM_COMMAND, MAKEWPARAM(TfmMain::miEditCaption, 0), 0);
  ASSERT_TRUE(ApplyEnabled(Form));
  Click(Form.btApply);
  EXPECT_FALSE(ApplyEnabled(Form));
  // Row 1 is the verb "edit". Its caption has changed, so the stored bytes can no longer be equal
  // as a whole, and only the option lines are compared with those from before.
  EXPECT_EQ(quorvane::test::StoredCaption(u"edit"), u"Changed");
  EXPECT_EQ(quorvane::test::OptionLines(quorvane::test::StoredBytes()),
            quorvane::test::OptionLines(Before));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The popup menu's commands reach their handlers through the window procedure.
TEST_F(Win32WindowTest, MenuCommandsReachTheirHandlers) {
  Seed({{u"Open", u"Open", u"qvedit"}});
  TfmMain Form;
  // A zero high word marks the command as coming from a menu. SendMessageW returns after the
  // handler has run, so the rows can be checked at once.
  const auto Command = [&Form](unsigned Id) {
    SendMessageW(Form.Handle(), WM_COMMAND, MAKEWPARAM(Id, 0), 0);
  };
  Command(TfmMain::miAdd);
  ASSERT_EQ(RowCount(Form), 2);
  // Added as the second row, it is named Item2; the first row added to an empty list is Item1 in
  // the tests below.
  EXPECT_EQ(CellText(Form.lwMenuItems, 1, 0), u"Item2");
  Select(Form, 0);
  Dialogs.Script(u"caption");
  Command(TfmMain::miEditCaption);
  Dialogs.Script(u"command");
  Command(TfmMain::miEditCommand);
  const WideString Icon = MakeFile("chosen.ico");
  Dialogs.Script(Icon);
  Command(TfmMain::miEditIcon);
  // The three edits went to the selected row 0 and to one column each, so the name is still the
  // seeded one.
  EXPECT_EQ(Rows(Form)[0], (Entry{u"Open", u"caption", u"command", Icon}));
  Command(TfmMain::miDelete);
  // Delete took the selected row and left the added one, which has a name but no caption, command
  // or icon.
  EXPECT_EQ(Rows(Form), (std::vector<Entry>{{u"Item2"}}));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// One way to end an edit in place: the text put into the editor, the key that finishes it and the
// name the row must then have.
struct RenameCase {
  const char* Label;
  WideString Typed;
  WPARAM Finish;
  WideString Expected;  // the row's name afterwards
};
// GoogleTest finds this through the argument's type and prints the label instead of the bytes of
// the struct.
void PrintTo(const RenameCase& C, std::ostream* Out) { *Out << C.Label; }

class RenameInPlaceTest : public Win32WindowTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(RenameInPlaceTest, EditsOnlyTheName) {
  Seed({{u"Open", u"Open", u"qvedit"}});
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  RenameInPlace(Form, 0, GetParam().Typed, GetParam().Finish);
  // Compares the whole row, since a caption or command that followed the new name would be wrong
  // too.
  EXPECT_EQ(Rows(Form), (std::vector<Entry>{{GetParam().Expected, u"Open", u"qvedit"}}));
}

// Return takes the text over as it is, even empty or with a backslash, which separates keys in a
// registry path; nothing is applied here, so no key is made of it. Escape keeps "Open". The labels
// become part of the test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gestures, RenameInPlaceTest,
    testing::Values(RenameCase{"Confirmed", u"Edit it", VK_RETURN, u"Edit it"},
                    RenameCase{"ConfirmedEmpty", u"", VK_RETURN, u""},
                    RenameCase{"ConfirmedBackslash", u"a\\b", VK_RETURN, u"a\\b"},
                    RenameCase{"Cancelled", u"Edit it", VK_ESCAPE, u"Open"}),
    [](const testing::TestParamInfo<RenameCase>& Info) { return std::string(Info.param.Label); });

// What the popup menu shows while it is open: read from a timer inside its modal loop, which
// then closes it.
struct OpenMenu {
  // A timer callback gets no pointer from its caller, so the menu to look at and the findings
  // travel through static members.
  static inline HMENU Menu = nullptr;
  static inline bool Seen = false;
  // One flag per command in the order Look asks for them: Add, Delete, Caption, Command, Icon. The
  // separator is left out.
  static inline std::vector<bool> Enabled;

  static void CALLBACK Look(HWND, UINT, UINT_PTR Timer, DWORD) {
    // A timer repeats until it is stopped. Without a window the system chooses its id, which
    // arrives here as Timer.
    KillTimer(nullptr, Timer);
    Seen = true;
    Enabled.clear();
    for (unsigned Id : {TfmMain::miAdd, TfmMain::miDelete, TfmMain::miEditCaption,
                        TfmMain::miEditCommand, TfmMain::miEditIcon}) {
      // GetMenuState answers -1 for an id the menu lacks; with all bits set, that counts as
      // disabled.
      Enabled.push_back((GetMenuState(Menu, Id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    // Ends the menu's modal loop with nothing chosen, so that the SendMessageW in Open can return.
    EndMenu();
  }

  enum class Way { Mouse, Keyboard };

  // Opens the list's popup menu as the mouse does (its request with the point) or as the
  // keyboard does (its request without one: the Menu key, Shift+F10).
  static void Open(const TfmMain& Form, Way How) {
    Menu = Form.pmMenuItems;
    Seen = false;
    // Started before the request, because SendMessageW does not return while the menu is open. The
    // menu's own loop dispatches the timer after 50 milliseconds; if no menu opens, nothing does
    // so during the call and Seen stays false.
    SetTimer(nullptr, 0, 50, Look);
    HWND List = Form.lwMenuItems;
    RECT Bounds{};
    GetWindowRect(List, &Bounds);
    // The point is in screen coordinates, the middle of the list: edges at 100 and 500 give 300. A
    // value of -1 is how the system marks a request from the keyboard.
    const LPARAM Where = How == Way::Mouse ? MAKELPARAM((Bounds.left + Bounds.right) / 2,
                                                        (Bounds.top + Bounds.bottom) / 2)
                                           : static_cast<LPARAM>(-1);
    // The list's own default handling passes the request on to its parents.
    SendMessageW(List, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List), Where);
  }
};

// The test adds Rows rows, selects one if Selected is not negative, then clears the selection if
// Deselect is set. RowCommands tells whether the four commands that work on a row must then be
// enabled.
struct PopupCase {
  const char* Label;
  int Rows;
  int Selected;  // -1: none
  // Leaves the row focused but not selected, which must not count as a selected row.
  bool Deselect;
  OpenMenu::Way How;
  bool RowCommands;
};
void PrintTo(const PopupCase& C, std::ostream* Out) { *Out << C.Label; }

class PopupTest : public Win32WindowTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, RowCommandsNeedASelectedRow) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  for (int I = 0; I < GetParam().Rows; ++I) Form.miAddClick();
  if (GetParam().Selected >= 0) Select(Form, GetParam().Selected);
  if (GetParam().Deselect) Deselect(Form);

  OpenMenu::Open(Form, GetParam().How);
  // Open does not empty Enabled, so without this stop the flags of an earlier case could be
  // compared.
  ASSERT_TRUE(OpenMenu::Seen) << "no popup menu opened";

  const bool Row = GetParam().RowCommands;
  // Add needs no row and is enabled in each case; the other four change together.
  EXPECT_EQ(OpenMenu::Enabled, (std::vector<bool>{true, Row, Row, Row, Row}));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

constexpr OpenMenu::Way Mouse = OpenMenu::Way::Mouse;
constexpr OpenMenu::Way Keyboard = OpenMenu::Way::Keyboard;

INSTANTIATE_TEST_SUITE_P(
    Selections, PopupTest,
    testing::Values(PopupCase{"EmptyList", 0, -1, false, Mouse, false},
                    PopupCase{"NoneSelected", 2, -1, false, Mouse, false},
                    PopupCase{"RowSelected", 2, 1, false, Mouse, true},
                    PopupCase{"SelectionCleared", 2, 1, true, Mouse, false},
                    PopupCase{"KeyboardRowSelected", 2, 0, false, Keyboard, true},
                    PopupCase{"KeyboardNoneSelected", 2, -1, false, Keyboard, false}),
    [](const testing::TestParamInfo<PopupCase>& Info) { return std::string(Info.param.Label); });

std::vector<int> ColumnWidths(const TfmMain& Form) {
  std::vector<int> Widths;
  for (int I = 0; I < 4; ++I) {
    Widths.push_back(static_cast<int>(
        SendMessageW(Form.lwMenuItems, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(I), 0)));
  }
  return Widths;
}

TEST_F(Win32WindowTest, ColumnsAreEqualAndCannotBeResized) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  RECT Client{};
  GetClientRect(Form.lwMenuItems, &Client);
  // A visible scroll bar would already be missing from the client width, and the next line would
  // subtract it a second time.
  ASSERT_EQ(GetWindowLongW(Form.lwMenuItems, GWL_STYLE) & WS_VSCROLL, 0) << "no scroll bar shown";
  // The columns leave room for a vertical scroll bar even while none is shown. A client width of
  // 397 and a bar of 17 would give (397 - 17) / 4 = 95; the division drops any remainder.
  const int Expected = (Client.right - GetSystemMetrics(SM_CXVSCROLL)) / 4;
  ASSERT_GT(Expected, 0);
  ASSERT_EQ(ColumnWidths(Form), std::vector<int>(4, Expected));

  // Dragging the first column's edge, and a double click on it, change nothing.
  HWND Header = reinterpret_cast<HWND>(SendMessageW(Form.lwMenuItems, LVM_GETHEADER, 0, 0));
  ASSERT_NE(Header, nullptr);
  RECT First{};
  SendMessageW(Header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&First));
  // The right side of a rectangle lies just outside it, so this is the column's last pixel, where
  // the header takes hold of the divider. The rectangle is in the header's client coordinates, as
  // the mouse messages need.
  const int Edge = First.right - 1;
  const int Middle = (First.top + First.bottom) / 2;
  SendMessageW(Header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(Edge, Middle));
  // Were resizing allowed, the first column would end up 40 pixels wider.
  SendMessageW(Header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(Edge + 40, Middle));
  SendMessageW(Header, WM_LBUTTONUP, 0, MAKELPARAM(Edge + 40, Middle));
  EXPECT_EQ(ColumnWidths(Form), std::vector<int>(4, Expected)) << "dragged";
  // On a divider a double click normally fits the column to its contents; the widths must
  // withstand this too. The release after it completes the click.
  SendMessageW(Header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(Edge, Middle));
  SendMessageW(Header, WM_LBUTTONUP, 0, MAKELPARAM(Edge, Middle));
  EXPECT_EQ(ColumnWidths(Form), std::vector<int>(4, Expected)) << "double-clicked";
}

TEST_F(Win32WindowTest, FailingFirstRefreshStillOpensTheWindow) {
  PlantUnreadableEntry(u"Broken");
  TfmMain Form;
  // The planted caption is a number where the component reads text, so the refresh fails inside
  // the constructor; the error has to be reported once and must not leave the constructor.
  ExpectOneError(u"Ung\u00fcltiger Datentyp f\u00fcr ''");
  EXPECT_TRUE(Rows(Form).empty());
  // Unlike after a refresh that found no entries, Apply is enabled here.
  EXPECT_TRUE(ApplyEnabled(Form));
  ASSERT_NE(Form.Handle(), nullptr);
  Form.Show(SW_SHOWNORMAL);
  EXPECT_TRUE(IsWindowVisible(Form.Handle()));
}

// A control's rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND Control) {
  RECT Place{};
  GetWindowRect(Control, &Place);
  // Converts from screen coordinates; the rectangle is passed as two points, its top left and
  // bottom right corners.
  MapWindowPoints(HWND_DESKTOP, GetParent(Control), reinterpret_cast<POINT*>(&Place), 2);
  return Place;
}

TEST_F(Win32WindowTest, FormDescriptionGivesTheControlsTheirSettings) {
  TfmMain Form;
  HWND Wnd = Form.Handle();
  ASSERT_NE(Wnd, nullptr);
  EXPECT_EQ(ClassOf(Wnd), u"TfmMain");
  EXPECT_EQ(WindowText(Wnd), u"Quorvane \"TContextMenu\" Example");
  RECT Client{};
  GetClientRect(Wnd, &Client);
  // The sizes are those of the client area, because the frame around it varies with the system's
  // settings.
  EXPECT_EQ(Client.right - Client.left, 449);
  EXPECT_EQ(Client.bottom - Client.top, 259);
  const auto Style = static_cast<DWORD>(GetWindowLongW(Wnd, GWL_STYLE));
  // WS_CAPTION is made of two bits, one of them the plain border, so the whole mask is compared; a
  // test for non-zero would accept a border without a title bar.
  EXPECT_EQ(Style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_NE(Style & WS_SYSMENU, 0u);
  EXPECT_NE(Style & WS_MINIMIZEBOX, 0u);
  EXPECT_EQ(Style & WS_MAXIMIZEBOX, 0u);
  EXPECT_EQ(Style & WS_THICKFRAME, 0u) << "not resizable";
  EXPECT_EQ(GetParent(Wnd), nullptr);
  EXPECT_EQ(GetClassLongPtrW(Wnd, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  // Centred on the screen by its frame.
  RECT Frame{};
  GetWindowRect(Wnd, &Frame);
  // Left plus right is twice the centre and so equals the screen width. The 1 allows for rounding:
  // a frame 455 wide on a screen of 1920 starts at 732 and ends at 1187, together 1919.
  EXPECT_LE(std::abs(Frame.left + Frame.right - GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs(Frame.top + Frame.bottom - GetSystemMetrics(SM_CYSCREEN)), 1);

  // What one control must look like. Place is in the client area of Parent, with right and bottom
  // just outside the control: {8, 8, 83, 33} is 75 wide and 25 high.
  struct Control {
    HWND Wnd;
    const char* Name;
    int Id;
    HWND Parent;
    WideString Class;
    RECT Place;
    WideString Text;
  };
  // The buttons lie in the panel and the list in the group box, so their places count from there.
  // The panel fills the width of 449 and ends at the client height of 259.
  const Control Controls[] = {
      {Form.pnButtons, "pnButtons", TfmMain::idPnButtons, Wnd, u"TPanel", {0, 218, 449, 259}, u""},
      {Form.btClose,
       "btClose",
       TfmMain::idBtClose,
       Form.pnButtons,
       u"Button",
       {8, 8, 83, 33},
       u"Close"},
      {Form.btApply,
       "btApply",
       TfmMain::idBtApply,
       Form.pnButtons,
       u"Button",
       {364, 8, 439, 33},
       u"Apply"},
      {Form.btRefresh,
       "btRefresh",
       TfmMain::idBtRefresh,
       Form.pnButtons,
       u"Button",
       {283, 8, 358, 33},
       u"Refresh"},
      {Form.gbMenuItems,
       "gbMenuItems",
       TfmMain::idGbMenuItems,
       Wnd,
       u"Button",
       {8, 8, 441, 212},
       u"Context menu items for *.pas files"},
      {Form.lwMenuItems,
       "lwMenuItems",
       TfmMain::idLwMenuItems,
       Form.gbMenuItems,
       u"SysListView32",
       {16, 24, 417, 193},
       u""},
  };
  for (const Control& C : Controls) {
    SCOPED_TRACE(C.Name);
    ASSERT_NE(C.Wnd, nullptr);
    // Looks the id up among the parent's children, which checks the control's id and its parent in
    // one step.
    EXPECT_EQ(GetDlgItem(C.Parent, C.Id), C.Wnd);
    EXPECT_EQ(GetParent(C.Wnd), C.Parent);
    EXPECT_EQ(ClassOf(C.Wnd), C.Class);
    const RECT Place = PlaceInParent(C.Wnd);
    EXPECT_EQ(Place.left, C.Place.left);
    EXPECT_EQ(Place.top, C.Place.top);
    EXPECT_EQ(Place.right, C.Place.right);
    EXPECT_EQ(Place.bottom, C.Place.bottom);
    EXPECT_EQ(WindowText(C.Wnd), C.Text);
    // Tahoma, 11 pixels high: 8 point.
    LOGFONTW Font{};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(C.Wnd, WM_GETFONT, 0, 0)),
                           sizeof(Font), &Font));
    // A negative height measures the characters without the leading: 8 point at 96 dots per inch
    // is 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(Font.lfHeight, -11);
    EXPECT_EQ(Wide(Font.lfFaceName), u"Tahoma");
  }
  // Group boxes and push buttons share the class "Button", so the class check above cannot tell
  // them apart; the type bits can.
  EXPECT_EQ(GetWindowLongW(Form.gbMenuItems, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
  for (HWND Button : {Form.btClose, Form.btRefresh, Form.btApply}) {
    // Rules out a default push button as well, which has a type of its own.
    EXPECT_EQ(GetWindowLongW(Button, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  }

  HWND List = Form.lwMenuItems;
  const auto ListStyle = static_cast<DWORD>(GetWindowLongW(List, GWL_STYLE));
  EXPECT_EQ(ListStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
  EXPECT_NE(ListStyle & LVS_SINGLESEL, 0u);
  EXPECT_NE(ListStyle & LVS_SHOWSELALWAYS, 0u);
  // Without this style the list would start no editor and names could not be changed in place.
  EXPECT_NE(ListStyle & LVS_EDITLABELS, 0u);
  EXPECT_EQ(ListStyle & (LVS_SORTASCENDING | LVS_SORTDESCENDING), 0u) << "unsorted";
  const auto ListExStyle = SendMessageW(List, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_NE(ListExStyle & LVS_EX_FULLROWSELECT, 0);
  EXPECT_EQ(ListExStyle & LVS_EX_HEADERDRAGDROP, 0) << "columns stay in place";
  const WideString Columns[] = {u"Name", u"Caption", u"Command", u"Icon"};
  // Goes one past the last column: asking for column 4 has to fail, which shows that there are
  // exactly four. The ASSERT also keeps the index within Columns.
  for (int I = 0; I < 5; ++I) {
    wchar_t Text[64] = {};
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT;
    Column.pszText = Text;
    Column.cchTextMax = 64;
    const bool Exists = SendMessageW(List, LVM_GETCOLUMNW, static_cast<WPARAM>(I),
                                     reinterpret_cast<LPARAM>(&Column)) != FALSE;
    ASSERT_EQ(Exists, I < 4) << "column " << I;
    if (Exists) {
      EXPECT_EQ(Wide(Text), Columns[I]);
    }
  }

  HMENU Menu = Form.pmMenuItems;
  ASSERT_NE(Menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(Menu), 6);
  const unsigned Ids[] = {TfmMain::miAdd,         TfmMain::miDelete,      TfmMain::miSeparator,
                          TfmMain::miEditCaption, TfmMain::miEditCommand, TfmMain::miEditIcon};
  const WideString Captions[] = {u"Add", u"Delete", u"", u"Caption...", u"Command...", u"Icon..."};
  for (int I = 0; I < 6; ++I) {
    SCOPED_TRACE(I);
    wchar_t Text[64] = {};
    MENUITEMINFOW Item{};
    Item.cbSize = sizeof(Item);
    Item.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
    Item.dwTypeData = Text;
    Item.cch = 64;
    // TRUE asks by position and not by id, so the order of the items is checked as well.
    ASSERT_TRUE(GetMenuItemInfoW(Menu, static_cast<UINT>(I), TRUE, &Item));
    EXPECT_EQ(Item.wID, Ids[I]);
    EXPECT_EQ((Item.fType & MFT_SEPARATOR) != 0, I == 2);
    // The separator has no text to copy, so its zeroed buffer has to compare equal to an empty
    // caption.
    EXPECT_EQ(Wide(Text), Captions[I]);
  }

  ASSERT_NE(Form.ContextMenu, nullptr);
  EXPECT_EQ(Form.ContextMenu->Name(), u"ContextMenu");
  EXPECT_NE(Form.ContextMenu->Owner(), nullptr) << "the window owns it";
  EXPECT_EQ(Form.ContextMenu->Ext().Bytes(), "pas");
  EXPECT_FALSE(Form.ContextMenu->AutoLoad());
  EXPECT_TRUE(Form.ContextMenu->Alias().IsEmpty());
  ASSERT_NE(Form.odIcon, nullptr);
  EXPECT_EQ(Form.odIcon->Name(), u"odIcon");

  // Tab order: Close, Refresh, Apply, then the list, and round again; only shown and enabled
  // controls are tab stops.
  Form.Show(SW_SHOWNORMAL);
  // Reports a change without making one, only to enable Apply, which the search for tab stops
  // would skip while disabled.
  Form.lwMenuItemsChange();
  ASSERT_TRUE(ApplyEnabled(Form));
  HWND Stop = Form.btClose;
  // Four steps lead once round and back to Close. The search enters the panel and the group box
  // only if they have the style WS_EX_CONTROLPARENT.
  for (HWND Next : {Form.btRefresh, Form.btApply, Form.lwMenuItems, Form.btClose}) {
    Stop = GetNextDlgTabItem(Wnd, Stop, FALSE);
    EXPECT_EQ(Stop, Next) << WideToUtf8(ClassOf(Next)) << " " << WideToUtf8(WindowText(Next));
  }
}

TEST_F(Win32WindowTest, TabMovesTheFocusThroughTheDialogManager) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  SetFocus(Form.btClose);
  // A message made by hand, given to the dialog manager as a message loop would do. True means
  // that the manager has dealt with it and it must not be dispatched again.
  MSG Tab{Form.btClose, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_TRUE(IsDialogMessageW(Form.Handle(), &Tab));
  EXPECT_EQ(GetFocus(), Form.btRefresh);
}

// Return clicks the focused button, as in a dialog; elsewhere it does nothing.
TEST_F(Win32WindowTest, ReturnClicksTheFocusedButton) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  Form.miAddClick();
  ASSERT_TRUE(ApplyEnabled(Form));
  const auto Return = [&Form](HWND Focus) {
    SetFocus(Focus);
    MSG Key{Focus, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    // The manager takes the key in the list as well as on a button, so this result does not tell
    // whether a button was clicked; the state of Apply and the stored entries do.
    EXPECT_TRUE(IsDialogMessageW(Form.Handle(), &Key));
  };
  Return(Form.lwMenuItems);
  EXPECT_TRUE(ApplyEnabled(Form)) << "Return in the list";
  // Nothing has been stored, so Return in the list did not reach Apply by a detour.
  EXPECT_TRUE(Stored().empty());
  Return(Form.btApply);
  EXPECT_FALSE(ApplyEnabled(Form)) << "Return on Apply";
  EXPECT_EQ(Stored(), (std::vector<Entry>{{u"Item1"}}));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// A key pressed and released as the system hands it to the program's loop, which passes it
// through the dialog manager first: to the focused control, or, when no control has the focus,
// to the active window as a system key.
void PressKey(const TfmMain& Form, WPARAM Key) {
  for (const bool Down : {true, false}) {
    MSG Msg{};
    // Asked anew for the release, because the press may have moved the focus, and the release then
    // belongs to the control that has it now.
    Msg.hwnd = GetFocus();
    Msg.message = Down ? WM_KEYDOWN : WM_KEYUP;
    if (Msg.hwnd == nullptr) {
      Msg.hwnd = GetActiveWindow();
      Msg.message = Down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    }
    Msg.wParam = Key;
    // A repeat count of one; a release has its previous-state and transition bits set.
    Msg.lParam = Down ? 1 : static_cast<LPARAM>(0xC0000001u);
    // The press itself may have closed the window, as Return on Close does; there is then nothing
    // left to release the key in.
    if (Msg.hwnd == nullptr || Form.Handle() == nullptr) return;
    // A message the dialog manager has handled must not be dispatched too, or the key would work
    // twice.
    if (!IsDialogMessageW(Form.Handle(), &Msg)) {
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
    // Handles the character message TranslateMessage may have posted, and anything else the key
    // set off, before the next key event.
    Pump();
  }
}

// Apply disables itself while it has the focus: the focus moves on to the next control, and
// the keyboard goes on working (the Menu key after it: scripts/windows-e2e.sh, with real keys).
TEST_F(Win32WindowTest, TheKeyboardWorksOnAfterAKeyboardApply) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  Form.miAddClick();
  ASSERT_TRUE(ApplyEnabled(Form));
  SetFocus(Form.btClose);
  // From Close the first Tab leads to Refresh and the second to Apply, which is a tab stop because
  // the added row enabled it.
  PressKey(Form, VK_TAB);
  PressKey(Form, VK_TAB);
  ASSERT_EQ(GetFocus(), Form.btApply);

  // A button is only pushed in when Space goes down and clicks when it comes up, so PressKey has
  // to send both halves.
  PressKey(Form, VK_SPACE);
  EXPECT_EQ(Stored(), (std::vector<Entry>{{u"Item1"}})) << "Space on Apply";
  EXPECT_FALSE(ApplyEnabled(Form));
  EXPECT_EQ(GetFocus(), Form.lwMenuItems) << "the next tab stop after Apply";

  PressKey(Form, VK_TAB);
  EXPECT_EQ(GetFocus(), Form.btClose) << "Tab";
  PressKey(Form, VK_RETURN);
  // The form object outlives its window: once that is closed, Handle() is null.
  EXPECT_EQ(Form.Handle(), nullptr) << "Return clicks Close";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The panel's class, made to refuse every window, so that the form's controls cannot be made.
struct RefusingPanel {
  // Kept by the window procedure for the test, which gets no form object to ask, as the
  // constructor throws.
  static inline HWND Form = nullptr;
  static inline HFONT Font = nullptr;

  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE) {
      // The panel's parent is the form's window, still under construction. Its handle and font are
      // taken now, while both exist.
      Form = reinterpret_cast<const CREATESTRUCTW*>(LParam)->hwndParent;
      Font = reinterpret_cast<HFONT>(SendMessageW(Form, WM_GETFONT, 0, 0));
      // Refusing WM_NCCREATE makes the creation of the window fail, so the form gets no panel.
      return FALSE;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
  }
};

TEST_F(Win32WindowTest, AFormThatCannotBeMadeReleasesItsWindowAndFont) {
  const HINSTANCE Instance = GetModuleHandleW(nullptr);
  // In place of the panel class a form of this process may have registered.
  UnregisterClassW(L"TPanel", Instance);
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.hInstance = Instance;
  Class.lpfnWndProc = RefusingPanel::Proc;
  Class.lpszClassName = L"TPanel";
  // A module can register a class name only once, so the form's panel is made from this class
  // while it stands.
  ASSERT_NE(RegisterClassExW(&Class), 0);

  // C++ runs no destructor for an object whose constructor throws, so ~TfmMain cannot be what
  // releases the window and the font.
  EXPECT_THROW({ TfmMain Form; }, Exception);
  // Done before the checks, so that a failing one does not leave the refusing class to later
  // tests.
  UnregisterClassW(L"TPanel", Instance);
  ASSERT_NE(RefusingPanel::Form, nullptr) << "the panel was not asked for";
  EXPECT_FALSE(IsWindow(RefusingPanel::Form)) << "the window outlives its form";
  ASSERT_NE(RefusingPanel::Font, nullptr);
  // GetObjectType answers 0 for a handle that is no longer a GDI object.
  EXPECT_EQ(GetObjectType(RefusingPanel::Font), 0u) << "the font is not released";

  // A form made afterwards gets the panel class it registers itself.
  TfmMain Form;
  EXPECT_NE(Form.Handle(), nullptr);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The window with the system's own dialogs.
class Win32SystemDialogTest : public Win32WindowEnvironment {};

// The system's open-file dialog takes a file name: preset with a quoted icon location it shows a
// name no file can have, and confirming it fails.
TEST_F(Win32SystemDialogTest, IconDialogOfAnIconLocationConfirmsTheLocationsFile) {
  const WideString Icon = MakeFile("tool.ico");
  // An icon location: the file in quotes, then a comma and the number of the icon in it.
  Seed({{u"Open", u"Open", u"run", u"\"" + Icon + u"\",3"}});
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  Select(Form, 0);
  std::wstring Shown;
  bool Found = false;
  {
    // Has to be in place before the command is sent, because SendMessageW returns only after the
    // dialog has closed.
    quorvane::test::DialogDriver Driver(L"", [&Shown](HWND Dialog) {
      // The file name box: cmb13 of <dlgs.h> in the Explorer-style dialog, else edt1.
      for (const int Id : {0x47c, 0x480}) {
        const HWND Box = GetDlgItem(Dialog, Id);
        // The first box with text wins; a later one does not overwrite it.
        if (Box != nullptr && Shown.empty()) Shown = quorvane::test::TextOf(Box);
      }
      // Posted and not sent, so that this callback is finished before the dialog closes.
      PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
    });
    SendMessageW(Form.Handle(), WM_COMMAND, MAKEWPARAM(TfmMain::miEditIcon, 0), 0);
    // Read inside the block, as Driver ends with it.
    Found = Driver.Found();
  }
  ASSERT_TRUE(Found) << "no dialog opened";
  // Neither the quotes nor the comma of the location may reach the file name box. The name is only
  // searched for, so it may stand there with or without its folder.
  EXPECT_EQ(Shown.find_first_of(L"\","), std::wstring::npos) << WideToUtf8(Wide(Shown));
  EXPECT_NE(Shown.find(L"tool.ico"), std::wstring::npos) << WideToUtf8(Wide(Shown));
  // Confirming puts the plain file in place of the whole location, so the quotes and the ",3" are
  // gone.
  EXPECT_EQ(Rows(Form)[0].Icon, Icon) << "confirmed";
}

TEST_F(Win32WindowTest, CloseClosesTheWindow) {
  TfmMain Form;
  Form.Show(SW_SHOWNORMAL);
  // Kept because Form.Handle() is null after closing and could not be asked about the old window.
  HWND Wnd = Form.Handle();
  Click(Form.btClose);
  EXPECT_FALSE(IsWindow(Wnd));
  EXPECT_EQ(Form.Handle(), nullptr);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

// The window held to the contract of the form logic's views (tests/app/ViewContract.h).
class Win32WindowUnderTest final : public quorvane::test::ViewUnderTest {
 public:
  Win32WindowUnderTest() { Form.Show(SW_SHOWNORMAL); }

  TMainFormView& View() override { return Form.FormView(); }
  WideString Ext() const override { return u"pas"; }
  // A negative row stands for no selection.
  void UserSelects(int ARow) override {
    if (ARow < 0) {
      Deselect(Form);
    } else {
      Select(Form, ARow);
    }
  }
  std::vector<TListRow> ShownRows() const override { return Rows(Form); }
  int ShownSelection() const override { return Selected(Form); }
  int ShownColumnWidth(int AColumn) const override {
    return static_cast<int>(
        SendMessageW(Form.lwMenuItems, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(AColumn), 0));
  }
  int ToolkitScrollBarWidth() const override { return GetSystemMetrics(SM_CXVSCROLL); }
  // The leading :: is needed: without it the name would mean this member, which takes no argument.
  bool ApplyEnabled() const override { return ::ApplyEnabled(Form); }
  std::vector<bool> MenuItemsEnabled() const override {
    std::vector<bool> Enabled;
    for (const unsigned Id : {TfmMain::miAdd, TfmMain::miDelete, TfmMain::miEditCaption,
                              TfmMain::miEditCommand, TfmMain::miEditIcon}) {
      // Read from the closed menu, so it shows the state the form has set, not one made on
      // opening. An id the menu lacks counts as disabled.
      const UINT State = GetMenuState(Form.pmMenuItems, Id, MF_BYCOMMAND);
      Enabled.push_back(State != static_cast<UINT>(-1) && (State & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    return Enabled;
  }
  bool Closed() const override { return Form.Handle() == nullptr; }

 private:
  static bool CommonControls() {
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&Controls) != FALSE;
  }

  // The order of the members matters, as they are made from top to bottom: the control classes and
  // the classes root must be ready before Form creates its list and loads the entries. They go in
  // reverse, the form before its registry key.
  bool FControls = CommonControls();
  ClassesRootOfItsOwn Root;
  TfmMain Form;
};

INSTANTIATE_TEST_SUITE_P(Win32, ViewContract,
                         testing::Values(quorvane::test::ViewMaker{
                             "Win32Window",
                             []() -> std::unique_ptr<quorvane::test::ViewUnderTest> {
                               // Hands over a way to make the window and not a window, so that
                               // each call opens a new one over an empty classes root.
                               return std::make_unique<Win32WindowUnderTest>();
                             }}),
                         quorvane::test::ViewName);

}  // namespace
