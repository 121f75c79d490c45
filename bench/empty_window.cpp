// The reference for the player's memory and start: an empty Qt 6 window of the player's size,
// shown until the process is ended, or, with --exit-at-first-paint, until its first paint
// (what bench/window_start_bench.sh times against the player's start).

#include <QApplication>
#include <QWidget>

#include <cstring>

#include "quit_on_paint.h"

int main(int argc, char* argv[]) {
  const bool exit_at_paint = argc == 2 && std::strcmp(argv[1], "--exit-at-first-paint") == 0;
  int toolkit_argc = 1;
  QApplication qt(toolkit_argc, argv);
  tessivo::bench::QuitOnPaint quit;
  QWidget window;
  window.resize(790, 547);
  if (exit_at_paint) window.installEventFilter(&quit);
  window.show();
  return qt.exec();
}
