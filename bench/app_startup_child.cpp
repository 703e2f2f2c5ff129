// Started by app_startup_bench: shows the example application's window (Refresh done on the
// store QUORVANE_REGISTRY names) as its main block does; writes "shown <peak KiB>" once the
// window has been painted, and ends. The yardsticks it is measured against are in
// list_window.cpp.

#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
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
  QApplication Toolkit(argc, argv);
  FirstPaint Probe;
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
