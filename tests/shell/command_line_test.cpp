// The program's command line: what each argument list asks for, and, from the program itself,
// that help, version and usage errors are answered without a display.
#include "command_line.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop_entry.h"
#include "version.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Tests the command line at three levels: the parser alone, the answer made from a parsed line,
// and the built program run as a process. Parse takes the arguments without the program's name in
// front. The parser tests are tables in which a row gives the arguments and the fields expected
// back. The Program fixture starts the real executable in a temporary folder with an environment
// that offers no display, and collects its exit code and both output streams; its last test shows
// that opening the window does fail there.
CommandLine Parse(const std::vector<const char*>& arguments) {
  return ParseCommandLine(arguments);
}

TEST(ParseCommandLine, EveryArgumentListAsksForOneThing) {
  using enum CommandLineAction;
  // The rows fix which argument wins. The first of help, version or an unknown option decides:
  // "--version --help" prints the version, "--bogus --help" is an error. Reading goes on after a
  // path, so "a.mid --bogus" is an error too, while of two paths the first is kept. After "--"
  // each word is a name.
  const struct {
    std::vector<const char*> arguments;
    CommandLineAction action;
    std::string path;
    std::string error;
    // Rows that leave this out expect false, among them "--new-window --help", where help drops
    // the request for a window.
    bool new_window = false;
  } cases[] = {
      {{}, kRun, "", ""},
      {{"song.mid"}, kRun, "song.mid", ""},
      {{"/music/folder/"}, kRun, "/music/folder/", ""},
      {{"-"}, kRun, "-", ""},  // a name, as for most programs
      {{"--help"}, kPrintHelp, "", ""},
      {{"-h"}, kPrintHelp, "", ""},
      {{"--version"}, kPrintVersion, "", ""},
      {{"song.mid", "--help"}, kPrintHelp, "", ""},
      {{"--version", "--help"}, kPrintVersion, "", ""},
      {{"--", "--help"}, kRun, "--help", ""},
      {{"--", "-song.mid"}, kRun, "-song.mid", ""},
      {{"--", "--"}, kRun, "--", ""},
      {{"--new-window"}, kRun, "", "", true},
      {{"--new-window", "song.mid"}, kRun, "song.mid", "", true},
      {{"song.mid", "--new-window"}, kRun, "song.mid", "", true},
      {{"--new-window", "--new-window", "a/"}, kRun, "a/", "", true},
      {{"--", "--new-window"}, kRun, "--new-window", ""},
      {{"--new-window", "--help"}, kPrintHelp, "", ""},
      {{"--bogus"}, kUsageError, "", "unknown option --bogus"},
      {{"--bogus", "--help"}, kUsageError, "", "unknown option --bogus"},
      {{"--new-windows"}, kUsageError, "", "unknown option --new-windows"},
      {{"a.mid", "b.mid"}, kRun, "a.mid", ""},  // as the launcher hands over several files
      {{"a.mid", "--bogus"}, kUsageError, "", "unknown option --bogus"},
      {{""}, kUsageError, "", "the FILE or FOLDER is empty"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets make an empty argument visible: {""} is shown as [], an empty list as nothing.
    for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.path, c.path) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    EXPECT_EQ(line.new_window, c.new_window) << shown;
  }
}

