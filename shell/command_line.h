#pragma once
// The program's command line: tessivo [--help] [--version] [--new-window] [FILE | FOLDER],
// with the toolkit's standard options (-style Fusion, -platform offscreen, ...) beside them.

#include <span>
#include <string>
#include <vector>

namespace tessivo {

enum class CommandLineAction {
  kRun,           // open the window, on `path` when one is given
  kPrintHelp,     // print the usage and end with 0
  kPrintVersion,  // print the version and end with 0
  kUsageError,    // print `error` and the usage on stderr and end with kUsageExitCode
};

inline constexpr int kUsageExitCode = 2;

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRun;
  std::string path;   // kRun: the FILE or FOLDER as given, or empty
  std::string error;  // kUsageError: what is wrong with the arguments
  // kRun: open a window of its own rather than hand `path` to a window already open.
  bool new_window = false;
  // kRun: the toolkit's own options with their values, in their order, for QApplication.
  std::vector<std::string> toolkit_arguments = {};
};

// Reads the arguments that follow the program's name; looks nothing up. "--" ends the options,
// so that a file whose name starts with '-' can be given. The toolkit's standard options are set
// aside for it, with one dash or two, their value after them or after '='; they are read this
// way, without the toolkit, so that help, version and usage errors need no display.
CommandLine ParseCommandLine(std::span<const char* const> arguments);

// What an action other than kRun prints, where, and the exit code after it.
struct CommandLineAnswer {
  std::string text;
  bool to_stderr = false;
  int exit_code = 0;
};
CommandLineAnswer AnswerCommandLine(const CommandLine& line);

}  // namespace tessivo
