// The platform's own dialogs on Windows: the task dialog of the common controls 6, the message
// box, a text-input dialog built in memory and the common open-file dialog.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/dialogs/DialogsWin32.h"
#include "platform/classes/SysUtils.h"

namespace quorvane::dialogs {

std::uint32_t OpenFileFlags(TOpenOptions Options) {
  struct Pair {
    TOpenOption Option;
    DWORD Flag;
  };
  static constexpr Pair kPairs[] = {
      {ofReadOnly, OFN_READONLY},
      {ofHideReadOnly, OFN_HIDEREADONLY},
      {ofPathMustExist, OFN_PATHMUSTEXIST},
      {ofFileMustExist, OFN_FILEMUSTEXIST},
      {ofNoTestFileCreate, OFN_NOTESTFILECREATE},
      {ofNoNetworkButton, OFN_NONETWORKBUTTON},
      {ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
      {ofEnableSizing, OFN_ENABLESIZING},
      {ofDontAddToRecent, OFN_DONTADDTORECENT},
  };
  // Sizing and the other options apply to the Explorer-style dialog only.
  DWORD Flags = OFN_EXPLORER;
  for (const Pair& P : kPairs) {
    if ((Options & P.Option) != 0) Flags |= P.Flag;
  }
  return Flags;
}

WideString OpenFileFilter(const WideString& Filter) {
  if (Filter.empty()) return {};
  WideString Result = Filter;
  for (char16_t& C : Result) {
    if (C == u'|') C = u'\0';
  }
  Result.append(2, u'\0');
  return Result;
}

}  // namespace quorvane::dialogs

namespace {

std::wstring ToWin(const WideString& Text) { return std::wstring(Text.begin(), Text.end()); }

WideString FromWin(const std::wstring& Text) { return WideString(Text.begin(), Text.end()); }

WideString WindowText(HWND Window) {
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  Text.resize(
      static_cast<std::size_t>(GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()))));
  return FromWin(Text);
}

[[noreturn]] void RaiseDialogError(const char16_t* Dialog, unsigned long Code) {
  const std::string Number = std::to_string(Code);
  throw Exception(WideString(u"Der Dialog \u201E") + Dialog +
                  u"\u201C konnte nicht angezeigt werden (Code " +
                  WideString(Number.begin(), Number.end()) + u")");
}

// The owner of a dialog: the window the user works in, so that the dialog is modal to it.
HWND DialogOwner() { return GetActiveWindow(); }

// The platform writes LF CR between lines; the system's controls break lines at CR LF, and would
// read LF CR as two breaks.
std::wstring DisplayText(const WideString& Text) {
  std::wstring Result;
  Result.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (C != u'\r' && C != u'\n') {
      Result += static_cast<wchar_t>(C);
      continue;
    }
    const bool Pair =
        I + 1 < Text.size() && (Text[I + 1] == u'\r' || Text[I + 1] == u'\n') && Text[I + 1] != C;
    if (Pair) ++I;
    Result += L"\r\n";
  }
  return Result;
}

UINT MessageBoxIcon(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning:
      return MB_ICONWARNING;
    case TMsgDlgType::mtError:
      return MB_ICONERROR;
    case TMsgDlgType::mtInformation:
      return MB_ICONINFORMATION;
    case TMsgDlgType::mtConfirmation:
      return MB_ICONQUESTION;
    case TMsgDlgType::mtCustom:
      break;
  }
  return 0;
}

using TTaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Only the common controls 6 have the task dialog; a host whose manifest does not ask for them
// gets version 5, and would not even start if the function were imported. comctl32 itself is
// imported (InitCommonControlsEx), so it is loaded, in the version the process's manifest chose,
// and found there: never loaded by a bare name through the search path.
TTaskDialogIndirectFunction TaskDialogFunction() {
  static const TTaskDialogIndirectFunction Function = []() -> TTaskDialogIndirectFunction {
    // The standard controls, which the dialogs are made of.
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&Controls);
    const HMODULE Module = GetModuleHandleW(L"comctl32.dll");
    if (Module == nullptr) return nullptr;
    const FARPROC Address = GetProcAddress(Module, "TaskDialogIndirect");
    return reinterpret_cast<TTaskDialogIndirectFunction>(reinterpret_cast<void (*)()>(Address));
  }();
  return Function;
}

