// The system's own dialogs behind the dialog service, shown for real and finished from a second
// thread that finds each dialog by its caption, reads it back and presses its buttons
// (tests/windows/DialogsDriver.h). The executable carries the application's manifest (common
// controls 6), as the program does.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "component/uBase.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/dialogs/DialogsWin32.h"
#include "platform/classes/Forms.h"
#include "platform/classes/SysUtils.h"
#include "tests/windows/DialogsDriver.h"

namespace {

using quorvane::test::ClassOf;
using quorvane::test::DialogDriver;
using quorvane::test::TextOf;

// Both types hold UTF-16 units on Windows, so copying unit by unit keeps surrogate pairs intact.
std::wstring ToWin(const WideString& Text) { return std::wstring(Text.begin(), Text.end()); }

// List is the address of the vector in Children. Returning TRUE keeps the enumeration going; FALSE
// would end it after the first window.
BOOL CALLBACK CollectChild(HWND Child, LPARAM List) {
  reinterpret_cast<std::vector<HWND>*>(List)->push_back(Child);
  return TRUE;
}

// EnumChildWindows also descends into children of children, so controls nested in a dialog's inner
// panes are found. It returns only when the enumeration is over, so handing it a local vector
// works.
std::vector<HWND> Children(HWND Parent) {
  std::vector<HWND> Found;
  EnumChildWindows(Parent, CollectChild, reinterpret_cast<LPARAM>(&Found));
  return Found;
}

// The first child of the class whose text is Text; nullptr when there is none.
HWND ChildWithText(HWND Parent, const wchar_t* ClassName, const std::wstring& Text) {
  for (HWND Child : Children(Parent)) {
    // Window class names ignore case, hence the loose comparison. The text must match exactly,
    // including the "&" that marks a button's access key.
    if (_wcsicmp(ClassOf(Child).c_str(), ClassName) == 0 && TextOf(Child) == Text) return Child;
  }
  return nullptr;
}

// Looks at the text alone, whatever the control's class, and needs the whole text to match, not a
// part of it.
bool HasChildText(HWND Parent, const std::wstring& Text) {
  for (HWND Child : Children(Parent)) {
    if (TextOf(Child) == Text) return true;
  }
  return false;
}

// Posted, not sent: pressing may open a further modal box, which would block a sender.
void Press(HWND Dialog, HWND Button) {
  // The message has the shape of a real click's notification: the control's id in the low word,
  // BN_CLICKED in the high word and the button's handle as the parameter.
  PostMessageW(Dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Button), BN_CLICKED),
               reinterpret_cast<LPARAM>(Button));
}

void Type(HWND Edit, const std::wstring& Keys) {
  // Sent one at a time, so each character is handled before the next. WM_CHAR goes through the
  // edit control's typing path, where the text limit applies and a selection is replaced; setting
  // the text directly would bypass the limit. The final 1 is the repeat count.
  for (const wchar_t Key : Keys) SendMessageW(Edit, WM_CHAR, Key, 1);
}

// The lower-case names of the DLLs this program imports, read from its own import table.
std::vector<std::string> ImportedDlls() {
  // The module handle of the running program is the address its image is mapped at, so the offsets
  // in its headers can be added to Base directly.
  const auto* Base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* Dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base);
  const auto* Nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(Base + Dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& Table =
      Nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> Names;
  // A program without an import directory yields an empty list, which the test below reports as a
  // failure of its own.
  if (Table.VirtualAddress == 0) return Names;
  // The table carries no count; a descriptor whose name offset is zero ends it.
  for (auto* Entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base + Table.VirtualAddress);
       Entry->Name != 0; ++Entry) {
    std::string Name(reinterpret_cast<const char*>(Base + Entry->Name));
    // Import tables may spell a DLL name in either case. The cast matters because tolower is
    // undefined for negative char values.
    for (char& C : Name) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    Names.push_back(Name);
  }
  return Names;
}

