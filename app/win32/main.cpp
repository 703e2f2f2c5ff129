// The program's main block on Windows.

#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include "app/win32/uMain.h"
#include "platform/classes/Forms.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ACmdShow) {
  // The list view and the task-style dialog are common controls.
  INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);

  Application().Initialize();
  Application().SetMainFormOnTaskBar(true);
  // The first window created is the main window: the loop runs until it is gone.
  TfmMain fmMain;
  fmMain.Show(ACmdShow);
  MSG Msg;
  while (fmMain.Handle() != nullptr && GetMessageW(&Msg, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the controls, as in a dialog.
    if (fmMain.Handle() != nullptr && IsDialogMessageW(fmMain.Handle(), &Msg)) continue;
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
  return 0;
}
