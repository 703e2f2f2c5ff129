// Started by app_startup_bench: shows the example application's window (Refresh done on the
// store QUORVANE_REGISTRY names) as its main block does; writes "shown <peak KiB>" once the
// window has been painted, and ends. The yardsticks it is measured against are in
// list_window.cpp.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "FirstPaint.h"
#include "app/qt/QtDialogs.h"
#include "app/qt/uMain.h"
#include "platform/classes/Forms.h"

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
