#pragma once
// TfmMain on the system's own controls: the example application's window in the Windows build,
// a working copy of the .pas entries in a report-style list view that Refresh fills from the
// registry and Apply writes back.

#include <cstdint>

#include "platform/Classes.h"

// The handle types as <windows.h> declares them, without including it here.
struct HWND__;
struct HMENU__;
struct HFONT__;

class TContextMenu;
class TOpenDialog;

class TfmMain {
 public:
  // Builds the window and its controls from the form description, then runs FormCreate.
  // The window stays hidden until Show.
  TfmMain();
  TfmMain(const TfmMain&) = delete;
  TfmMain& operator=(const TfmMain&) = delete;
  ~TfmMain();

  // Shows the window (an SW_ value); nothing when it is already closed.
  void Show(int ACmdShow);
  // The window's handle; nullptr once it is closed.
  [[nodiscard]] HWND__* Handle() const noexcept { return FHandle; }

  // The handlers; each runs inside the guard that hands exceptions to the application.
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

  void CreateForm();
  void EditSubItem(int Column, const char16_t* ACaption, const char16_t* APrompt);
  // Opens pmMenuItems at a screen point; X and Y of -1 place it at the selected row.
  void PopupMenuAt(int X, int Y);
  std::intptr_t Notify(const void* Header);
  void Command(unsigned Id, unsigned Code, HWND__* Control);

  HWND__* FHandle = nullptr;
  HWND__* FFocused = nullptr;  // the control that has the focus back when the window is active
  HFONT__* FFont = nullptr;
  // Owns the form's non-visual components (ContextMenu, odIcon), as the form does.
  TComponent FComponents{nullptr};
};
