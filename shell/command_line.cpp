/*
 * Turns the program's arguments into a CommandLine, and a CommandLine that is not a run into the
 * text, stream and exit code that main uses. ParseCommandLine makes one pass from left to right
 * and returns at the first help, version or error it meets, so order matters. Toolkit options are
 * checked against a fixed table and collected for QApplication, which main creates only after
 * parsing. Nothing here prints or touches the file system.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "version.h"

namespace tessivo {
namespace {

// Shared by the help text and by usage errors, which print this line without the longer kHelp.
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
    "  --version     print the version and exit\n"
    "  --settings-in-config-folder\n"
    "                keep the settings file (kelv.cfg) in $XDG_CONFIG_HOME/tessivo\n"
    "                (~/.config/tessivo) rather than in the folder the program starts\n"
    "                in, as the desktop's launcher does\n"
    "\n"
    "The toolkit's standard options are taken too: -style NAME, -stylesheet FILE,\n"
    "-platform NAME, -reverse, -qwindowgeometry GEOMETRY, -display DISPLAY and others.\n";

// The options QApplication takes for itself (Qt 6), and whether a value follows them.
struct ToolkitOption {
  std::string_view name;  // with one dash
  bool takes_value;
};
constexpr std::array kToolkitOptions = {
    ToolkitOption{"-platform", true},
    ToolkitOption{"-platformpluginpath", true},
    ToolkitOption{"-platformtheme", true},
    ToolkitOption{"-plugin", true},
    ToolkitOption{"-qmljsdebugger", true},
    ToolkitOption{"-qwindowgeometry", true},
    ToolkitOption{"-qwindowicon", true},
    ToolkitOption{"-qwindowtitle", true},
    ToolkitOption{"-reverse", false},
    ToolkitOption{"-session", true},
    ToolkitOption{"-style", true},
    ToolkitOption{"-stylesheet", true},
    ToolkitOption{"-widgetcount", false},
    ToolkitOption{"-testability", false},
    // The X11 platform's.
    ToolkitOption{"-display", true},
    ToolkitOption{"-geometry", true},
    ToolkitOption{"-title", true},
    ToolkitOption{"-icon", true},
    ToolkitOption{"-name", true},
    ToolkitOption{"-visual", true},
    ToolkitOption{"-nograb", false},
    ToolkitOption{"-dograb", false},
};

// The toolkit's option `argument` names, when it names one ("-style", "--style", "-style=X").
const ToolkitOption* FindToolkitOption(std::string_view argument, bool& value_attached) {
  // Only one dash goes: "--style" becomes "-style" and matches, while "---style" becomes "--style"
  // and does not.
  if (argument.starts_with("--")) argument.remove_prefix(1);
  const std::size_t equals = argument.find('=');
  value_attached = equals != std::string_view::npos;
  // Without '=' the position is npos, and substr then keeps the whole argument.
  const std::string_view name = argument.substr(0, equals);
  const auto found =
      std::find_if(kToolkitOptions.begin(), kToolkitOptions.end(),
                   [name](const ToolkitOption& option) { return option.name == name; });
  // A value attached to a flag is refused, so "-reverse=1" ends as an unknown option; "-style="
  // passes with an empty value.
  if (found == kToolkitOptions.end() || (value_attached && !found->takes_value)) return nullptr;
  return &*found;
}

// The result starts afresh, so a path or toolkit options gathered before the error are dropped.
CommandLine UsageError(std::string error) {
  return {CommandLineAction::kUsageError, {}, std::move(error)};
}

}  // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments) {
  CommandLine line;
  bool options_done = false;
  bool path_given = false;
  // By index, so that an option can take the argument after it as its value.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A null entry counts as an empty argument and so ends in the usage error for an empty path.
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
    // A lone "-" is too short to be an option and is taken as a path.
    if (!options_done && argument.size() > 1 && argument.front() == '-') {
      bool value_attached = false;
      const ToolkitOption* toolkit = FindToolkitOption(argument, value_attached);
      // The help's --settings-in-config-folder would end here too; main takes it out of argv
      // before parsing.
      if (toolkit == nullptr) return UsageError("unknown option " + std::string(argument));
      // Kept as typed, dashes and any "=value" included.
      line.toolkit_arguments.emplace_back(argument);
      if (toolkit->takes_value && !value_attached) {
        // The next argument is the value whatever it looks like: in "-style --help" the style is
        // "--help" and no help is printed.
        if (i + 1 >= arguments.size() || arguments[i + 1] == nullptr) {
          return UsageError("option " + std::string(argument) + " needs a value");
        }
        line.toolkit_arguments.emplace_back(arguments[++i]);
      }
      continue;
    }
    // Tested before path_given, so an empty argument is an error even after a valid path.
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
    // A run has nothing to print: the default answer is empty text, stdout and code 0.
    case CommandLineAction::kRun:
      break;
  }
  return {};
}

}  // namespace tessivo
