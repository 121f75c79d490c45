#pragma once
// Ends the process at the first paint of the window it watches, for the start benchmarks: what
// is timed is the start, not the closing.

#include <QEvent>
#include <QObject>

#include <cstdlib>

namespace tessivo::bench {

class QuitOnPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) std::_Exit(0);
    return false;
  }
};

}  // namespace tessivo::bench
