#include "app/uMain.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>

#include "app/Guard.h"
#include "component/uFileCtrls.h"
#include "platform/Dialogs.h"

namespace {

constexpr int kColumnCount = 4;
constexpr int kNameColumn = 0;
constexpr int kCaptionColumn = 1;
constexpr int kCommandColumn = 2;
constexpr int kIconColumn = 3;

QString Q(const WideString& Text) { return QString::fromStdU16String(Text); }
WideString W(const QString& Text) { return Text.toStdU16String(); }

// A report-style list whose in-place editing always edits a row's name, wherever on the row
// the gesture lands, as a list view edits its item labels.
class ReportList final : public QTreeWidget {
 public:
  explicit ReportList(QWidget* Parent) : QTreeWidget(Parent) {}

 protected:
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override {
    if (!Index.isValid() || Index.column() == kNameColumn) {
      return QTreeWidget::edit(Index, Trigger, Event);
    }
    return QTreeWidget::edit(Index.siblingAtColumn(kNameColumn), Trigger, Event);
  }
};

QTreeWidgetItem* NewRow(const QString& Name, const QString& Caption, const QString& Command,
                        const QString& Icon) {
  auto* Row = new QTreeWidgetItem(QStringList{Name, Caption, Command, Icon});
  Row->setFlags(Row->flags() | Qt::ItemIsEditable);
  return Row;
}

QTreeWidgetItem* SelectedRow(const QTreeWidget& List) {
  const QList<QTreeWidgetItem*> Selected = List.selectedItems();
  return Selected.isEmpty() ? nullptr : Selected.front();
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
  if (QScreen* Screen = screen()) move(Screen->geometry().center() - rect().center());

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
  lwMenuItems->setColumnCount(kColumnCount);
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

  ContextMenu = new TContextMenu(&FComponents);
  ContextMenu->SetName(u"ContextMenu");
  ContextMenu->SetExt(ShortString(u"pas"));

  pmMenuItems = new QMenu(this);
  pmMenuItems->setObjectName(QStringLiteral("pmMenuItems"));
  miAdd = NewItem(pmMenuItems, "miAdd", QStringLiteral("Add"));
  miDelete = NewItem(pmMenuItems, "miDelete", QStringLiteral("Delete"));
  miSeparator = pmMenuItems->addSeparator();
  miSeparator->setObjectName(QStringLiteral("miSeparator"));
  miEditCaption = NewItem(pmMenuItems, "miEditCaption", QStringLiteral("Caption..."));
  miEditCommand = NewItem(pmMenuItems, "miEditCommand", QStringLiteral("Command..."));
  miEditIcon = NewItem(pmMenuItems, "miEditIcon", QStringLiteral("Icon..."));

  odIcon = new TOpenDialog(&FComponents);
  odIcon->SetName(u"odIcon");
  odIcon->SetFilter(u"Icons (*.ico)|*.ico|Executables (*.exe)|*.exe");
  odIcon->SetOptions(ofReadOnly | ofHideReadOnly | ofPathMustExist | ofFileMustExist |
                     ofNoTestFileCreate | ofNoNetworkButton | ofNoDereferenceLinks |
                     ofEnableSizing | ofDontAddToRecent);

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

void TfmMain::FormCreate() {
  // The scroll bar's width comes off even when none is shown.
  const int Inner = lwMenuItems->contentsRect().width();
  const int ScrollBar =
      lwMenuItems->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lwMenuItems);
  const int Width = (Inner - ScrollBar) / kColumnCount;
  QHeaderView* Header = lwMenuItems->header();
  for (int I = 0; I < kColumnCount; ++I) {
    Header->setSectionResizeMode(I, QHeaderView::Fixed);
    Header->resizeSection(I, Width);
  }
  Header->setMinimumSectionSize(Width);
  Header->setMaximumSectionSize(Width);
  btRefresh->click();
}

void TfmMain::btRefreshClick() {
  ContextMenu->LoadFromRegistry();
  lwMenuItems->clear();
  const TContextMenuItems& Items = ContextMenu->Items();
  // Added at once: the list then reports one insertion, not one per row.
  QList<QTreeWidgetItem*> Rows;
  Rows.reserve(Items.Count());
  for (int I = 0; I < Items.Count(); ++I) {
    const TContextMenuItem& Item = *Items[I];
    Rows.append(NewRow(Q(Item.Name()), Q(Item.Caption().ToWide()), Q(Item.Command().ToWide()),
                       Q(Item.Icon())));
  }
  lwMenuItems->addTopLevelItems(Rows);
  btApply->setEnabled(false);
}

void TfmMain::btApplyClick() {
  TContextMenuItems& Items = ContextMenu->Items();
  Items.Clear();
  const int Rows = lwMenuItems->topLevelItemCount();
  for (int I = 0; I < Rows; ++I) {
    TContextMenuItem* Item = Items.Add();
    const QTreeWidgetItem* Row = lwMenuItems->topLevelItem(Item->Index());
    Item->SetName(W(Row->text(kNameColumn)));
    Item->SetCaption(ShortString(W(Row->text(kCaptionColumn))));
    Item->SetCommand(AnsiString(W(Row->text(kCommandColumn))));
    Item->SetIcon(W(Row->text(kIconColumn)));
  }
  ContextMenu->SaveToRegistry();
  btApply->setEnabled(false);
}

void TfmMain::btCloseClick() { close(); }

void TfmMain::lwMenuItemsChange() { btApply->setEnabled(true); }

void TfmMain::pmMenuItemsPopup() {
  const bool HasRow = SelectedRow(*lwMenuItems) != nullptr;
  miDelete->setEnabled(HasRow);
  miEditCaption->setEnabled(HasRow);
  miEditCommand->setEnabled(HasRow);
  miEditIcon->setEnabled(HasRow);
}

void TfmMain::miAddClick() {
  const int Number = lwMenuItems->topLevelItemCount() + 1;
  lwMenuItems->addTopLevelItem(NewRow(QStringLiteral("Item%1").arg(Number), {}, {}, {}));
}

void TfmMain::miDeleteClick() {
  // The command is disabled without a selected row; called anyway, it does nothing.
  delete SelectedRow(*lwMenuItems);
}

void TfmMain::miEditCaptionClick() {
  EditSubItem(kCaptionColumn, u"Edit item caption", u"Caption:");
}

void TfmMain::miEditCommandClick() {
  EditSubItem(kCommandColumn, u"Edit item command", u"Command:");
}

void TfmMain::EditSubItem(int Column, const char16_t* ACaption, const char16_t* APrompt) {
  QTreeWidgetItem* Row = SelectedRow(*lwMenuItems);
  if (Row == nullptr) return;
  WideString Value = W(Row->text(Column));
  if (InputQuery(ACaption, APrompt, Value) && !Value.empty()) Row->setText(Column, Q(Value));
}

void TfmMain::miEditIconClick() {
  QTreeWidgetItem* Row = SelectedRow(*lwMenuItems);
  if (Row == nullptr) return;
  odIcon->SetFileName(W(Row->text(kIconColumn)));
  if (odIcon->Execute()) Row->setText(kIconColumn, Q(odIcon->FileName()));
}