// Custom buttons get ids above the system's own (IDOK .. IDCONTINUE).
constexpr int kFirstButtonId = 100;

// Where there is no task dialog: a message box, its one button standing for the first.
int TaskDialogAsMessageBox(const TTaskDialogRequest& Request) {
  const std::wstring Text = DisplayText(Request.Title + u"\r\n\r\n" + Request.Text);
  const std::wstring Caption = ToWin(Request.Caption);
  const int Result = MessageBoxW(DialogOwner(), Text.c_str(), Caption.c_str(),
                                 MB_OK | MessageBoxIcon(Request.Icon));
  if (Result == 0) RaiseDialogError(u"TaskDialog", GetLastError());
  return Request.Buttons.empty() ? -1 : 0;
}

// The text-input dialog, as a template in memory: caption, prompt, edit, OK and Cancel.
class TDialogTemplate {
 public:
  TDialogTemplate(DWORD Style, short Width, short Height, const WideString& Caption) {
    PutDword(Style | DS_SETFONT);
    PutDword(0);
    FCountAt = FWords.size();
    Put(0);
    Put(0);
    Put(0);
    Put(static_cast<WORD>(Width));
    Put(static_cast<WORD>(Height));
    Put(0);  // no menu
    Put(0);  // the dialog's own class
    PutText(Caption);
    Put(8);  // points
    PutText(u"MS Shell Dlg");
  }

  void AddItem(WORD ClassAtom, DWORD Style, short X, short Y, short Width, short Height, WORD Id,
               const WideString& Text) {
    if (FWords.size() % 2 != 0) Put(0);  // items start on a DWORD boundary
    PutDword(Style | WS_CHILD | WS_VISIBLE);
    PutDword(0);
    Put(static_cast<WORD>(X));
    Put(static_cast<WORD>(Y));
    Put(static_cast<WORD>(Width));
    Put(static_cast<WORD>(Height));
    Put(Id);
    Put(0xFFFF);
    Put(ClassAtom);
    PutText(Text);
    Put(0);  // no creation data
    ++FWords[FCountAt];
  }

  [[nodiscard]] const DLGTEMPLATE* Get() const noexcept {
    return reinterpret_cast<const DLGTEMPLATE*>(FWords.data());
  }

 private:
  void Put(WORD Word) { FWords.push_back(Word); }
  void PutDword(DWORD Value) {
    Put(LOWORD(Value));
    Put(HIWORD(Value));
  }
  void PutText(const WideString& Text) {
    for (const char16_t C : Text) Put(C);
    Put(0);
  }

  std::vector<WORD> FWords;  // new[] aligns it for the DWORDs of the template
  std::size_t FCountAt = 0;
};

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kPromptId = 100;
constexpr WORD kEditId = 101;

struct TInputState {
  const TInputQueryRequest& Request;
  WideString Value;
  std::exception_ptr Failure;
};