// The platform finds the task dialog in the comctl32 that the process has loaded, never loading
// it by a bare name: it imports comctl32 itself, so that every host of its dialogs has it.
TEST(NativeDialogs, ThePlatformImportsTheCommonControls) {
  const std::vector<std::string> Names = ImportedDlls();
  ASSERT_FALSE(Names.empty()) << "no import table read";
  EXPECT_NE(std::find(Names.begin(), Names.end(), "comctl32.dll"), Names.end());
}

// The task dialog exists only in the common controls 6, which the manifest asks for: the
// process's activation context sends comctl32 to that assembly, and the comctl32 loaded before
// any dialog is that one.
TEST(NativeDialogs, TheTestsRunWithTheCommonControls6OfTheManifest) {
  ACTCTX_SECTION_KEYED_DATA Redirection{};
  // The caller must fill in the structure's size, or the lookup fails.
  Redirection.cbSize = sizeof(Redirection);
  // With flags of 0 no activation context handle is handed out, so there is nothing to release
  // afterwards.
  EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       L"comctl32.dll", &Redirection));
  const HMODULE Module = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(Module, nullptr) << "comctl32 is not loaded before the first dialog";
  std::wstring Path(MAX_PATH, L'\0');
  // The call returns the length without the terminator, so this trims the buffer to the path
  // itself.
  Path.resize(GetModuleFileNameW(Module, Path.data(), MAX_PATH));
  CharLowerW(Path.data());
  // Matches any build of version 6, but only the x86 assembly, so the check holds for a 32-bit
  // test program. The path was put in lower case just above because its spelling can vary.
  EXPECT_NE(Path.find(L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << std::string(Path.begin(), Path.end());
}

// --- text input

struct InputCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* Label;
  std::wstring Preset;
  std::wstring Typed;
  bool TypeAtEnd;  // else over the selection, as the dialog opens
  std::wstring Confirmed;
};

// The table's runs are registered as "Table/InputDialog", so the plain tests named InputDialog
// further down form a suite of their own.
class InputDialog : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputDialog, ReturnsTheTextAsTypedWithinTheLimit) {
  const InputCase& C = GetParam();
  // Must be constructed before the dialog opens and on the thread that opens it: InputQuery blocks
  // until the dialog closes, and the driver looks only at windows of the thread that constructed
  // it.
  DialogDriver Driver(L"Edit item caption", [&C](HWND Dialog) {
    const HWND Edit = FindWindowExW(Dialog, nullptr, L"Edit", nullptr);
    // An empty selection at the end makes typing append: for "note" it is 4 to 4, and "s" gives
    // "notes". Otherwise the selection the dialog opened with stays.
    if (C.TypeAtEnd)
      SendMessageW(Edit, EM_SETSEL, C.Preset.size(), static_cast<LPARAM>(C.Preset.size()));
    Type(Edit, C.Typed);
    Press(Dialog, GetDlgItem(Dialog, IDOK));
  });
  // Goes in as the preset and comes out as the confirmed text.
  WideString Value(C.Preset.begin(), C.Preset.end());
  // No service installed: the platform's own dialogs, on Windows the system's.
  const bool Confirmed = InputQuery(u"Edit item caption", u"Caption:", Value);
  ASSERT_TRUE(Driver.Found());
  EXPECT_TRUE(Confirmed);
  EXPECT_EQ(ToWin(Value), C.Confirmed);
}

// The limit of 255 holds for typing, not for the preset: 300 typed characters end as 255, while a
// preset of 300 stays whole and merely takes no further characters.
const InputCase kInputCases[] = {
    // The preset starts selected, so typing replaces it.
    {"TypingReplacesTheSelectedPreset", L"old caption", L"new", false, L"new"},
    {"TypingStopsAt255Characters", L"", std::wstring(300, L'a'), false, std::wstring(255, L'a')},
    {"ALongerPresetIsKeptWhole", std::wstring(300, L'b'), L"", false, std::wstring(300, L'b')},
    {"ALongerPresetTakesNoMoreTyping", std::wstring(300, L'b'), L"cc", true,
     std::wstring(300, L'b')},
    {"TypingAtTheEndAppends", L"note", L"s", true, L"notes"},
};

