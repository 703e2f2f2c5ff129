// The floor of the Windows start-up benchmark: a Win32 program of the example application's kind
// (GUI subsystem, the same manifest, one fixed 449 x 259 client window, centred) that does
// nothing else. It shows its window and runs until the window is closed; the benchmark's
// driver takes the window being mapped as the program being ready.
#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"QuorvaneEmptyWindow";
constexpr wchar_t kCaption[] = L"Quorvane empty window";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show) {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = WindowProc;
  Class.hInstance = Instance;
  Class.hCursor = LoadCursorA(nullptr, IDC_ARROW);  // an ordinal, no text
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpszClassName = kClassName;
  if (RegisterClassExW(&Class) == 0) return 1;

  RECT Frame{0, 0, 449, 259};
  AdjustWindowRectEx(&Frame, kStyle, FALSE, 0);
  const int Width = Frame.right - Frame.left;
  const int Height = Frame.bottom - Frame.top;
  const HWND Window =
      CreateWindowExW(0, kClassName, kCaption, kStyle, (GetSystemMetrics(SM_CXSCREEN) - Width) / 2,
                      (GetSystemMetrics(SM_CYSCREEN) - Height) / 2, Width, Height, nullptr, nullptr,
                      Instance, nullptr);
  if (Window == nullptr) return 1;
  ShowWindow(Window, Show);
  UpdateWindow(Window);

  MSG Message;
  while (GetMessageW(&Message, nullptr, 0, 0) > 0) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
  return static_cast<int>(Message.wParam);
}
