// Tessivo: a MIDI-file player for the Linux desktop.
#include <QApplication>
#include <QDBusConnection>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "application.h"
#include "audio_environment.h"
#include "command_line.h"
#include "desktop_identity.h"
#include "folders.h"
#include "hand_over.h"
#include "handle_exception.h"
#include "media_controls.h"
#include "start_folder.h"
#include "termination.h"

int main(int argc, char* argv[]) {
  // Before any thread: nothing may read the environment while it is written.
  tessivo::SetAudioEnvironment();
  // The launcher's option is taken out before anything else reads the command line.
  const bool settings_in_config_folder =
      tessivo::TakeOption(argc, argv, tessivo::kSettingsInConfigFolderOption);
  const tessivo::CommandLine line = tessivo::ParseCommandLine(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
  // Help, version and usage errors need no display.
  if (line.action != tessivo::CommandLineAction::kRun) {
    const tessivo::CommandLineAnswer answer = tessivo::AnswerCommandLine(line);
    std::fputs(answer.text.c_str(), answer.to_stderr ? stderr : stdout);
    return answer.exit_code;
  }
  // Against the folder the program was started in, before the lists move elsewhere.
  const std::string start_path =
      line.path.empty() ? std::string() : tessivo::AbsolutePath(line.path);

  // The toolkit gets its own options only; it keeps argc and argv for as long as it runs.
  std::vector<char*> toolkit_argv = {argv[0]};
  std::vector<std::string> toolkit_arguments = line.toolkit_arguments;
  for (std::string& argument : toolkit_arguments) toolkit_argv.push_back(argument.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(toolkit_argv.size()) - 1;
  QApplication qt(toolkit_argc, toolkit_argv.data());
  // A window already open takes the path, and this start ends; with --new-window, or with no
  // window to take it, this start opens its own.
  if (!line.new_window && !start_path.empty() &&
      tessivo::HandOverToRunningWindow(QDBusConnection::sessionBus(), start_path)) {
    return 0;
  }
  tessivo::IntroduceToDesktop();
  // The window records the working directory as the folder of its settings file.
  if (settings_in_config_folder) tessivo::EnterConfigFolder();
  tessivo::TApplication Application;
  try {
    Application.Initialize();
    Application.CreateForm(tessivo::Form1);
    if (Application.ExitCode() != 0) return Application.ExitCode();
    tessivo::CloseOnTermination(tessivo::Form1);
    // Null without a session bus: the window then works as it always has. Published once the
    // window is painted: registering on the bus waits for its answers.
    std::unique_ptr<tessivo::MediaControls> media_controls;
    tessivo::Form1->RunAfterFirstPaint([&media_controls] {
      media_controls =
          tessivo::PublishMediaControls(*tessivo::Form1, QDBusConnection::sessionBus());
    });
    if (!start_path.empty()) tessivo::RunHandler([&] { tessivo::Form1->OpenPath(start_path); });
    Application.Run();
  } catch (const std::exception& error) {
    Application.ShowException(error);
  }
  return 0;
}
