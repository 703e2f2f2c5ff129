/*
 * Keeps a working copy of the registry's entries in the window's rows. Refresh loads FContextMenu
 * and copies its entries to the view, the row commands then change the view's rows alone, and
 * Apply rebuilds FContextMenu's entries from those rows before saving. The window reports list
 * changes back to lwMenuItemsChange, which enables Apply, so a handler that wants it disabled must
 * say so after its last change to the list.
 */
#include "app/FormLogic.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "component/uFileCtrls.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/classes/SysUtils.h"

TMainFormLogic::TMainFormLogic(TComponent* AOwner, TMainFormView& AView)
    : TComponent(AOwner), FView(AView) {
  FContextMenu = new TContextMenu(this);
  FContextMenu->SetName(u"ContextMenu");
  FContextMenu->SetExt(ShortString(u"pas"));

  FodIcon = new TOpenDialog(this);
  FodIcon->SetName(u"odIcon");
  FodIcon->SetFilter(u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe");
  FodIcon->SetOptions(ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist |
                      ofNoTestFileCreate | ofNoNetworkButton | ofNoDereferenceLinks |
                      ofEnableSizing | ofDontAddToRecent);
}

void TMainFormLogic::FormCreate() {
  // The scroll bar's width comes off even when none is shown.
  const int Width = (FView.ListInnerWidth() - FView.ScrollBarWidth()) / ListColumnCount;
  // Integer division drops the remainder: 398 inside and a 17 pixel bar give 381 / 4 = 95 for a
  // column, with one pixel left over.
  for (int I = 0; I < ListColumnCount; ++I) FView.SetColumnWidth(I, Width);
  FView.ClickRefresh();
}

void TMainFormLogic::btRefreshClick() {
  // A failed load leaves the list and the Apply button as they were.
  FContextMenu->LoadFromRegistry();
  const TContextMenuItems& Items = FContextMenu->Items();
  std::vector<TListRow> Rows;
  Rows.reserve(static_cast<std::size_t>(Items.Count()));
  for (int I = 0; I < Items.Count(); ++I) {
    const TContextMenuItem& Item = *Items[I];
    Rows.push_back({Item.Name(), Item.Caption().ToWide(), Item.Command().ToWide(), Item.Icon()});
  }
  FView.ClearRows();
  FView.AppendRows(Rows);
  // Has to come last: clearing and appending are reported as changes, and those reports have just
  // enabled Apply.
  FView.SetApplyEnabled(false);
}

void TMainFormLogic::btApplyClick() {
  TContextMenuItems& Items = FContextMenu->Items();
  // From here on an exception skips the disabling below, while the rows, which this handler only
  // reads, still hold the user's edits.
  Items.Clear();
  const int Rows = FView.RowCount();
  for (int I = 0; I < Rows; ++I) {
    // Added directly, not through CreateMenuItem: no OnCreateItem.
    TContextMenuItem* Item = Items.Add();
    const int Row = Item->Index();
    Item->SetName(FView.RowText(Row, lcName));
    Item->SetCaption(ShortString(FView.RowText(Row, lcCaption)));
    Item->SetCommand(AnsiString(FView.RowText(Row, lcCommand)));
    Item->SetIcon(FView.RowText(Row, lcIcon));
  }
  FContextMenu->SaveToRegistry();
  FView.SetApplyEnabled(false);
}

void TMainFormLogic::btCloseClick() { FView.CloseForm(); }

void TMainFormLogic::lwMenuItemsChange() { FView.SetApplyEnabled(true); }

void TMainFormLogic::pmMenuItemsPopup() { FView.SetRowCommandsEnabled(FView.SelectedRow() >= 0); }

void TMainFormLogic::miAddClick() {
  const int Number = FView.RowCount() + 1;
  FView.AppendRows({TListRow(u"Item" + Utf8ToWide(std::to_string(Number)))});
}

void TMainFormLogic::miDeleteClick() {
  const int Row = FView.SelectedRow();
  if (Row >= 0) FView.DeleteRow(Row);
}

void TMainFormLogic::miEditCaptionClick() {
  EditSubItem(lcCaption, u"Edit item caption", u"Caption:");
}

void TMainFormLogic::miEditCommandClick() {
  EditSubItem(lcCommand, u"Edit item command", u"Command:");
}

void TMainFormLogic::EditSubItem(TListColumn AColumn, const WideString& ACaption,
                                 const WideString& APrompt) {
  const int Row = FView.SelectedRow();
  if (Row < 0) return;
  WideString Value = FView.RowText(Row, AColumn);
  // Value goes in as the preset text and comes back as the answer. Cancelling or confirming an
  // empty text leaves the cell as it was.
  if (InputQuery(ACaption, APrompt, Value) && !Value.empty()) FView.SetRowText(Row, AColumn, Value);
}

void TMainFormLogic::miEditIconClick() {
  const int Row = FView.SelectedRow();
  if (Row < 0) return;
  // The dialog takes a file name: a quoted location with an index would be shown as a name no
  // file has, and could not be confirmed.
  FodIcon->SetFileName(IconLocationFile(FView.RowText(Row, lcIcon)));
  // The chosen name replaces the whole cell, including an icon index that stood there.
  if (FodIcon->Execute()) FView.SetRowText(Row, lcIcon, FodIcon->FileName());
}
