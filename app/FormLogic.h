#pragma once
// The main window's handlers, written once for every toolkit: TMainFormLogic runs their steps
// over TMainFormView, the few things a window's list and buttons must do. A window (Qt, Win32)
// implements the view and forwards each of its events to the handler of the same name, inside
// quorvane::app::Guard (app/Guard.h), so that nothing a handler raises reaches the event loop.
// No toolkit header here or in FormLogic.cpp.

#include <utility>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/text/Text.h"

class TContextMenu;
class TOpenDialog;

// A row's columns: the row's caption (the entry name), then its three sub-items.
enum TListColumn : int { lcName = 0, lcCaption = 1, lcCommand = 2, lcIcon = 3 };
inline constexpr int ListColumnCount = 4;

// The four texts of one row, as the list shows them.
struct TListRow {
  // Missing texts are empty: {u"Item1"} is a new row.
  TListRow(WideString AName = {}, WideString ACaption = {}, WideString ACommand = {},
           WideString AIcon = {})
      : Name(std::move(AName)),
        Caption(std::move(ACaption)),
        Command(std::move(ACommand)),
        Icon(std::move(AIcon)) {}

  WideString Name;
  WideString Caption;
  WideString Command;
  WideString Icon;
  friend bool operator==(const TListRow&, const TListRow&) = default;
};

// What the form logic asks of a window. Rows are counted from 0 in the list's order. The other
// way round, the window calls the logic's handlers on its events, and lwMenuItemsChange on
// every change its list reports (a row's text or state, the selection, rows added or removed),
// also on the changes the logic itself makes through this interface.
class TMainFormView {
 public:
  TMainFormView() = default;
  TMainFormView(const TMainFormView&) = delete;
  TMainFormView& operator=(const TMainFormView&) = delete;
  virtual ~TMainFormView() = default;

  // lwMenuItems: its rows.
  [[nodiscard]] virtual int RowCount() const = 0;
  [[nodiscard]] virtual WideString RowText(int ARow, TListColumn AColumn) const = 0;
  virtual void SetRowText(int ARow, TListColumn AColumn, const WideString& AText) = 0;
  // Removes every row.
  virtual void ClearRows() = 0;
  // Appends the rows at the end, in order, none of them selected, each with its three
  // sub-items; at once where the list can (one change report rather than one per row).
  virtual void AppendRows(const std::vector<TListRow>& ARows) = 0;
  // Deletes the row; afterwards no row is selected.
  virtual void DeleteRow(int ARow) = 0;
  // The selected row, or -1 when none is.
  [[nodiscard]] virtual int SelectedRow() const = 0;

  // lwMenuItems: its columns. The inside width of the list, without its border, in pixels.
  [[nodiscard]] virtual int ListInnerWidth() const = 0;
  // The width of a vertical scroll bar (SM_CXVSCROLL or the toolkit's equivalent), shown or not.
  [[nodiscard]] virtual int ScrollBarWidth() const = 0;
  // Sets the column's width, and its minimum and maximum width to the same value, so that the
  // user cannot resize it.
  virtual void SetColumnWidth(int AColumn, int AWidth) = 0;

  // btApply.
  virtual void SetApplyEnabled(bool AEnabled) = 0;
  // pmMenuItems: miDelete, miEditCaption, miEditCommand and miEditIcon together (miAdd is
  // always enabled).
  virtual void SetRowCommandsEnabled(bool AEnabled) = 0;
  // btRefresh: clicks it in code, so that btRefreshClick runs as on a user's click, inside the
  // view's guard.
  virtual void ClickRefresh() = 0;
  // Closes the window; closing the main window ends the program.
  virtual void CloseForm() = 0;
};

// The form's non-visual part and its handlers' steps. It owns the form's components, ContextMenu
// (Ext "pas", no entries, AutoLoad off, Alias empty) and odIcon, created in the order of the form
// description. Every handler may raise; the view's guard shows the message. The dialogs go
// through the platform's dialog service (platform/dialogs/Dialogs.h).
class TMainFormLogic : public TComponent {
 public:
  // AView must outlive the logic; it is not called before FormCreate.
  TMainFormLogic(TComponent* AOwner, TMainFormView& AView);

  [[nodiscard]] WideString ClassName() const override { return u"TMainFormLogic"; }

  [[nodiscard]] TContextMenu* ContextMenu() const noexcept { return FContextMenu; }
  [[nodiscard]] TOpenDialog* odIcon() const noexcept { return FodIcon; }

  // Sizes the four columns to (inner width - scroll bar) / 4 and clicks Refresh.
  void FormCreate();
  // Loads the entries and puts them into the list in place of its rows; disables Apply.
  void btRefreshClick();
  // Builds the entries from the rows, checked, saves them; disables Apply.
  void btApplyClick();
  void btCloseClick();
  // Enables Apply, whatever the change.
  void lwMenuItemsChange();
  // Enables the row commands when a row is selected.
  void pmMenuItemsPopup();
  // Appends "Item<rows after appending>" with empty sub-items.
  void miAddClick();
  // The row commands do nothing without a selected row.
  void miDeleteClick();
  void miEditCaptionClick();
  void miEditCommandClick();
  void miEditIconClick();

 private:
  void EditSubItem(TListColumn AColumn, const WideString& ACaption, const WideString& APrompt);

  TMainFormView& FView;
  TContextMenu* FContextMenu = nullptr;
  TOpenDialog* FodIcon = nullptr;
};
