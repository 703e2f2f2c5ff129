#include "app/qt/uMain.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>

#include "app/Guard.h"

namespace {

QString Q(const WideString& Text) { return QString::fromStdU16String(Text); }
WideString W(const QString& Text) { return Text.toStdU16String(); }

// A report-style list whose in-place editing always edits a row's name, wherever on the row
// the gesture lands, as a list view edits its item labels.
class ReportList final : public QTreeWidget {
 public:
  explicit ReportList(QWidget* Parent) : QTreeWidget(Parent) {}

 protected:
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override {
    if (!Index.isValid() || Index.column() == lcName) {
      return QTreeWidget::edit(Index, Trigger, Event);
    }
    return QTreeWidget::edit(Index.siblingAtColumn(lcName), Trigger, Event);
  }

  // Shift+F10 asks for the context menu as the Menu key does: Qt turns only the Menu key into a
  // keyboard context-menu request, at the focus widget's cursor (here the current row).
  void keyPressEvent(QKeyEvent* Event) override {
    if (Event->key() == Qt::Key_F10 && Event->modifiers() == Qt::ShiftModifier) {
      const QPoint At = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
      QContextMenuEvent Request(QContextMenuEvent::Keyboard, At, mapToGlobal(At),
                                Event->modifiers());
      QCoreApplication::sendEvent(this, &Request);
      Event->accept();
      return;
    }
    QTreeWidget::keyPressEvent(Event);
  }
};

QTreeWidgetItem* NewRow(const TListRow& Row) {
  auto* Item =
      new QTreeWidgetItem(QStringList{Q(Row.Name), Q(Row.Caption), Q(Row.Command), Q(Row.Icon)});
  Item->setFlags(Item->flags() | Qt::ItemIsEditable);
  return Item;
}

QPushButton* NewButton(const char* Name, const QString& Caption, QWidget* Parent, int Left) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setObjectName(QLatin1String(Name));
  Button->setGeometry(Left, 8, 75, 25);
  return Button;
}

QAction* NewItem(QMenu* Menu, const char* Name, const QString& Caption) {
  QAction* Item = Menu->addAction(Caption);
  Item->setObjectName(QLatin1String(Name));
  return Item;
}

}  // namespace

using quorvane::app::Guard;

TfmMain::TfmMain(QWidget* AParent) : QWidget(AParent) {
  CreateForm();
  ConnectHandlers();
  Guard([this] { FormCreate(); });
}

TfmMain::~TfmMain() {
  // The list still reports changes while the base class destroys the children, when this
  // object is no longer a TfmMain.
  for (const QMetaObject::Connection& Report : FListReports) QObject::disconnect(Report);
}

// The form description: the controls in their order, with their settings.
void TfmMain::CreateForm() {
  setObjectName(QStringLiteral("fmMain"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(449, 259);
  setWindowTitle(QStringLiteral("Quorvane \"TContextMenu\" Example"));
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  // 11 pixels at 96 dots per inch: 8 point.
  QFont Font = QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QFont(QStringLiteral("Tahoma"))
                                                                  : QApplication::font();
  Font.setPixelSize(11);
  setFont(Font);

  pnButtons = new QWidget(this);
  pnButtons->setObjectName(QStringLiteral("pnButtons"));
  pnButtons->setGeometry(0, 218, 449, 41);
  btClose = NewButton("btClose", QStringLiteral("Close"), pnButtons, 8);
  btApply = NewButton("btApply", QStringLiteral("Apply"), pnButtons, 364);
  btRefresh = NewButton("btRefresh", QStringLiteral("Refresh"), pnButtons, 283);

  gbMenuItems = new QGroupBox(QStringLiteral("Context menu items for *.pas files"), this);
  gbMenuItems->setObjectName(QStringLiteral("gbMenuItems"));
  gbMenuItems->setGeometry(8, 8, 433, 204);

  lwMenuItems = new ReportList(gbMenuItems);
  lwMenuItems->setObjectName(QStringLiteral("lwMenuItems"));
  lwMenuItems->setGeometry(16, 24, 401, 169);
  lwMenuItems->setColumnCount(ListColumnCount);
  lwMenuItems->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Caption"),
                                QStringLiteral("Command"), QStringLiteral("Icon")});
  lwMenuItems->setRootIsDecorated(false);
  lwMenuItems->setItemsExpandable(false);
  lwMenuItems->setUniformRowHeights(true);
  lwMenuItems->setSelectionBehavior(QAbstractItemView::SelectRows);
  lwMenuItems->setSelectionMode(QAbstractItemView::SingleSelection);
  lwMenuItems->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
  lwMenuItems->setSortingEnabled(false);
  lwMenuItems->header()->setSectionsMovable(false);
  lwMenuItems->header()->setStretchLastSection(false);
  lwMenuItems->setContextMenuPolicy(Qt::CustomContextMenu);

  // The form's components, ContextMenu and odIcon, belong to its logic.
  FLogic = new TMainFormLogic(&FComponents, *this);
  ContextMenu = FLogic->ContextMenu();
  odIcon = FLogic->odIcon();

  pmMenuItems = new QMenu(this);
  pmMenuItems->setObjectName(QStringLiteral("pmMenuItems"));
  miAdd = NewItem(pmMenuItems, "miAdd", QStringLiteral("Add"));
  miDelete = NewItem(pmMenuItems, "miDelete", QStringLiteral("Delete"));
  miSeparator = pmMenuItems->addSeparator();
  miSeparator->setObjectName(QStringLiteral("miSeparator"));
  miEditCaption = NewItem(pmMenuItems, "miEditCaption", QStringLiteral("Caption..."));
  miEditCommand = NewItem(pmMenuItems, "miEditCommand", QStringLiteral("Command..."));
  miEditIcon = NewItem(pmMenuItems, "miEditIcon", QStringLiteral("Icon..."));

  // Tab order: the panel (Close, Refresh, Apply), then the group box.
  setTabOrder(btClose, btRefresh);
  setTabOrder(btRefresh, btApply);
  setTabOrder(btApply, lwMenuItems);
}

