// Started by app_startup_bench: the yardsticks of the example application's start-up, plain Qt
// Widgets programs that link nothing but Qt. "floor": one empty window of the window's size.
// "text": that window with one button (what drawing any text adds). "list COUNT ICON": a window
// drawing the same list as the example application over a store of COUNT entries: the same
// controls at the same places in the same font, and a list with the same four columns and the
// same COUNT rows of text, made in memory rather than read from a registry. Each writes "shown
// <peak KiB>" once its window has been painted, and ends.

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FirstPaint.h"

namespace {

// The rows the benchmark's store holds, in the order the registry lists their keys.
QList<QTreeWidgetItem*> Rows(int Count, const QString& Icon) {
  QStringList Names;
  Names.reserve(Count);
  for (int I = 0; I < Count; ++I) Names.append(QStringLiteral("Verb") + QString::number(I));
  std::sort(Names.begin(), Names.end());
  QList<QTreeWidgetItem*> Items;
  Items.reserve(Count);
  for (const QString& Name : Names) {
    const QString Number = Name.mid(4);
    Items.append(new QTreeWidgetItem(
        QStringList{Name, QStringLiteral("Open with the IDE ") + Number,
                    QStringLiteral("\"C:\\Tools\\ide.exe\" \"%1\""), Icon}));
  }
  return Items;
}

void AddButton(const QString& Caption, QWidget* Parent, int Left) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setGeometry(Left, 8, 75, 25);
}

// The example application's controls, with the list filled.
void BuildList(QWidget& Window, int Count, const QString& Icon) {
  Window.setBackgroundRole(QPalette::Button);
  Window.setAutoFillBackground(true);
  QFont Font(QStringLiteral("Tahoma"));
  Font.setPixelSize(11);
  Window.setFont(Font);
  auto* Panel = new QWidget(&Window);
  Panel->setGeometry(0, 218, 449, 41);
  AddButton(QStringLiteral("Close"), Panel, 8);
  AddButton(QStringLiteral("Apply"), Panel, 364);
  AddButton(QStringLiteral("Refresh"), Panel, 283);
  auto* Group = new QGroupBox(QStringLiteral("Context menu items for *.pas files"), &Window);
  Group->setGeometry(8, 8, 433, 204);
  auto* List = new QTreeWidget(Group);
  List->setGeometry(16, 24, 401, 169);
  List->setColumnCount(4);
  List->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Caption"),
                         QStringLiteral("Command"), QStringLiteral("Icon")});
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->header()->setStretchLastSection(false);
  const int Width = (List->contentsRect().width() -
                     List->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List)) /
                    4;
  for (int I = 0; I < 4; ++I) List->header()->resizeSection(I, Width);
  List->addTopLevelItems(Rows(Count, Icon));
}

}  // namespace

int main(int argc, char** argv) {
  const char* Mode = argc > 1 ? argv[1] : "floor";
  QApplication Toolkit(argc, argv);
  FirstPaint Probe;
  QWidget Window;
  Window.setFixedSize(449, 259);
  if (std::strcmp(Mode, "text") == 0) {
    auto* Button = new QPushButton(QStringLiteral("Close"), &Window);
    Button->setGeometry(8, 226, 75, 25);
  } else if (std::strcmp(Mode, "list") == 0 && argc > 3) {
    BuildList(Window, std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]));
  } else if (std::strcmp(Mode, "floor") != 0) {
    std::fprintf(stderr, "usage: %s floor | text | list COUNT ICON\n", argv[0]);
    return 2;
  }
  Window.installEventFilter(&Probe);
  Window.show();
  return QApplication::exec();
}
