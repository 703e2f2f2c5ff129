#pragma once
// Finishes the system's dialogs in tests: a second thread finds the dialog that the test's thread
// shows next, reads it back and presses its buttons. For the dialog tests and the window tests.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace quorvane::test {

inline std::wstring TextOf(HWND Window) {
  std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  Text.resize(
      static_cast<std::size_t>(GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()))));
  return Text;
}

inline std::wstring ClassOf(HWND Window) {
  wchar_t Name[64] = {};
  GetClassNameW(Window, Name, 64);
  return Name;
}

// Acts on the dialog that the test's thread shows next: a second thread waits until a visible
// dialog window of the test's thread has the caption (any caption when it is empty), then runs
// Act on it. If the dialog is still open after Act, it is cancelled, so that a failing test ends
// instead of hanging.
class DialogDriver {
 public:
  DialogDriver(std::wstring Caption, std::function<void(HWND)> Act)
      : FOwner(GetCurrentThreadId()),
        FCaption(std::move(Caption)),
        FAct(std::move(Act)),
        FWorker([this] { Run(); }) {}
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  ~DialogDriver() { FWorker.join(); }

  // Whether the dialog was found, as a check of the test thread (after the dialog returned).
  [[nodiscard]] bool Found() const noexcept { return FFound; }

 private:
  struct Search {
    const std::wstring* Caption;
    HWND Found;
  };

  static BOOL CALLBACK Match(HWND Window, LPARAM Param) {
    auto& Wanted = *reinterpret_cast<Search*>(Param);
    if (!IsWindowVisible(Window) || ClassOf(Window) != L"#32770") return TRUE;
    if (!Wanted.Caption->empty() && TextOf(Window) != *Wanted.Caption) return TRUE;
    Wanted.Found = Window;
    return FALSE;
  }

  [[nodiscard]] HWND Find() const {
    Search S{&FCaption, nullptr};
    EnumThreadWindows(FOwner, Match, reinterpret_cast<LPARAM>(&S));
    return S.Found;
  }

  void Run() {
    using namespace std::chrono_literals;
    HWND Dialog = nullptr;
    for (auto Deadline = std::chrono::steady_clock::now() + 30s;
         Dialog == nullptr && std::chrono::steady_clock::now() < Deadline;
         std::this_thread::sleep_for(20ms)) {
      Dialog = Find();
    }
    if (Dialog == nullptr) return;
    FFound = true;
    FAct(Dialog);
    for (auto Deadline = std::chrono::steady_clock::now() + 10s;
         IsWindow(Dialog) && std::chrono::steady_clock::now() < Deadline;
         std::this_thread::sleep_for(20ms)) {
    }
    // Still open: cancel it, and any box it opened over itself, until it has gone.
    for (auto Deadline = std::chrono::steady_clock::now() + 20s;
         IsWindow(Dialog) && std::chrono::steady_clock::now() < Deadline;
         std::this_thread::sleep_for(200ms)) {
      EnumThreadWindows(FOwner, CancelDialog, 0);
    }
  }

  static BOOL CALLBACK CancelDialog(HWND Window, LPARAM) {
    if (ClassOf(Window) == L"#32770") PostMessageW(Window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
  }

  DWORD FOwner;
  std::wstring FCaption;
  std::function<void(HWND)> FAct;
  std::atomic<bool> FFound{false};
  std::thread FWorker;
};

}  // namespace quorvane::test