void CentreOnScreen(HWND Window) {
  RECT Frame{};
  GetWindowRect(Window, &Frame);
  const int Width = Frame.right - Frame.left;
  const int Height = Frame.bottom - Frame.top;
  SetWindowPos(Window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitInputDialog(HWND Dialog, TInputState& State) {
  const HWND Edit = GetDlgItem(Dialog, kEditId);
  // A limit on typing only: a longer preset is kept whole, and can be shortened.
  if (State.Request.MaxLength > 0) {
    SendMessageW(Edit, EM_SETLIMITTEXT, static_cast<WPARAM>(State.Request.MaxLength), 0);
  }
  const std::wstring Preset = ToWin(State.Value);
  SetWindowTextW(Edit, Preset.c_str());
  CentreOnScreen(Dialog);
  SetFocus(Edit);
  SendMessageW(Edit, EM_SETSEL, 0, -1);
}

// No exception may leave a dialog procedure: one is kept for the caller and ends the dialog.
INT_PTR CALLBACK InputDialogProc(HWND Dialog, UINT Message, WPARAM WParam, LPARAM LParam) {
  auto* State = reinterpret_cast<TInputState*>(GetWindowLongPtrW(Dialog, DWLP_USER));
  try {
    switch (Message) {
      case WM_INITDIALOG:
        SetWindowLongPtrW(Dialog, DWLP_USER, LParam);
        State = reinterpret_cast<TInputState*>(LParam);
        InitInputDialog(Dialog, *State);
        return FALSE;  // the focus is set
      case WM_COMMAND:
        if (State == nullptr) return FALSE;
        if (LOWORD(WParam) == IDOK) {
          State->Value = WindowText(GetDlgItem(Dialog, kEditId));
          EndDialog(Dialog, IDOK);
          return TRUE;
        }
        if (LOWORD(WParam) == IDCANCEL) {
          EndDialog(Dialog, IDCANCEL);
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    if (State != nullptr) State->Failure = std::current_exception();
    EndDialog(Dialog, IDABORT);
    return TRUE;
  }
}

class TWin32DialogService final : public TDialogService {
 public:
  void ShowError(const WideString& Caption, const WideString& Text) override;
  int TaskDialog(const TTaskDialogRequest& Request) override;
  bool InputQuery(const TInputQueryRequest& Request, WideString& Value) override;
  bool OpenFile(const TOpenDialogRequest& Request, WideString& FileName) override;
};

// The error box is what shows failures: it fails silently itself.
void TWin32DialogService::ShowError(const WideString& Caption, const WideString& Text) {
  try {
    const std::wstring WinText = ToWin(Text);
    const std::wstring WinCaption = ToWin(Caption);
    MessageBoxW(DialogOwner(), WinText.c_str(), WinCaption.c_str(), MB_OK | MB_ICONERROR);
  } catch (const std::exception&) {
    // Out of memory for the texts: nothing left that could show it.
  }
}

int TWin32DialogService::TaskDialog(const TTaskDialogRequest& Request) {
  const TTaskDialogIndirectFunction Show = TaskDialogFunction();
  if (Show == nullptr) return TaskDialogAsMessageBox(Request);

  const std::wstring Caption = ToWin(Request.Caption);
  const std::wstring Title = ToWin(Request.Title);
  const std::wstring Text = DisplayText(Request.Text);
  std::vector<std::wstring> Labels;
  Labels.reserve(Request.Buttons.size());
  for (const WideString& Label : Request.Buttons) Labels.push_back(ToWin(Label));
  std::vector<TASKDIALOG_BUTTON> Buttons;
  for (std::size_t I = 0; I < Labels.size(); ++I) {
    Buttons.push_back({kFirstButtonId + static_cast<int>(I), Labels[I].c_str()});
  }

  TASKDIALOGCONFIG Config{};
  Config.cbSize = sizeof(Config);
  Config.hwndParent = DialogOwner();
  // The close box and Escape end it too, as no button.
  Config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  Config.pszWindowTitle = Caption.c_str();
  Config.pszMainInstruction = Title.c_str();
  Config.pszContent = Text.c_str();
  switch (Request.Icon) {
    case TMsgDlgType::mtWarning:
      Config.pszMainIcon = TD_WARNING_ICON;
      break;
    case TMsgDlgType::mtError:
      Config.pszMainIcon = TD_ERROR_ICON;
      break;
    case TMsgDlgType::mtInformation:
      Config.pszMainIcon = TD_INFORMATION_ICON;
      break;
    case TMsgDlgType::mtConfirmation:
      // The task dialog has no question icon of its own.
      Config.dwFlags |= TDF_USE_HICON_MAIN;
      Config.hMainIcon = LoadIconA(nullptr, IDI_QUESTION);  // an ordinal, no text
      break;
    case TMsgDlgType::mtCustom:
      break;
  }
  if (!Buttons.empty()) {
    Config.cButtons = static_cast<UINT>(Buttons.size());
    Config.pButtons = Buttons.data();
    Config.nDefaultButton = kFirstButtonId;
  }

  int Pressed = 0;
  const HRESULT Result = Show(&Config, &Pressed, nullptr, nullptr);
  if (FAILED(Result)) RaiseDialogError(u"TaskDialog", static_cast<unsigned long>(Result));
  const int Index = Pressed - kFirstButtonId;
  return Index >= 0 && Index < static_cast<int>(Buttons.size()) ? Index : -1;
}

bool TWin32DialogService::InputQuery(const TInputQueryRequest& Request, WideString& Value) {
  TDialogTemplate Template(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_FIXEDSYS, 186,
                           61, Request.Caption);
  Template.AddItem(kStaticClass, SS_LEFT, 7, 7, 172, 9, kPromptId, Request.Prompt);
  Template.AddItem(kEditClass, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 172, 13,
                   kEditId, u"");
  Template.AddItem(kButtonClass, BS_DEFPUSHBUTTON | WS_TABSTOP, 75, 40, 50, 14, IDOK,
                   Request.OkButton);
  Template.AddItem(kButtonClass, BS_PUSHBUTTON | WS_TABSTOP, 129, 40, 50, 14, IDCANCEL,
                   Request.CancelButton);

  TInputState State{Request, Value, nullptr};
  const INT_PTR Result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), Template.Get(), DialogOwner(),
                              InputDialogProc, reinterpret_cast<LPARAM>(&State));
  if (State.Failure) std::rethrow_exception(State.Failure);
  if (Result == -1) RaiseDialogError(u"InputQuery", GetLastError());
  if (Result != IDOK) return false;
  Value = State.Value;
  return true;
}

bool TWin32DialogService::OpenFile(const TOpenDialogRequest& Request, WideString& FileName) {
  const std::wstring Filter = ToWin(quorvane::dialogs::OpenFileFilter(Request.Filter));
  const std::wstring Title = ToWin(Request.Title);
  // Room for the longest path the system knows, and always for the preset. A forward slash
  // can only be a separator on Windows, but the dialog would refuse it as a character.
  std::wstring File = ToWin(Request.FileName);
  std::replace(File.begin(), File.end(), L'/', L'\\');
  File.resize(std::max<std::size_t>(File.size() + 1, 32768), L'\0');

  OPENFILENAMEW Dialog{};
  Dialog.lStructSize = sizeof(Dialog);
  Dialog.hwndOwner = DialogOwner();
  Dialog.lpstrFilter = Filter.empty() ? nullptr : Filter.c_str();
  Dialog.nFilterIndex = static_cast<DWORD>(Request.FilterIndex > 0 ? Request.FilterIndex : 1);
  Dialog.lpstrFile = File.data();
  Dialog.nMaxFile = static_cast<DWORD>(File.size());
  Dialog.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  Dialog.Flags = quorvane::dialogs::OpenFileFlags(Request.Options);
  if (GetOpenFileNameW(&Dialog) == 0) {
    const DWORD Error = CommDlgExtendedError();
    if (Error != 0) RaiseDialogError(u"OpenFile", Error);
    return false;
  }
  File.resize(File.find(L'\0'));
  // The full path in the system's own spelling, whatever the preset looked like.
  std::wstring Full(32768, L'\0');
  const DWORD Length =
      GetFullPathNameW(File.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
  if (Length > 0 && Length < Full.size()) {
    Full.resize(Length);
    File = Full;
  }
  FileName = FromWin(File);
  return true;
}

}  // namespace

TDialogService& PlatformDialogService() {
  static TWin32DialogService Service;
  return Service;
}
