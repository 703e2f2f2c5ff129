#include "app/win32/uMain.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <windowsx.h>

#include <string>
#include <vector>

#include "app/Guard.h"
#include "component/uFileCtrls.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/classes/Forms.h"

namespace {

using quorvane::app::Guard;

constexpr wchar_t kPanelClass[] = L"TPanel";

const wchar_t* Win(const WideString& Text) {
  return reinterpret_cast<const wchar_t*>(Text.c_str());
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The text of a row's column, read with the list view's own message.
WideString ItemText(HWND List, int Row, int Column) {
  std::vector<wchar_t> Buffer(256);
  for (;;) {
    LVITEMW Item{};
    Item.iSubItem = Column;
    Item.pszText = Buffer.data();
    Item.cchTextMax = static_cast<int>(Buffer.size());
    const auto Length = static_cast<std::size_t>(SendMessageW(
        List, LVM_GETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item)));
    // A text that fills the buffer may have been cut.
    if (Length + 1 < Buffer.size()) {
      return WideString(reinterpret_cast<const char16_t*>(Buffer.data()), Length);
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

void SetItemText(HWND List, int Row, int Column, const WideString& Text) {
  LVITEMW Item{};
  Item.iSubItem = Column;
  Item.pszText = const_cast<wchar_t*>(Win(Text));
  SendMessageW(List, LVM_SETITEMTEXTW, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(&Item));
}

int SelectedItem(HWND List) {
  return static_cast<int>(
      SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
}

// A container whose children's reports go to the window it sits in, as a panel's do; it keeps
// the font it is given, for the controls placed on it.
LRESULT CALLBACK PanelProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CONTEXTMENU:
      return SendMessageW(GetParent(Wnd), Msg, WParam, LParam);
    case WM_SETFONT:
      SetWindowLongPtrW(Wnd, 0, static_cast<LONG_PTR>(WParam));
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(Wnd, 0);
    default:
      return DefWindowProcW(Wnd, Msg, WParam, LParam);
  }
}

// The controls' own window procedures, taken over once for the window's controls. Not through
// SetWindowSubclass: that looks its data up in a window property on every message, a call to
// the server each under Wine, and the list's reports and messages are many (a Refresh of 1,000
// entries sends tens of thousands).
WNDPROC GroupBoxBase = nullptr;
WNDPROC ListBase = nullptr;
WNDPROC HeaderBase = nullptr;

void TakeOver(HWND Wnd, WNDPROC Proc, WNDPROC& Base) {
  const auto Previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
  if (Base == nullptr) Base = Previous;
}

// The group box holds the list: its reports go on to the window, whose answer they need.
LRESULT CALLBACK GroupBoxProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CONTEXTMENU:
      return SendMessageW(GetParent(Wnd), Msg, WParam, LParam);
    case WM_ERASEBKGND: {
      // The box draws only its frame and caption; the rest would stay unpainted.
      RECT Client{};
      GetClientRect(Wnd, &Client);
      FillRect(reinterpret_cast<HDC>(WParam), &Client, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    default:
      break;
  }
  return CallWindowProcW(GroupBoxBase, Wnd, Msg, WParam, LParam);
}

// F2 edits the selected row's name in place, as Explorer's lists do; the control itself only
// knows the click on the selected row.
LRESULT CALLBACK ListProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_KEYDOWN:
      if (WParam == VK_F2) {
        const int Row = SelectedItem(Wnd);
        if (Row >= 0) SendMessageW(Wnd, LVM_EDITLABELW, static_cast<WPARAM>(Row), 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProcW(ListBase, Wnd, Msg, WParam, LParam);
}

bool OnDivider(HWND Header, LPARAM At) {
  HDHITTESTINFO Hit{};
  Hit.pt = POINT{GET_X_LPARAM(At), GET_Y_LPARAM(At)};
  SendMessageW(Header, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&Hit));
  return (Hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) != 0;
}

// The columns keep their width: the header never starts a resize on a divider. Not every list
// view passes the header's own refusable reports on to its parent, so the header is told here.
LRESULT CALLBACK HeaderProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (OnDivider(Wnd, LParam)) return 0;
      break;
    case WM_SETCURSOR: {
      POINT At{};
      GetCursorPos(&At);
      ScreenToClient(Wnd, &At);
      if (OnDivider(Wnd, MAKELPARAM(At.x, At.y))) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  return CallWindowProcW(HeaderBase, Wnd, Msg, WParam, LParam);
}

// Notes an Escape in the editor of a name: the list then reports no text, as it does for an
// emptied one.
LRESULT CALLBACK EditProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                          DWORD_PTR Cancelled) {
  switch (Msg) {
    case WM_KEYDOWN:
      if (WParam == VK_ESCAPE) *reinterpret_cast<bool*>(Cancelled) = true;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(Wnd, EditProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(Wnd, Msg, WParam, LParam);
}

HWND NewChild(const wchar_t* Class, const wchar_t* Text, DWORD Style, DWORD ExStyle, int Left,
              int Top, int Width, int Height, HWND Parent, int Id) {
  HWND Wnd = CreateWindowExW(ExStyle, Class, Text, WS_CHILD | WS_VISIBLE | Style, Left, Top, Width,
                             Height, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                             Instance(), nullptr);
  if (Wnd == nullptr) throw Exception(u"The window's controls cannot be created");
  return Wnd;
}

void AddMenuItem(HMENU Menu, unsigned Id, const wchar_t* Caption) {
  MENUITEMINFOW Item{};
  Item.cbSize = sizeof(Item);
  Item.fMask = MIIM_ID | MIIM_FTYPE | (Caption != nullptr ? MIIM_STRING : 0u);
  Item.fType = Caption != nullptr ? MFT_STRING : MFT_SEPARATOR;
  Item.wID = Id;
  Item.dwTypeData = const_cast<wchar_t*>(Caption);
  InsertMenuItemW(Menu, static_cast<UINT>(GetMenuItemCount(Menu)), TRUE, &Item);
}

// Registers a window class of this module once; later calls find it registered.
void RegisterClassOnce(const wchar_t* Name, WNDPROC Proc, HICON Icon, int ExtraBytes) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  if (GetClassInfoExW(Instance(), Name, &Class)) return;
  Class.hInstance = Instance();
  Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  Class.hIcon = Icon;
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpfnWndProc = Proc;
  Class.lpszClassName = Name;
  Class.cbWndExtra = ExtraBytes;
  if (RegisterClassExW(&Class) == 0) throw Exception(u"The window class cannot be registered");
}

}  // namespace

// The window procedure, a friend: it reaches the handlers and the window's state.
struct TfmMainMessages {
  static LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_NCCREATE) {
      auto* Form = static_cast<TfmMain*>(reinterpret_cast<CREATESTRUCTW*>(LParam)->lpCreateParams);
      Form->FHandle = Wnd;
      SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Form));
    }
    auto* Form = reinterpret_cast<TfmMain*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (Form == nullptr) return DefWindowProcW(Wnd, Msg, WParam, LParam);
    switch (Msg) {
      case WM_COMMAND:
        Form->Command(LOWORD(WParam), HIWORD(WParam), reinterpret_cast<HWND>(LParam));
        return 0;
      case WM_NOTIFY: {
        // The handlers have their own guards; this one keeps the rest of the reading of a
        // report (the list's texts) from crossing the window procedure too.
        LRESULT Result = 0;
        Guard([&] {
          Result = static_cast<LRESULT>(Form->Notify(reinterpret_cast<const void*>(LParam)));
        });
        return Result;
      }
      case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(WParam) == Form->lwMenuItems) {
          Form->PopupMenuAt(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
          return 0;
        }
        break;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(Form->FFont);
      case WM_NEXTDLGCTL: {
        // As a dialog takes it: a control in WParam when LParam says so, else the next (WParam
        // zero) or the previous tab stop from the focus.
        HWND Next = LOWORD(LParam) != 0 ? reinterpret_cast<HWND>(WParam)
                                        : GetNextDlgTabItem(Wnd, GetFocus(), WParam != 0);
        if (Next != nullptr) SetFocus(Next);
        return 0;
      }
      case WM_ACTIVATE:
        // Back to the control that had the focus, as a dialog does.
        if (LOWORD(WParam) == WA_INACTIVE) {
          HWND Focus = GetFocus();
          if (Focus != nullptr && IsChild(Wnd, Focus)) Form->FFocused = Focus;
        } else {
          if (Form->FFocused == nullptr || !IsWindow(Form->FFocused)) {
            Form->FFocused = Form->btClose;
          }
          SetFocus(Form->FFocused);
        }
        return 0;
      case WM_DESTROY:
        // Wakes a message loop that waits for this window to go.
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        break;
      case WM_NCDESTROY:
        SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        Form->FHandle = nullptr;
        Form->pnButtons = Form->btClose = Form->btApply = Form->btRefresh = nullptr;
        Form->gbMenuItems = Form->lwMenuItems = nullptr;
        break;
      default:
        break;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
  }

  static void Register() {
    RegisterClassOnce(kPanelClass, PanelProc, nullptr, sizeof(LONG_PTR));
    RegisterClassOnce(TfmMain::kClassName, WndProc, LoadIconW(nullptr, IDI_APPLICATION), 0);
  }
};

