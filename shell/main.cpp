// Tessivo: a MIDI-file player for the Linux desktop.
#include <QApplication>
#include <exception>

#include "application.h"
#include "desktop_identity.h"

int main(int argc, char* argv[]) {
  QApplication qt(argc, argv);
  tessivo::IntroduceToDesktop();
  tessivo::TApplication Application;
  try {
    Application.Initialize();
    Application.CreateForm(tessivo::Form1);
    Application.Run();
  } catch (const std::exception& error) {
    Application.ShowException(error);
  }
  return 0;
}
