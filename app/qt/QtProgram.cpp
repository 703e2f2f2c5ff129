#include "app/qt/QtProgram.h"

#include <QApplication>

#include "app/qt/QtDialogs.h"
#include "app/qt/uMain.h"
#include "platform/classes/Forms.h"

namespace quorvane::app {

int RunProgram(int argc, char** argv) {
  // Qt keeps the count and the array for the application's life.
  int ToolkitArgc = argc > 0 ? 1 : 0;
  char* ToolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication Toolkit(ToolkitArgc, ToolkitArgv);
  TQtDialogService Dialogs;
  TDialogService* const Previous = SetDialogService(&Dialogs);

  Application().Initialize();
  Application().SetMainFormOnTaskBar(true);
  int Result = 0;
  {
    // The first window created is the main window: closing it ends the loop.
    TfmMain fmMain;
    fmMain.show();
    Result = QApplication::exec();
  }
  SetDialogService(Previous);
  return Result;
}

}  // namespace quorvane::app