// "tessivo -style Fusion" printed "unknown option -style" and ended with 2.
TEST(ParseCommandLine, QtsStandardOptionsAreSetAsideForTheToolkit) {
  using enum CommandLineAction;
  // An option with a value takes it from the next word or after "=", and the words are kept
  // exactly as typed, dashes included. "-reverse" takes no value, so "-reverse=yes" is unknown,
  // and "-styles" shows that a name must match whole.
  const struct {
    std::vector<const char*> arguments;
    CommandLineAction action;
    std::string path;
    std::vector<std::string> toolkit;
    std::string error;
  } cases[] = {
      {{"-style", "Fusion"}, kRun, "", {"-style", "Fusion"}, ""},
      {{"--style", "Fusion", "song.mid"}, kRun, "song.mid", {"--style", "Fusion"}, ""},
      {{"-style=Fusion", "song.mid"}, kRun, "song.mid", {"-style=Fusion"}, ""},
      {{"song.mid", "-platform", "offscreen", "-reverse"},
       kRun,
       "song.mid",
       {"-platform", "offscreen", "-reverse"},
       ""},
      {{"-stylesheet", "my.qss", "--new-window"}, kRun, "", {"-stylesheet", "my.qss"}, ""},
      {{"-display", ":1", "-qwindowgeometry", "800x600+0+0"},
       kRun,
       "",
       {"-display", ":1", "-qwindowgeometry", "800x600+0+0"},
       ""},
      {{"--", "-style", "Fusion"}, kRun, "-style", {}, ""},  // after "--", names of files
      {{"-style"}, kUsageError, "", {}, "option -style needs a value"},
      {{"-reverse=yes"}, kUsageError, "", {}, "unknown option -reverse=yes"},
      {{"-styles", "Fusion"}, kUsageError, "", {}, "unknown option -styles"},
      {{"-style", "Fusion", "--help"}, kPrintHelp, "", {}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string("[") + argument + "]";
    const CommandLine line = Parse(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.path, c.path) << shown;
    EXPECT_EQ(line.error, c.error) << shown;
    // Only a run hands these on to the toolkit. The row with "--help" gives a style but expects
    // none here, so the list is left unchecked for other actions.
    if (line.action == kRun) {
      EXPECT_EQ(line.toolkit_arguments, c.toolkit) << shown;
    }
  }
}

TEST(AnswerCommandLine, HelpAndVersionOnStdoutWithZeroAndErrorsOnStderrWithTwo) {
  const CommandLineAnswer help = AnswerCommandLine({CommandLineAction::kPrintHelp, {}, {}});
  EXPECT_TRUE(help.text.starts_with(
      "Usage: tessivo [--help] [--version] [--new-window] [FILE | FOLDER]\n"));
  // The line break and two spaces in front tie an option to the start of its own line in the help,
  // so its mention in the usage line does not count. "-style" may stand anywhere.
  for (const std::string& option :
       {std::string("\n  --help "), std::string("\n  --version "), std::string("\n  --new-window "),
        "\n  " + std::string(kSettingsInConfigFolderOption) + "\n", std::string("-style")}) {
    EXPECT_NE(help.text.find(option), std::string::npos) << option;
  }
  EXPECT_FALSE(help.to_stderr);
  EXPECT_EQ(help.exit_code, 0);

  const CommandLineAnswer version = AnswerCommandLine({CommandLineAction::kPrintVersion, {}, {}});
  EXPECT_EQ(version.text, "tessivo " + std::string(kVersion) + "\n");
  EXPECT_EQ(version.exit_code, 0);

  // Goes through the parser, so the parser's error text is also seen to arrive behind "tessivo: ".
  const CommandLineAnswer error = AnswerCommandLine(Parse({"--bogus"}));
  EXPECT_EQ(error.text,
            "tessivo: unknown option --bogus\n"
            "Usage: tessivo [--help] [--version] [--new-window] [FILE | FOLDER]\n"
            "Try 'tessivo --help' for more.\n");
  EXPECT_TRUE(error.to_stderr);
  EXPECT_EQ(error.exit_code, 2);
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program run in a folder of its own, with no display to reach and a home of its own.
class Program : public ::testing::Test {
 protected:
  Program() {
    // A writable array, since mkdtemp puts the folder's real name over the X's; the string then
    // takes a copy before the array goes.
    char pattern[] = "/tmp/tessivo-command-line-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  ~Program() override {
    // With an error code to fill, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  struct Run {
    int exit_code = -1;  // -1: killed by a signal, or still running after the timeout
    std::string out;
    std::string err;
  };

  // Runs the program to its end, or for about ten seconds at most, and returns what it left
  // behind. Output goes to files rather than pipes, so a long text cannot block the program while
  // this side only waits.
  Run Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {TESSIVO_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must not grow or change from here
    // until the program is started.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The desktop's platform, with no display to connect to: a window could not be made.
    std::vector<std::string> environment = {"HOME=" + folder_, "XDG_CONFIG_HOME=" + folder_,
                                            "XDG_RUNTIME_DIR=" + folder_, "QT_QPA_PLATFORM=xcb",
                                            "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    // This list replaces the whole environment, so a DISPLAY set for the test run does not reach
    // the program.
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions are carried out in the order they were added. The output paths begin with /tmp,
    // so the change of folder does not affect them.
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, 0 for success, and does not search PATH for the
    // program.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return run;
    }
    int status = 0;
    bool ended = false;
    // 200 rounds of 50 ms make 10 seconds. With WNOHANG waitpid returns 0 while the program still
    // runs, and its pid once it has ended.
    for (int waited = 0; waited < 200 && !ended; ++waited) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) usleep(50'000);
    }
    if (!ended) {
      kill(pid, SIGKILL);
      // Waits for the killed process so that no zombie is left. The status is not used: exit_code
      // stays -1.
      waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    }
    // Read only once the process is gone, when both files are complete.
    run.out = ReadAll(folder_ + "/out");
    run.err = ReadAll(folder_ + "/err");
    return run;
  }

  // The program's working folder, home and settings folder in one, which also holds "out" and
  // "err".
  std::string folder_;
};

TEST_F(Program, AnswersHelpVersionAndUsageErrorsWithoutADisplay) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string out_starts;
    std::string err_starts;
  } cases[] = {
      {{"--help"}, 0, "Usage: tessivo [--help] [--version] [--new-window] [FILE | FOLDER]\n", ""},
      {{"song.mid", "--help"}, 0, "Usage: tessivo", ""},
      {{"--version"}, 0, "tessivo " + std::string(kVersion) + "\n", ""},
      {{"--bogus"}, 2, "", "tessivo: unknown option --bogus\nUsage: tessivo"},
      {{"-style", "Fusion", "--version"}, 0, "tessivo " + std::string(kVersion) + "\n", ""},
      {{"-style"}, 2, "", "tessivo: option -style needs a value\nUsage: tessivo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Run run = Start(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << run.out;
    // Every text starts with an empty prefix, so the check above proves nothing for one. Comparing
    // emptiness makes "" mean that nothing at all was written, here and for stderr below.
    EXPECT_EQ(run.out.empty(), c.out_starts.empty()) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err_starts)) << run.err;
    EXPECT_EQ(run.err.empty(), c.err_starts.empty()) << run.err;
  }
  // Nothing of the window ran: no settings file was read or written where it was started.
  EXPECT_FALSE(fs::exists(folder_ + "/kelv.cfg"));
}

TEST_F(Program, WithoutAnOptionItNeedsTheDisplayTheOthersDoWithout) {
  // What makes the cases above mean something: the window itself cannot start here.
  const Run run = Start({});
  // A program ended by a signal, or killed after the timeout, counts as -1 and passes here too.
  EXPECT_NE(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(folder_ + "/kelv.cfg"));
}

}  // namespace
}  // namespace tessivo
