/*
 * Turns the program's arguments into a CommandLine and, for an action other than kRun, into the
 * text, stream and exit code to end with. ParseCommandLine picks the action; its caller passes a
 * result that is not kRun on to AnswerCommandLine, which only formats it. Both work from their
 * parameters and constants alone, so they can run before the toolkit starts.
 */
#include "command_line.h"

#include <string_view>

#include "version.h"

namespace tessivo {
namespace {

constexpr std::string_view kUsageLine =
    "Usage: tessivo [--help] [--version] [--new-window] [FILE | FOLDER]\n";
constexpr std::string_view kHelp =
    "A MIDI-file player: pick a drive, a folder and a song in the window, press Play.\n"
    "\n"
    "  FILE          show the file's folder, select the file and play it; a Standard MIDI\n"
    "                File (.mid, .midi, .kar) or a RIFF MIDI file (.rmi)\n"
    "  FOLDER        show the folder and its songs\n"
    "  --new-window  open a window of its own; without it, a FILE or FOLDER given while a\n"
    "                Tessivo window is open goes to that window, and the command ends\n"
    "  --help        print this help and exit\n"
    "  --version     print the version and exit\n";

CommandLine UsageError(std::string error) {
  return {CommandLineAction::kUsageError, {}, std::move(error)};
}

}  // namespace

// The first help, version or error met ends the scan: "--help --bogus" prints the help, while
// "--bogus --help" is an error.
CommandLine ParseCommandLine(std::span<const char* const> arguments) {
  CommandLine line;
  bool options_done = false;
  bool path_given = false;
  // By index, so that an option can take the argument after it as its value.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A null entry is read as an empty argument, because a string_view cannot be built from a null
    // pointer.
    const std::string_view argument = arguments[i] != nullptr ? arguments[i] : "";
    if (!options_done && (argument == "--help" || argument == "-h")) {
      return {CommandLineAction::kPrintHelp, {}, {}};
    }
    if (!options_done && argument == "--version") return {CommandLineAction::kPrintVersion, {}, {}};
    if (!options_done && argument == "--new-window") {
      line.new_window = true;
      continue;
    }
    if (!options_done && argument == "--") {
      options_done = true;
      continue;
    }
    // The size test lets a lone "-" through as a path.
    if (!options_done && argument.size() > 1 && argument.front() == '-') {
      return UsageError("unknown option " + std::string(argument));
    }
    // Tested before path_given, so that an empty argument is an error even after a good path.
    if (argument.empty()) return UsageError("the FILE or FOLDER is empty");
    // The desktop's launcher hands over every file chosen; the first plays, as of a drop.
    if (path_given) continue;
    line.path = argument;
    path_given = true;
  }
  return line;
}

CommandLineAnswer AnswerCommandLine(const CommandLine& line) {
  switch (line.action) {
    case CommandLineAction::kPrintHelp:
      return {std::string(kUsageLine) + std::string(kHelp), false, 0};
    case CommandLineAction::kPrintVersion:
      return {"tessivo " + std::string(kVersion) + "\n", false, 0};
    case CommandLineAction::kUsageError:
      return {"tessivo: " + line.error + "\n" + std::string(kUsageLine) +
                  "Try 'tessivo --help' for more.\n",
              true, kUsageExitCode};
    case CommandLineAction::kRun:
      break;
  }
  // For kRun there is nothing to print: empty text and code 0.
  return {};
}

}  // namespace tessivo