TfmMain::TfmMain() {
  FLogic = new TMainFormLogic(&FComponents, *this);
  ContextMenu = FLogic->ContextMenu();
  odIcon = FLogic->odIcon();
  try {
    CreateForm();
  } catch (...) {
    // No destructor runs for a constructor that throws: what the form made so far goes here, the
    // window first, whose procedure would otherwise reach this object after it is gone.
    ReleaseForm();
    throw;
  }
  Guard([this] { FormCreate(); });
}

TfmMain::~TfmMain() { ReleaseForm(); }

void TfmMain::ReleaseForm() noexcept {
  // Destroying the window takes its pointer to this object (WM_NCDESTROY) and its controls.
  if (FHandle != nullptr) DestroyWindow(FHandle);
  if (pmMenuItems != nullptr) DestroyMenu(pmMenuItems);
  pmMenuItems = nullptr;
  if (FFont != nullptr) DeleteObject(FFont);
  FFont = nullptr;
}

void TfmMain::Show(int ACmdShow) {
  if (FHandle == nullptr) return;
  ShowWindow(FHandle, ACmdShow);
  UpdateWindow(FHandle);
}

// The form description: the controls in their order, with their settings. The order of
// creation is the tab order.
void TfmMain::CreateForm() {
  TfmMainMessages::Register();

  // 11 pixels: 8 point at 96 dots per inch.
  FFont =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");

  // A single fixed border, system menu and minimise only; the client area is the form's size.
  const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const DWORD ExStyle =
      WS_EX_CONTROLPARENT | (Application().MainFormOnTaskBar() ? WS_EX_APPWINDOW : 0u);
  RECT Frame{0, 0, 449, 259};
  AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
  const int Width = Frame.right - Frame.left;
  const int Height = Frame.bottom - Frame.top;
  // Centred on the screen by its frame.
  const int Left = (GetSystemMetrics(SM_CXSCREEN) - Width) / 2;
  const int Top = (GetSystemMetrics(SM_CYSCREEN) - Height) / 2;
  CreateWindowExW(ExStyle, kClassName, L"Quorvane \"TContextMenu\" Example", Style, Left, Top,
                  Width, Height, nullptr, nullptr, Instance(), this);
  if (FHandle == nullptr) throw Exception(u"The window cannot be created");

  pnButtons = NewChild(kPanelClass, L"", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 218, 449, 41,
                       FHandle, idPnButtons);
  btClose = NewChild(WC_BUTTONW, L"Close", WS_TABSTOP | BS_PUSHBUTTON, 0, 8, 8, 75, 25, pnButtons,
                     idBtClose);
  btRefresh = NewChild(WC_BUTTONW, L"Refresh", WS_TABSTOP | BS_PUSHBUTTON, 0, 283, 8, 75, 25,
                       pnButtons, idBtRefresh);
  btApply = NewChild(WC_BUTTONW, L"Apply", WS_TABSTOP | BS_PUSHBUTTON, 0, 364, 8, 75, 25, pnButtons,
                     idBtApply);

  gbMenuItems =
      NewChild(WC_BUTTONW, L"Context menu items for *.pas files", BS_GROUPBOX | WS_CLIPCHILDREN,
               WS_EX_CONTROLPARENT, 8, 8, 433, 204, FHandle, idGbMenuItems);
  TakeOver(gbMenuItems, GroupBoxProc, GroupBoxBase);

  lwMenuItems =
      NewChild(WC_LISTVIEWW, L"",
               WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_EDITLABELS,
               WS_EX_CLIENTEDGE, 16, 24, 401, 169, gbMenuItems, idLwMenuItems);
  TakeOver(lwMenuItems, ListProc, ListBase);
  SendMessageW(lwMenuItems, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
               LVS_EX_FULLROWSELECT);
  const wchar_t* Columns[ListColumnCount] = {L"Name", L"Caption", L"Command", L"Icon"};
  for (int I = 0; I < ListColumnCount; ++I) {
    LVCOLUMNW Column{};
    Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    Column.pszText = const_cast<wchar_t*>(Columns[I]);
    Column.cx = 50;
    Column.iSubItem = I;
    SendMessageW(lwMenuItems, LVM_INSERTCOLUMNW, static_cast<WPARAM>(I),
                 reinterpret_cast<LPARAM>(&Column));
  }
  HWND Header = reinterpret_cast<HWND>(SendMessageW(lwMenuItems, LVM_GETHEADER, 0, 0));
  if (Header != nullptr) TakeOver(Header, HeaderProc, HeaderBase);

  for (HWND Control : {pnButtons, btClose, btRefresh, btApply, gbMenuItems, lwMenuItems}) {
    SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
  }

  pmMenuItems = CreatePopupMenu();
  AddMenuItem(pmMenuItems, miAdd, L"Add");
  AddMenuItem(pmMenuItems, miDelete, L"Delete");
  AddMenuItem(pmMenuItems, miSeparator, nullptr);
  AddMenuItem(pmMenuItems, miEditCaption, L"Caption...");
  AddMenuItem(pmMenuItems, miEditCommand, L"Command...");
  AddMenuItem(pmMenuItems, miEditIcon, L"Icon...");
}

