#pragma once
// The start-up benchmark's children report the same moment the same way: once the watched
// window's first paint has finished, "shown <peak KiB>" on standard output, then the program
// ends.

#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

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

