// Lists the actions KIO's KFileItemActions (what Dolphin calls) offers for one file, and triggers
// those named on the command line, each of which must make its marker file.
//
//   kio_menu_client FILE [CAPTION MARKER]...
//
// Prints every action's text, one a line, submenus as "Submenu/Text". Exit codes: 0 done, 1 an
// action is not offered, 2 its marker did not appear, 3 a usage error.
#include <KFileItem>
#include <KFileItemActions>
#include <KFileItemListProperties>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTextStream>
#include <QThread>
#include <QUrl>

namespace {

void Collect(QMenu* Menu, const QString& Prefix, QList<QPair<QString, QAction*>>& Out) {
  for (QAction* Action : Menu->actions()) {
    if (Action->isSeparator()) continue;
    const QString Text = Prefix + Action->text();
    if (Action->menu()) {
      Collect(Action->menu(), Text + "/", Out);
    } else {
      Out.append({Text, Action});
    }
  }
}

}  // namespace

int main(int Argc, char** Argv) {
  QApplication App(Argc, Argv);
  const QStringList Args = App.arguments();
  if (Args.size() < 2 || Args.size() % 2 != 0) return 3;
  const KFileItem Item(QUrl::fromLocalFile(QFileInfo(Args[1]).absoluteFilePath()));
  KFileItemActions Actions;
  Actions.setItemListProperties(KFileItemListProperties(KFileItemList{Item}));
  QWidget Parent;
  Actions.setParentWidget(&Parent);
  QMenu Menu;
  Actions.addActionsTo(&Menu);
  QList<QPair<QString, QAction*>> Found;
  Collect(&Menu, QString(), Found);
  QTextStream Out(stdout);
  Out << "mime " << Item.mimetype() << "\n";
  for (const auto& Entry : Found) Out << Entry.first << "\n";
  Out.flush();
  for (int I = 2; I < Args.size(); I += 2) {
    QAction* Action = nullptr;
    for (const auto& Entry : Found) {
      if (Entry.first == Args[I]) Action = Entry.second;
    }
    if (!Action) return 1;
    Action->trigger();
    QElapsedTimer Clock;
    Clock.start();
    while (!QFileInfo::exists(Args[I + 1])) {
      if (Clock.elapsed() > 15000) return 2;
      App.processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(20);
    }
  }
  return 0;
}