void TfmMain::Command(unsigned Id, unsigned Code, HWND Control) {
  if (Id == IDOK && Control == nullptr) {
    // Return, from the dialog manager: it clicks the focused button, as in a dialog.
    HWND Focus = GetFocus();
    if (Focus == btClose || Focus == btRefresh || Focus == btApply) {
      SendMessageW(Focus, BM_CLICK, 0, 0);
    }
    return;
  }
  if (Control == nullptr && Code == 0) {
    // A popup menu command.
    switch (Id) {
      case miAdd:
        Guard([this] { miAddClick(); });
        break;
      case miDelete:
        Guard([this] { miDeleteClick(); });
        break;
      case miEditCaption:
        Guard([this] { miEditCaptionClick(); });
        break;
      case miEditCommand:
        Guard([this] { miEditCommandClick(); });
        break;
      case miEditIcon:
        Guard([this] { miEditIconClick(); });
        break;
      default:
        break;
    }
    return;
  }
  if (Code != BN_CLICKED) return;
  if (Control == btRefresh) {
    Guard([this] { btRefreshClick(); });
  } else if (Control == btApply) {
    Guard([this] { btApplyClick(); });
  } else if (Control == btClose) {
    Guard([this] { btCloseClick(); });
  }
}

std::intptr_t TfmMain::Notify(const void* AHeader) {
  const auto* Header = static_cast<const NMHDR*>(AHeader);
  if (lwMenuItems == nullptr) return 0;
  if (Header->hwndFrom == lwMenuItems) {
    switch (Header->code) {
      // Every change the list reports: a row's text or state, rows coming and going.
      case LVN_ITEMCHANGED:
      case LVN_INSERTITEM:
      case LVN_DELETEITEM:
      case LVN_DELETEALLITEMS:
        Guard([this] { lwMenuItemsChange(); });
        return 0;
      case LVN_BEGINLABELEDITW: {
        FEditCancelled = false;
        HWND Editor = reinterpret_cast<HWND>(SendMessageW(lwMenuItems, LVM_GETEDITCONTROL, 0, 0));
        if (Editor != nullptr) {
          SetWindowSubclass(Editor, EditProc, 0, reinterpret_cast<DWORD_PTR>(&FEditCancelled));
        }
        return FALSE;
      }
      case LVN_ENDLABELEDITW:
        return EndLabelEdit(AHeader);
      default:
        return 0;
    }
  }
  if (Header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(lwMenuItems, LVM_GETHEADER, 0, 0))) {
    switch (Header->code) {
      // The columns keep the width FormCreate gave them.
      case HDN_BEGINTRACKW:
      case HDN_BEGINTRACKA:
      case HDN_DIVIDERDBLCLICKW:
      case HDN_DIVIDERDBLCLICKA:
        return TRUE;
      default:
        return 0;
    }
  }
  return 0;
}