INSTANTIATE_TEST_SUITE_P(Table, InputDialog, ::testing::ValuesIn(kInputCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(InputDialog, ShowsPromptButtonsAndSelectedPresetCentredOnTheScreen) {
  // Filled on the driver's thread before it presses Cancel and checked here once InputQuery has
  // returned, so the expectations run on the test's own thread.
  struct Seen {
    std::wstring Prompt, Edit, Ok, Cancel;
    DWORD SelStart = 0, SelEnd = 0;
    LRESULT Limit = 0, DefaultId = 0;
    RECT Frame{};
  } Seen;
  DialogDriver Driver(L"Edit item command", [&Seen](HWND Dialog) {
    const HWND Edit = FindWindowExW(Dialog, nullptr, L"Edit", nullptr);
    Seen.Prompt = TextOf(FindWindowExW(Dialog, nullptr, L"Static", nullptr));
    Seen.Edit = TextOf(Edit);
    // The edit control writes both ends of the selection through these pointers, which works
    // because the dialog lives in the same process.
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&Seen.SelStart),
                 reinterpret_cast<LPARAM>(&Seen.SelEnd));
    Seen.Limit = SendMessageW(Edit, EM_GETLIMITTEXT, 0, 0);
    Seen.DefaultId = SendMessageW(Dialog, DM_GETDEFID, 0, 0);
    Seen.Ok = TextOf(GetDlgItem(Dialog, IDOK));
    Seen.Cancel = TextOf(GetDlgItem(Dialog, IDCANCEL));
    GetWindowRect(Dialog, &Seen.Frame);
    Press(Dialog, GetDlgItem(Dialog, IDCANCEL));
  });
  WideString Value = u"editor.exe \"%1\"";
  EXPECT_FALSE(InputQuery(u"Edit item command", u"Command:", Value));
  ASSERT_TRUE(Driver.Found());
  EXPECT_EQ(Value, u"editor.exe \"%1\"");  // cancelled: unchanged
  EXPECT_EQ(Seen.Prompt, L"Command:");
  EXPECT_EQ(Seen.Edit, L"editor.exe \"%1\"");
  EXPECT_EQ(Seen.SelStart, 0u);
  // The end is the position after the last selected character, so together with a start of 0 this
  // means the whole text: 0 to 15 here.
  EXPECT_EQ(Seen.SelEnd, Seen.Edit.size());
  EXPECT_EQ(Seen.Limit, 255);
  // The answer carries the default button's id in the low word and DC_HASDEFID in the high word,
  // which tells a real default from none.
  EXPECT_EQ(Seen.DefaultId, MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_EQ(Seen.Ok, L"OK");
  // The test expects the German label, so it passes only where the dialog names its Cancel button
  // in German.
  EXPECT_EQ(Seen.Cancel, L"Abbrechen");
  const int CentreX = (Seen.Frame.left + Seen.Frame.right) / 2;
  const int CentreY = (Seen.Frame.top + Seen.Frame.bottom) / 2;
  // Halving odd sizes can shift the middle by one pixel: a frame 301 wide on a screen of 1024 runs
  // from 361 to 662, and its middle comes out as 511 instead of 512.
  EXPECT_NEAR(CentreX, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(CentreY, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST(InputDialog, CancelAfterTypingKeepsTheValue) {
  DialogDriver Driver(L"Edit item caption", [](HWND Dialog) {
    // The typed text replaces the selected preset, so the edit control and Value differ when
    // Cancel is pressed; a dialog that wrote its text back regardless would show here.
    Type(FindWindowExW(Dialog, nullptr, L"Edit", nullptr), L"typed");
    Press(Dialog, GetDlgItem(Dialog, IDCANCEL));
  });
  WideString Value = u"kept";
  EXPECT_FALSE(InputQuery(u"Edit item caption", u"Caption:", Value));
  ASSERT_TRUE(Driver.Found());
  EXPECT_EQ(Value, u"kept");
}

// --- task dialog

struct TaskCase {
  const char* Label;
  const wchar_t* Press;  // a button's label; nullptr: the close box
  // The expected result: the button's position in Request.Buttons counted from 0, or -1 when the
  // dialog is closed without a button.
  int Index;
};

class TaskDialog : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskDialog, ReturnsTheIndexOfThePressedButton) {
  const TaskCase& C = GetParam();
  bool HadButtons = false;
  DialogDriver Driver(L"Quorvane probe", [&](HWND Dialog) {
    // All three buttons are looked up before any is pressed, since pressing one closes the dialog.
    HadButtons = ChildWithText(Dialog, L"Button", L"&Yes") != nullptr &&
                 ChildWithText(Dialog, L"Button", L"&Later") != nullptr &&
                 ChildWithText(Dialog, L"Button", L"&Never") != nullptr;
    if (C.Press == nullptr) {
      // Posted like a button press, so the driver's thread does not wait for the dialog to close.
      PostMessageW(Dialog, WM_CLOSE, 0, 0);
    } else {
      Press(Dialog, ChildWithText(Dialog, L"Button", C.Press));
    }
  });
  TTaskDialogRequest Request;
  Request.Caption = u"Quorvane probe";
  Request.Title = u"Heading";
  Request.Text = u"Body";
  Request.Icon = TMsgDlgType::mtWarning;
  // The order here decides the index that comes back, so it must agree with kTaskCases.
  Request.Buttons = {u"&Yes", u"&Later", u"&Never"};
  const int Pressed = DialogService().TaskDialog(Request);
  ASSERT_TRUE(Driver.Found());
  EXPECT_TRUE(HadButtons);
  EXPECT_EQ(Pressed, C.Index);
}

const TaskCase kTaskCases[] = {
    {"First", L"&Yes", 0},
    {"Second", L"&Later", 1},
    {"Last", L"&Never", 2},
    {"ClosedByItsCloseBox", nullptr, -1},
};

INSTANTIATE_TEST_SUITE_P(Table, TaskDialog, ::testing::ValuesIn(kTaskCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(TaskDialog, TheAboutBoxShowsHeadingTextAndTheCloseButton) {
  const TComponentAbout About(ShortString(u"Probe"), 1.5f, ShortString(u"(c) 2026"),
                              ShortString(u"Probe Author"), ShortString(u"example.org"));
  bool Heading = false, Text = false, Close = false;
  DialogDriver Driver(L"Informationen", [&](HWND Dialog) {
    Heading = HasChildText(Dialog, L"About...");
    // The platform's LF CR between lines, shown as the system's line breaks.
    Text = HasChildText(Dialog, L"Probe v1.5\r\n(c) 2026 Probe Author\r\nexample.org");
    // The German label with its access key mark before the "c"; the escape stands for the sharp s,
    // so the source file's encoding does not matter.
    const HWND Button = ChildWithText(Dialog, L"Button", L"S&chlie\u00dfen");
    // Recorded before the press, so that a label that does not match shows as a failed expectation
    // of its own.
    Close = Button != nullptr;
    Press(Dialog, Button);
  });
  About.AboutDlg();
  ASSERT_TRUE(Driver.Found());
  EXPECT_TRUE(Heading);
  EXPECT_TRUE(Text);
  EXPECT_TRUE(Close);
}

// --- error box

TEST(ErrorBox, ShowsTheMessageTitledWithTheApplicationWithTheErrorIcon) {
  // Read before the box opens, because the driver finds the box by this title; its value is
  // checked on its own at the end.
  const std::wstring Caption = ToWin(Application().Title());
  std::wstring Text;
  bool ErrorIcon = false;
  DialogDriver Driver(Caption, [&](HWND Dialog) {
    // A null instance asks for the system's shared icon. Repeated loads give the same handle, so
    // comparing handles is enough, and a shared icon must not be destroyed.
    const HICON Expected = LoadIconA(nullptr, IDI_ERROR);
    for (HWND Child : Children(Dialog)) {
      if (ClassOf(Child) != L"Static") continue;
      // The box shows both its icon and its message in Static controls; the type bits of the style
      // tell them apart, and empty ones are passed over.
      if ((GetWindowLongW(Child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        ErrorIcon = reinterpret_cast<HICON>(SendMessageW(Child, STM_GETICON, 0, 0)) == Expected;
      } else if (!TextOf(Child).empty()) {
        Text = TextOf(Child);
      }
    }
    Press(Dialog, GetDlgItem(Dialog, IDOK));
  });
  // The message is given without a full stop and expected with one: "value" becomes "value." in
  // the box.
  Application().HandleException(Exception(u"Invalid file extension value"));
  ASSERT_TRUE(Driver.Found());
  EXPECT_EQ(Caption, L"dialogs_win_tests");
  EXPECT_EQ(Text, L"Invalid file extension value.");
  EXPECT_TRUE(ErrorIcon);
}

// --- open file

struct FlagCase {
  const char* Label;
  TOpenOptions Options;
  DWORD Flags;
};

// Bears the same name as the function under test, so the test has to call that one with its full
// namespace.
class OpenFileFlags : public ::testing::TestWithParam<FlagCase> {};

// OFN_EXPLORER is expected on top of each row's flags, so the row "None" stands for that flag
// alone.
TEST_P(OpenFileFlags, MapOneForOneOnTheExplorerDialog) {
  EXPECT_EQ(quorvane::dialogs::OpenFileFlags(GetParam().Options), GetParam().Flags | OFN_EXPLORER);
}

// One option per row, so that two swapped flags show up under their own names; the last row checks
// that options combine without losing any.
const FlagCase kFlagCases[] = {
    {"None", 0, 0},
    {"ReadOnly", ofReadOnly, OFN_READONLY},
    {"HideReadOnly", ofHideReadOnly, OFN_HIDEREADONLY},
    {"PathMustExist", ofPathMustExist, OFN_PATHMUSTEXIST},
    {"FileMustExist", ofFileMustExist, OFN_FILEMUSTEXIST},
    {"NoTestFileCreate", ofNoTestFileCreate, OFN_NOTESTFILECREATE},
    {"NoNetworkButton", ofNoNetworkButton, OFN_NONETWORKBUTTON},
    {"NoDereferenceLinks", ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
    {"EnableSizing", ofEnableSizing, OFN_ENABLESIZING},
    {"DontAddToRecent", ofDontAddToRecent, OFN_DONTADDTORECENT},
    {"TheIconDialogsOptions",
     ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofNoTestFileCreate |
         ofNoNetworkButton | ofNoDereferenceLinks | ofEnableSizing | ofDontAddToRecent,
     OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
         OFN_NOTESTFILECREATE | OFN_NONETWORKBUTTON | OFN_NODEREFERENCELINKS | OFN_ENABLESIZING |
         OFN_DONTADDTORECENT},
};

INSTANTIATE_TEST_SUITE_P(Table, OpenFileFlags, ::testing::ValuesIn(kFlagCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(OpenFileFilter, BecomesNulSeparatedWithTwoNulsAtTheEnd) {
  using quorvane::dialogs::OpenFileFilter;
  // Kept as an array, because a string built from a bare pointer would stop at the first NUL,
  // after "Icons (*.ico)". Passing std::size takes in the embedded NULs and the terminator.
  static constexpr char16_t kExpected[] = u"Icons (*.ico)\0*.ico\0Executables (*.exe)\0*.exe\0";
  // The literal's own terminator is the second NUL.
  EXPECT_EQ(OpenFileFilter(u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe"),
            WideString(kExpected, std::size(kExpected)));
  // An empty filter stays empty and gets no NULs added.
  EXPECT_EQ(OpenFileFilter(u""), u"");
}

// Gives each test a new temporary directory with a real file in it, since the dialog is asked to
// accept existing files only.
class OpenDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device Random;
    FDir = std::filesystem::temp_directory_path() / ("quorvane-od-" + std::to_string(Random()));
    std::filesystem::create_directories(FDir);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before a dialog looks for it.
    std::ofstream(FDir / "probe.ico") << "x";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal, such as of a directory still in use, from
    // throwing during teardown.
    std::error_code Ignored;
    std::filesystem::remove_all(FDir, Ignored);
  }
  // The preset as a host may write it: with forward slashes.
  [[nodiscard]] WideString Preset() const {
    WideString Name = (FDir / "probe.ico").u16string();
    for (char16_t& C : Name) {
      // Turns the native separators around, so that a path coming back with backslashes shows the
      // dialog's result and not the preset.
      if (C == u'\\') C = u'/';
    }
    return Name;
  }

  std::filesystem::path FDir;
};

TEST_F(OpenDialog, ConfirmingThePresetReturnsItsFullPathWithBackslashes) {
  struct Seen {
    std::wstring Filter;
    bool ReadOnlyShown = true;
    bool Sizable = false;
  } Seen;
  DialogDriver Driver(L"Pick an icon", [&Seen](HWND Dialog) {
    const HWND Types = GetDlgItem(Dialog, 0x470);  // cmb1 of <dlgs.h>
    const LRESULT Selected = SendMessageW(Types, CB_GETCURSEL, 0, 0);
    // One more than the reported length, because CB_GETLBTEXT also writes a terminator; the resize
    // after it cuts the text back to the count returned.
    std::wstring Item(
        static_cast<std::size_t>(SendMessageW(Types, CB_GETLBTEXTLEN, Selected, 0)) + 1, L'\0');
    Item.resize(static_cast<std::size_t>(
        SendMessageW(Types, CB_GETLBTEXT, Selected, reinterpret_cast<LPARAM>(Item.data()))));
    Seen.Filter = Item;
    const HWND ReadOnly = GetDlgItem(Dialog, 0x410);  // chx1
    // A hidden box may be absent or merely invisible; both count as not shown. The field starts as
    // true, so the check cannot pass without this line having run.
    Seen.ReadOnlyShown = ReadOnly != nullptr && IsWindowVisible(ReadOnly);
    Seen.Sizable = (GetWindowLongW(Dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    // Confirms with the command id alone and no button handle, and leaves the file name as preset.
    PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
  });
  TOpenDialog Od(nullptr);
  Od.SetTitle(u"Pick an icon");
  Od.SetFilter(u"Executables (*.exe)|*.exe|Icons (*.ico)|*.ico");
  // Filter positions count from 1, so 2 selects the second pair, the icons, as the text read from
  // the list confirms.
  Od.SetFilterIndex(2);
  Od.SetOptions(ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
  Od.SetFileName(Preset());
  const bool Chosen = Od.Execute();
  ASSERT_TRUE(Driver.Found());
  EXPECT_TRUE(Chosen);
  // Compared with the native path of the fixture, not with Preset, whose slashes point the other
  // way.
  EXPECT_EQ(Od.FileName(), (FDir / "probe.ico").u16string());
  EXPECT_EQ(Od.FileName().find(u'/'), WideString::npos);
  EXPECT_EQ(Seen.Filter, L"Icons (*.ico)");
  EXPECT_FALSE(Seen.ReadOnlyShown);
  EXPECT_TRUE(Seen.Sizable);
}

TEST_F(OpenDialog, CancelKeepsThePresetAndTheReadOnlyBoxShowsWhenNotHidden) {
  bool ReadOnlyChecked = false;
  DialogDriver Driver(L"Pick an icon", [&ReadOnlyChecked](HWND Dialog) {
    const HWND ReadOnly = GetDlgItem(Dialog, 0x410);
    // With ofReadOnly set but not ofHideReadOnly, the box must be visible and ticked; a missing
    // control ends the test of the condition before it is asked anything.
    ReadOnlyChecked = ReadOnly != nullptr && IsWindowVisible(ReadOnly) &&
                      SendMessageW(ReadOnly, BM_GETCHECK, 0, 0) == BST_CHECKED;
    PostMessageW(Dialog, WM_COMMAND, IDCANCEL, 0);
  });
  TOpenDialog Od(nullptr);
  Od.SetTitle(u"Pick an icon");
  Od.SetFilter(u"Icons (*.ico)|*.ico");
  Od.SetOptions(ofReadOnly);
  Od.SetFileName(Preset());
  EXPECT_FALSE(Od.Execute());
  ASSERT_TRUE(Driver.Found());
  // After a cancel the name keeps its forward slashes, unlike the confirmed case, where it comes
  // back with backslashes.
  EXPECT_EQ(Od.FileName(), Preset());
  EXPECT_TRUE(ReadOnlyChecked);
}

}  // namespace
