// Tessivo: a MIDI-file player for the Linux desktop.
#include <QApplication>
#include <exception>

#include "application.h"
#include "desktop_identity.h"
#include "start_folder.h"

int main(int argc, char* argv[]) {
  // Taken out before anything else reads the command line.
  const bool settings_in_config_folder =
      tessivo::TakeOption(argc, argv, tessivo::kSettingsInConfigFolderOption);
  QApplication qt(argc, argv);
  tessivo::IntroduceToDesktop();
  // The window records the working directory as the folder of its settings file.
  if (settings_in_config_folder) tessivo::EnterConfigFolder();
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
