#pragma once
// TfmMain: the example application's window, a working copy of the .pas entries in a list that
// Refresh fills from the registry and Apply writes back.

#include <QWidget>
#include <vector>

#include "platform/Classes.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class TContextMenu;
class TOpenDialog;

class TfmMain : public QWidget {
 public:
  // Builds the controls from the form description, then runs FormCreate.
  explicit TfmMain(QWidget* AParent = nullptr);
  ~TfmMain() override;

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

  // The form's controls, as the form description names them.
  QWidget* pnButtons = nullptr;
  QPushButton* btClose = nullptr;
  QPushButton* btApply = nullptr;
  QPushButton* btRefresh = nullptr;
  QGroupBox* gbMenuItems = nullptr;
  QTreeWidget* lwMenuItems = nullptr;
  TContextMenu* ContextMenu = nullptr;
  QMenu* pmMenuItems = nullptr;
  QAction* miAdd = nullptr;
  QAction* miDelete = nullptr;
  QAction* miSeparator = nullptr;
  QAction* miEditCaption = nullptr;
  QAction* miEditCommand = nullptr;
  QAction* miEditIcon = nullptr;
  TOpenDialog* odIcon = nullptr;

 private:
  void CreateForm();
  void ConnectHandlers();
  void EditSubItem(int Column, const char16_t* ACaption, const char16_t* APrompt);

  // Owns the form's non-visual components (ContextMenu, odIcon), as the form does.
  TComponent FComponents{nullptr};
  std::vector<QMetaObject::Connection> FListReports;
};
