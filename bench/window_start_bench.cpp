// Start to window shown, as a whole process: `window_start_bench player` starts the way the
// player does (the application, the main window from its description, the settings file, the
// lists) and exits at the window's first paint. Its reference is `empty_window
// --exit-at-first-paint`, a program of its own that links Qt Widgets alone, so that each side
// pays for the libraries it loads. Run both side by side, offscreen or on a display, in a
// folder of the benchmark's own (the player lists it and writes kelv.cfg there).

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "application.h"
#include "form1.h"
#include "quit_on_paint.h"

int main(int argc, char* argv[]) {
  if (argc != 2 || std::strcmp(argv[1], "player") != 0) {
    std::fprintf(stderr, "usage: window_start_bench player\n");
    return 2;
  }
  int toolkit_argc = 1;
  QApplication qt(toolkit_argc, argv);
  tessivo::bench::QuitOnPaint quit;
  tessivo::TApplication application;
  application.Initialize();
  tessivo::TForm1* form = nullptr;
  application.CreateForm(form);
  form->installEventFilter(&quit);
  return qt.exec();
}
