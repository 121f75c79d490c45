// The reference for the player's memory: an empty Qt 6 window of the player's size, shown
// until the process is ended.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  QWidget window;
  window.resize(790, 547);
  window.show();
  return qt.exec();
}
