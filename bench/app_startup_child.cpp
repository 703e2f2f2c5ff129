// Started by app_startup_bench: shows the example application's window (Refresh done on the
// store QUORVANE_REGISTRY names), or as the floor one empty window of the same size, or that
// window with one button (what drawing any text adds); writes "shown <peak KiB>" once the
// window has been painted, and ends.

#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/qt/QtDialogs.h"
#include "app/qt/uMain.h"
#include "platform/classes/Forms.h"

namespace {

// Reports after the first paint of the watched window has finished.
class FirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !FSeen) {
      FSeen = true;
      QTimer::singleShot(0, [] {
        rusage Usage{};
        getrusage(RUSAGE_SELF, &Usage);
        std::printf("shown %ld\n", Usage.ru_maxrss);
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  bool FSeen = false;
};

}  // namespace

int main(int argc, char** argv) {
  const char* Mode = argc > 1 ? argv[1] : "app";
  QApplication Toolkit(argc, argv);
  FirstPaint Probe;
  if (std::strcmp(Mode, "app") != 0) {
    QWidget Window;
    Window.setFixedSize(449, 259);
    if (std::strcmp(Mode, "text") == 0) {
      auto* Button = new QPushButton(QStringLiteral("Close"), &Window);
      Button->setGeometry(8, 226, 75, 25);
    }
    Window.installEventFilter(&Probe);
    Window.show();
    return QApplication::exec();
  }
  TQtDialogService Dialogs;
  SetDialogService(&Dialogs);
  Application().Initialize();
  Application().SetMainFormOnTaskBar(true);
  TfmMain fmMain;
  fmMain.installEventFilter(&Probe);
  fmMain.show();
  const int Result = QApplication::exec();
  SetDialogService(nullptr);
  return Result;
}