// Confirming stores the name as typed, the empty text included; cancelling keeps the old one.
std::intptr_t TfmMain::EndLabelEdit(const void* AInfo) {
  const auto* Info = static_cast<const NMLVDISPINFOW*>(AInfo);
  if (Info->item.pszText != nullptr) {
    Guard([this] { lwMenuItemsChange(); });
    return TRUE;
  }
  if (FEditCancelled) return FALSE;
  // Confirmed without a text: unchanged, or emptied, which the list does not store itself.
  HWND Editor = reinterpret_cast<HWND>(SendMessageW(lwMenuItems, LVM_GETEDITCONTROL, 0, 0));
  const int Row = Info->item.iItem;
  if (Editor != nullptr && GetWindowTextLengthW(Editor) == 0 &&
      !ItemText(lwMenuItems, Row, lcName).empty()) {
    SetItemText(lwMenuItems, Row, lcName, WideString());
    Guard([this] { lwMenuItemsChange(); });
  }
  return FALSE;
}

void TfmMain::PopupMenuAt(int X, int Y) {
  POINT At{X, Y};
  if (X == -1 && Y == -1) {
    // From the keyboard: below the selected row, else at the list's top left corner.
    At = POINT{0, 0};
    const int Row = SelectedItem(lwMenuItems);
    RECT Bounds{};
    Bounds.left = LVIR_LABEL;
    if (Row >= 0 && SendMessageW(lwMenuItems, LVM_GETITEMRECT, static_cast<WPARAM>(Row),
                                 reinterpret_cast<LPARAM>(&Bounds))) {
      At = POINT{Bounds.left, Bounds.bottom};
    }
    ClientToScreen(lwMenuItems, &At);
  }
  Guard([this] { pmMenuItemsPopup(); });
  TrackPopupMenu(pmMenuItems, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, At.x, At.y, 0,
                 FHandle, nullptr);
}