void TfmMain::ConnectHandlers() {
  connect(btRefresh, &QPushButton::clicked, this, [this] { Guard([this] { btRefreshClick(); }); });
  connect(btApply, &QPushButton::clicked, this, [this] { Guard([this] { btApplyClick(); }); });
  connect(btClose, &QPushButton::clicked, this, [this] { Guard([this] { btCloseClick(); }); });

  // Every change the list reports: a row's text, its selection or focus, rows coming and going.
  const auto Change = [this] { Guard([this] { lwMenuItemsChange(); }); };
  QAbstractItemModel* Model = lwMenuItems->model();
  QItemSelectionModel* Selection = lwMenuItems->selectionModel();
  FListReports = {
      connect(Model, &QAbstractItemModel::dataChanged, this, Change),
      connect(Model, &QAbstractItemModel::rowsInserted, this, Change),
      connect(Model, &QAbstractItemModel::rowsRemoved, this, Change),
      connect(Model, &QAbstractItemModel::modelReset, this, Change),
      connect(Selection, &QItemSelectionModel::selectionChanged, this, Change),
      connect(Selection, &QItemSelectionModel::currentChanged, this, Change),
  };

  connect(lwMenuItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    pmMenuItems->popup(lwMenuItems->viewport()->mapToGlobal(Pos));
  });
  connect(pmMenuItems, &QMenu::aboutToShow, this,
          [this] { Guard([this] { pmMenuItemsPopup(); }); });
  connect(miAdd, &QAction::triggered, this, [this] { Guard([this] { miAddClick(); }); });
  connect(miDelete, &QAction::triggered, this, [this] { Guard([this] { miDeleteClick(); }); });
  connect(miEditCaption, &QAction::triggered, this,
          [this] { Guard([this] { miEditCaptionClick(); }); });
  connect(miEditCommand, &QAction::triggered, this,
          [this] { Guard([this] { miEditCommandClick(); }); });
  connect(miEditIcon, &QAction::triggered, this, [this] { Guard([this] { miEditIconClick(); }); });
}

void TfmMain::showEvent(QShowEvent* AEvent) {
  // At the centre of the screen as a whole window: the frame is known once the platform's
  // window exists, which it does by now, before it is first mapped.
  if (!FPlaced && !AEvent->spontaneous()) {
    FPlaced = true;
    if (QScreen* Screen = screen()) {
      QRect Frame = frameGeometry();
      Frame.moveCenter(Screen->geometry().center());
      move(Frame.topLeft());
    }
  }
  QWidget::showEvent(AEvent);
}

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

int TfmMain::RowCount() const { return lwMenuItems->topLevelItemCount(); }

WideString TfmMain::RowText(int ARow, TListColumn AColumn) const {
  return W(lwMenuItems->topLevelItem(ARow)->text(AColumn));
}

void TfmMain::SetRowText(int ARow, TListColumn AColumn, const WideString& AText) {
  lwMenuItems->topLevelItem(ARow)->setText(AColumn, Q(AText));
}

void TfmMain::ClearRows() { lwMenuItems->clear(); }

void TfmMain::AppendRows(const std::vector<TListRow>& ARows) {
  QList<QTreeWidgetItem*> Items;
  Items.reserve(static_cast<qsizetype>(ARows.size()));
  for (const TListRow& Row : ARows) Items.append(NewRow(Row));
  // Added at once: the list then reports one insertion, not one per row.
  lwMenuItems->addTopLevelItems(Items);
}

void TfmMain::DeleteRow(int ARow) {
  delete lwMenuItems->topLevelItem(ARow);
  // Qt's single selection moves on to the next row; the user chose none.
  lwMenuItems->clearSelection();
}

int TfmMain::SelectedRow() const {
  const QList<QTreeWidgetItem*> Selected = lwMenuItems->selectedItems();
  return Selected.isEmpty() ? -1 : lwMenuItems->indexOfTopLevelItem(Selected.front());
}

int TfmMain::ListInnerWidth() const { return lwMenuItems->contentsRect().width(); }

int TfmMain::ScrollBarWidth() const {
  return lwMenuItems->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lwMenuItems);
}

void TfmMain::SetColumnWidth(int AColumn, int AWidth) {
  QHeaderView* Header = lwMenuItems->header();
  Header->setSectionResizeMode(AColumn, QHeaderView::Fixed);
  Header->resizeSection(AColumn, AWidth);
  // The header keeps one minimum and one maximum for all its sections.
  Header->setMinimumSectionSize(AWidth);
  Header->setMaximumSectionSize(AWidth);
}

void TfmMain::SetApplyEnabled(bool AEnabled) { btApply->setEnabled(AEnabled); }

void TfmMain::SetRowCommandsEnabled(bool AEnabled) {
  for (QAction* Item : {miDelete, miEditCaption, miEditCommand, miEditIcon}) {
    Item->setEnabled(AEnabled);
  }
}

void TfmMain::ClickRefresh() { btRefresh->click(); }

void TfmMain::CloseForm() { close(); }
