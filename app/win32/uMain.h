#pragma once
// TfmMain on the system's own controls: the example application's window in the Windows build,
// a thin view of the shared form logic over a report-style list view, buttons and a popup menu.

#include <cstdint>
#include <vector>

#include "app/FormLogic.h"
#include "platform/classes/Classes.h"

// The handle types as <windows.h> declares them, without including it here.
struct HWND__;
struct HMENU__;
struct HFONT__;

class TContextMenu;
class TOpenDialog;

class TfmMain : private TMainFormView {
 public:
  // Builds the window and its controls from the form description, then runs FormCreate.
  // The window stays hidden until Show.
  TfmMain();
  ~TfmMain() override;

  // Shows the window (an SW_ value); nothing when it is already closed.
  void Show(int ACmdShow);
  // The window's handle; nullptr once it is closed.
  [[nodiscard]] HWND__* Handle() const noexcept { return FHandle; }
  // The window as its form logic sees it: the list and the buttons (app/FormLogic.h).
  [[nodiscard]] TMainFormView& FormView() noexcept { return *this; }

  // The handlers, run by the form logic; the window calls each inside the guard that hands
  // exceptions to the application.
  void FormCreate();
  void btRefreshClick();
  void btApplyClick();
  void btCloseClick();
  void lwMenuItemsChange();
  void pmMenuItemsPopup();
  void miAddClick();
  void miDeleteClick();
  void miEditCaptionClick();
  void miEditCommandClick();
  void miEditIconClick();

  // The form's controls, as the form description names them. The menu items are commands of
  // pmMenuItems, known by their identifiers.
  HWND__* pnButtons = nullptr;
  HWND__* btClose = nullptr;
  HWND__* btApply = nullptr;
  HWND__* btRefresh = nullptr;
  HWND__* gbMenuItems = nullptr;
  HWND__* lwMenuItems = nullptr;
  TContextMenu* ContextMenu = nullptr;
  HMENU__* pmMenuItems = nullptr;
  TOpenDialog* odIcon = nullptr;

  // Child-window identifiers of the controls (GetDlgItem in their parents).
  static constexpr int idPnButtons = 100;
  static constexpr int idBtClose = 101;
  static constexpr int idBtRefresh = 102;
  static constexpr int idBtApply = 103;
  static constexpr int idGbMenuItems = 104;
  static constexpr int idLwMenuItems = 105;
  // Command identifiers of the popup menu's items.
  static constexpr unsigned miAdd = 201;
  static constexpr unsigned miDelete = 202;
  static constexpr unsigned miSeparator = 203;
  static constexpr unsigned miEditCaption = 204;
  static constexpr unsigned miEditCommand = 205;
  static constexpr unsigned miEditIcon = 206;

  // The window class's name.
  static constexpr wchar_t kClassName[] = L"TfmMain";

 private:
  friend struct TfmMainMessages;

  // TMainFormView, over the list view's and the buttons' own messages.
  [[nodiscard]] int RowCount() const override;
  [[nodiscard]] WideString RowText(int ARow, TListColumn AColumn) const override;
  void SetRowText(int ARow, TListColumn AColumn, const WideString& AText) override;
  void ClearRows() override;
  void AppendRows(const std::vector<TListRow>& ARows) override;
  void DeleteRow(int ARow) override;
  [[nodiscard]] int SelectedRow() const override;
  [[nodiscard]] int ListInnerWidth() const override;
  [[nodiscard]] int ScrollBarWidth() const override;
  void SetColumnWidth(int AColumn, int AWidth) override;
  void SetApplyEnabled(bool AEnabled) override;
  void SetRowCommandsEnabled(bool AEnabled) override;
  void ClickRefresh() override;
  void CloseForm() override;

  void CreateForm();
  // Destroys the window, the menu and the font, as far as they were made.
  void ReleaseForm() noexcept;
  // Enables or disables a control of the window; a disabled one passes the focus on.
  void EnableControl(HWND__* AControl, bool AEnabled);
  // Opens pmMenuItems at a screen point; X and Y of -1 place it at the selected row.
  void PopupMenuAt(int X, int Y);
  std::intptr_t Notify(const void* AHeader);
  std::intptr_t EndLabelEdit(const void* AInfo);
  void Command(unsigned Id, unsigned Code, HWND__* Control);

  HWND__* FHandle = nullptr;
  HWND__* FFocused = nullptr;  // the control that gets the focus back when the window is active
  HFONT__* FFont = nullptr;
  bool FEditCancelled = false;  // the in-place edit of a name was ended with Escape
  // Owns the form logic, which owns the form's non-visual components (ContextMenu, odIcon).
  TComponent FComponents{nullptr};
  TMainFormLogic* FLogic = nullptr;
};