// The handlers: the form logic's steps.
void TfmMain::FormCreate() { FLogic->FormCreate(); }
void TfmMain::btRefreshClick() { FLogic->btRefreshClick(); }
void TfmMain::btApplyClick() { FLogic->btApplyClick(); }
void TfmMain::btCloseClick() { FLogic->btCloseClick(); }
void TfmMain::lwMenuItemsChange() { FLogic->lwMenuItemsChange(); }
void TfmMain::pmMenuItemsPopup() { FLogic->pmMenuItemsPopup(); }
void TfmMain::miAddClick() { FLogic->miAddClick(); }
void TfmMain::miDeleteClick() { FLogic->miDeleteClick(); }
void TfmMain::miEditCaptionClick() { FLogic->miEditCaptionClick(); }
void TfmMain::miEditCommandClick() { FLogic->miEditCommandClick(); }
void TfmMain::miEditIconClick() { FLogic->miEditIconClick(); }

// The view: the list view's, the buttons' and the menu's own messages.
int TfmMain::RowCount() const {
  return static_cast<int>(SendMessageW(lwMenuItems, LVM_GETITEMCOUNT, 0, 0));
}

WideString TfmMain::RowText(int ARow, TListColumn AColumn) const {
  return ItemText(lwMenuItems, ARow, AColumn);
}

