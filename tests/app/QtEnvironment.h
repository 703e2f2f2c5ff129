#pragma once
// One QApplication for a test program, on the offscreen platform, with the toolkit's settings
// and caches in a directory of the program's own; and a wait on the event loop.

#include <QApplication>
#include <QDeadlineTimer>

namespace quorvane::test {

// Runs the event loop until Done() holds or the timeout passes; true when Done() held.
template <class F>
bool WaitFor(F&& Done, int TimeoutMs = 5000) {
  QDeadlineTimer Deadline(TimeoutMs);
  while (!Done()) {
    if (Deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace quorvane::test
