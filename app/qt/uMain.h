#pragma once
// TfmMain: the example application's window on Qt Widgets, a working copy of the .pas entries
// in a list that Refresh fills from the registry and Apply writes back. A thin view: the
// handlers' steps are the form logic's (app/FormLogic.h).

#include <QWidget>
#include <vector>

#include "app/FormLogic.h"
#include "platform/classes/Classes.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;

class TfmMain : public QWidget, private TMainFormView {
 public:
  // Builds the controls from the form description, then runs FormCreate.
  explicit TfmMain(QWidget* AParent = nullptr);
  ~TfmMain() override;

  // The window as its form logic sees it: the list and the buttons (app/FormLogic.h).
  [[nodiscard]] TMainFormView& FormView() noexcept { return *this; }

  // The handlers, as the form logic runs them; connected to the controls each inside the guard
  // that hands exceptions to the application.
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

  // The form's controls, as the form description names them.
  QWidget* pnButtons = nullptr;
  QPushButton* btClose = nullptr;
  QPushButton* btApply = nullptr;
  QPushButton* btRefresh = nullptr;
  QGroupBox* gbMenuItems = nullptr;
  QTreeWidget* lwMenuItems = nullptr;
  TContextMenu* ContextMenu = nullptr;  // owned by the form logic
  QMenu* pmMenuItems = nullptr;
  QAction* miAdd = nullptr;
  QAction* miDelete = nullptr;
  QAction* miSeparator = nullptr;
  QAction* miEditCaption = nullptr;
  QAction* miEditCommand = nullptr;
  QAction* miEditIcon = nullptr;
  TOpenDialog* odIcon = nullptr;  // owned by the form logic

 protected:
  void showEvent(QShowEvent* AEvent) override;

 private:
  void CreateForm();
  void ConnectHandlers();

  // TMainFormView.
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

  // Owns the form's non-visual part: the form logic and, through it, ContextMenu and odIcon.
  TComponent FComponents{nullptr};
  TMainFormLogic* FLogic = nullptr;
  bool FPlaced = false;  // centred on the screen, once, when first shown
  std::vector<QMetaObject::Connection> FListReports;
};