void TfmMain::SetRowText(int ARow, TListColumn AColumn, const WideString& AText) {
  SetItemText(lwMenuItems, ARow, AColumn, AText);
}

void TfmMain::ClearRows() { SendMessageW(lwMenuItems, LVM_DELETEALLITEMS, 0, 0); }

void TfmMain::AppendRows(const std::vector<TListRow>& ARows) {
  // One repaint for all of them.
  SendMessageW(lwMenuItems, WM_SETREDRAW, FALSE, 0);
  for (const TListRow& Row : ARows) {
    LVITEMW Item{};
    Item.mask = LVIF_TEXT;
    Item.iItem = RowCount();
    Item.pszText = const_cast<wchar_t*>(Win(Row.Name));
    const auto At = static_cast<int>(
        SendMessageW(lwMenuItems, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item)));
    if (At < 0) {
      SendMessageW(lwMenuItems, WM_SETREDRAW, TRUE, 0);
      throw Exception(u"The list cannot take another row");
    }
    SetItemText(lwMenuItems, At, lcCaption, Row.Caption);
    SetItemText(lwMenuItems, At, lcCommand, Row.Command);
    SetItemText(lwMenuItems, At, lcIcon, Row.Icon);
  }
  SendMessageW(lwMenuItems, WM_SETREDRAW, TRUE, 0);
}

void TfmMain::DeleteRow(int ARow) {
  SendMessageW(lwMenuItems, LVM_DELETEITEM, static_cast<WPARAM>(ARow), 0);
  LVITEMW None{};
  None.stateMask = LVIS_SELECTED;
  SendMessageW(lwMenuItems, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
               reinterpret_cast<LPARAM>(&None));
}

int TfmMain::SelectedRow() const { return SelectedItem(lwMenuItems); }

int TfmMain::ListInnerWidth() const {
  // The client area, and the scroll bar's place when one is shown.
  RECT Client{};
  GetClientRect(lwMenuItems, &Client);
  int Inner = Client.right - Client.left;
  if ((GetWindowLongW(lwMenuItems, GWL_STYLE) & WS_VSCROLL) != 0) {
    Inner += GetSystemMetrics(SM_CXVSCROLL);
  }
  return Inner;
}

int TfmMain::ScrollBarWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }

void TfmMain::SetColumnWidth(int AColumn, int AWidth) {
  // The header refuses every resize by the user (HeaderProc), which keeps the width fixed.
  SendMessageW(lwMenuItems, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(AColumn),
               MAKELPARAM(AWidth, 0));
}

void TfmMain::SetApplyEnabled(bool AEnabled) { EnableControl(btApply, AEnabled); }

void TfmMain::EnableControl(HWND AControl, bool AEnabled) {
  // A disabled control loses the focus to no one, and the keyboard would reach nothing until
  // the mouse is used: the focus moves on first, as in a dialog.
  if (!AEnabled && GetFocus() == AControl) SendMessageW(FHandle, WM_NEXTDLGCTL, 0, FALSE);
  EnableWindow(AControl, AEnabled ? TRUE : FALSE);
}

void TfmMain::SetRowCommandsEnabled(bool AEnabled) {
  const UINT State = MF_BYCOMMAND | (AEnabled ? MF_ENABLED : MF_GRAYED);
  for (unsigned Id : {miDelete, miEditCaption, miEditCommand, miEditIcon}) {
    EnableMenuItem(pmMenuItems, Id, State);
  }
}

void TfmMain::ClickRefresh() {
  Guard([this] { btRefreshClick(); });
}

void TfmMain::CloseForm() { SendMessageW(FHandle, WM_CLOSE, 0, 0); }
