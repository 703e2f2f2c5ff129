// The program's main block.

#include <QApplication>

#include "app/qt/QtDialogs.h"
#include "app/qt/uMain.h"
#include "platform/Forms.h"

int main(int argc, char** argv) {
  QApplication Toolkit(argc, argv);
  TQtDialogService Dialogs;
  SetDialogService(&Dialogs);

  Application().Initialize();
  Application().SetMainFormOnTaskBar(true);
  // The first window created is the main window: closing it ends the loop.
  TfmMain fmMain;
  fmMain.show();
  const int Result = QApplication::exec();
  SetDialogService(nullptr);
  return Result;
}
