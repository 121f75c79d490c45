// tessivo-render as a user runs it: a child process with a home and a configuration folder of
// the test's own, its exit status, what it prints and the files it leaves.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "render_fixture.h"
#include "soundfont_search.h"

extern char** environ;

namespace tessivo {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Song;
using testing::Temporaries;
using testing::Track;

Bytes ShortSong(int key = 60) {
  return Song(0, 480, {Track().NoteOn(0, 0, key).NoteOff(240, 0, key).End()});
}

struct Outcome {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

class RenderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soundfont_ = FindSoundFont();
    if (soundfont_.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    std::filesystem::create_directories(folder_ / "home");
    std::filesystem::create_directories(folder_ / "config");
    std::filesystem::create_directories(folder_ / "out");
  }

  std::string SongFile(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

  // The program's environment: this one's, with the home and the configuration folder the
  // test's own.
  std::vector<std::string> Environment() const {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
      const std::string_view entry(*variable);
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") ||
          entry.starts_with("XDG_DATA_HOME=")) {
        continue;
      }
      environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + (folder_ / "home"));
    environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config"));
    return environment;
  }

  // Starts the program; its output goes to files of the test's.
  pid_t Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {TESSIVO_RENDER_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Outcome Finish(pid_t pid) {
    Outcome run;
    if (pid > 0) waitpid(pid, &run.status, 0);
    const Bytes out = testing::ReadFile(folder_ / "stdout");
    const Bytes err = testing::ReadFile(folder_ / "stderr");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
  }

  Outcome Render(const std::vector<std::string>& arguments) { return Finish(Start(arguments)); }

  // As Finish, but a program still running after `limit` is killed and the test fails.
  Outcome FinishWithin(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "still running after " << limit.count() << " s";
        kill(pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    Outcome run = Finish(pid);
    if (run.status == -1) run.status = status;
    return run;
  }

  // The arguments with the test's SoundFont named.
  std::vector<std::string> WithSoundFont(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--soundfont", soundfont_});
    return arguments;
  }

  testing::TemporaryFolder folder_;
  std::string soundfont_;
};

TEST_F(RenderProgramTest, ExitStatusAndMessageForEachKindOfMistake) {
  const std::string song = SongFile("song.mid", ShortSong());
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {{}, 2, "no MIDI file given"},
      {{"--loud", song}, 2, "unknown option --loud"},
      {{"-o", folder_ / "a.wav", song, song}, 2, "for several songs use -d DIR"},
      {{"-d", folder_ / "missing", song}, 1, "there is no folder"},
      {{"--soundfont", folder_ / "missing.sf2", song}, 1, "missing.sf2"},
  };
  for (const auto& c : cases) {
    const Outcome run = Render(c.arguments);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.ExitCode(), c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const Outcome help = Render({"--help"});
  EXPECT_EQ(help.ExitCode(), 0);
  EXPECT_EQ(help.out.rfind("usage: tessivo-render", 0), 0u) << help.out;
  const Outcome version = Render({"--version"});
  EXPECT_EQ(version.ExitCode(), 0);
  EXPECT_EQ(version.out.rfind("tessivo-render ", 0), 0u) << version.out;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song.wav"));
}

TEST_F(RenderProgramTest, ABadFileAmongGoodOnesIsNamedAndTheOthersAreRendered) {
  const std::string first = SongFile("first.mid", ShortSong(60));
  const std::string words = SongFile("words.mid", Bytes(64, 'x'));
  const std::string second = SongFile("second.mid", ShortSong(64));
  const std::string missing = folder_ / "missing.mid";
  const Outcome run = Render(WithSoundFont({"-d", folder_ / "out", first, words, second, missing}));
  EXPECT_EQ(run.ExitCode(), 1) << run.err;
  EXPECT_TRUE(testing::ReadBack(folder_ / "out/first.wav").opened);
  EXPECT_TRUE(testing::ReadBack(folder_ / "out/second.wav").opened);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out/words.wav"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out/missing.wav"));
  EXPECT_TRUE(Temporaries(folder_.Path() / "out").empty());

  // Not on a terminal: a line for each file, rendered or not.
  EXPECT_NE(run.err.find("tessivo-render: Cannot play \"" + words +
                         "\": it is not a Standard MIDI File."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("tessivo-render: Cannot open \"" + missing + "\""), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(first + " -> " + (folder_ / "out/first.wav") + ": "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(second + " -> " + (folder_ / "out/second.wav") + ": "), std::string::npos)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
}

// The workers were once counted while those started first were already finishing: with
// several files that fail at once, the batch waited for ever for workers never started.
TEST_F(RenderProgramTest, ManyFilesThatAreNotSongsNeverHangTheBatch) {
  for (const char* jobs : {"", "-j4", "-j16", "-j64"}) {
    SCOPED_TRACE(jobs);
    std::filesystem::remove_all(folder_ / "out");
    std::filesystem::create_directories(folder_ / "out");
    std::vector<std::string> arguments = {"-d", folder_ / "out"};
    if (*jobs) arguments.emplace_back(jobs);
    for (int i = 0; i < 24; ++i) {
      arguments.push_back(SongFile("bad" + std::to_string(i) + ".mid", Bytes(38, 'x')));
    }
    arguments.push_back(SongFile("good.mid", ShortSong()));
    const Outcome run = FinishWithin(Start(WithSoundFont(arguments)), 60s);
    EXPECT_EQ(run.ExitCode(), 1) << run.err;
    EXPECT_TRUE(testing::ReadBack(folder_ / "out/good.wav").opened);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 25) << run.err;
  }
}

TEST_F(RenderProgramTest, QuietTellsOnlyOfFilesNotRendered) {
  const std::string song = SongFile("song.mid", ShortSong());
  const Outcome good = Render(WithSoundFont({"--quiet", song}));
  EXPECT_EQ(good.ExitCode(), 0);
  EXPECT_EQ(good.err, "");
  EXPECT_TRUE(testing::ReadBack(folder_ / "song.wav").opened);

  const Outcome bad = Render(WithSoundFont({"--quiet", folder_ / "missing.mid"}));
  EXPECT_EQ(bad.ExitCode(), 1);
  EXPECT_NE(bad.err.find("missing.mid"), std::string::npos) << bad.err;
}

TEST_F(RenderProgramTest, TheProgressLineIsRedrawnAndEndsInASummary) {
  const std::string song = SongFile("long.mid", testing::LongSong(60));
  const Outcome run = Render(WithSoundFont({"--progress", "-o", folder_ / "long.flac", song}));
  EXPECT_EQ(run.ExitCode(), 0) << run.err;
  EXPECT_NE(run.err.find("\r[0/1] "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("% long.mid"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\033[KRendered 1 of 1 song: 1:0"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a line per file as well: " << run.err;
}

TEST_F(RenderProgramTest, TheSoundFontIsTheOneChosenInThePlayer) {
  const std::string song = SongFile("song.mid", ShortSong());
  const std::string conf = folder_ / "config/tessivo/player.conf";
  std::filesystem::create_directories(folder_ / "config/tessivo");
  const auto choose = [&](const std::string& soundfont) {
    const std::string text = "[player]\ndevice=synth\nsoundfont=" + soundfont + "\n";
    testing::WriteFile(conf, Bytes(text.begin(), text.end()));
  };

  choose(folder_ / "chosen.sf2");
  const Outcome missing = Render({song});
  EXPECT_EQ(missing.ExitCode(), 1);
  EXPECT_NE(missing.err.find(folder_ / "chosen.sf2"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("chosen in the player"), std::string::npos) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song.wav"));

  choose(soundfont_);
  const Outcome chosen = Render({song});
  EXPECT_EQ(chosen.ExitCode(), 0) << chosen.err;
  EXPECT_TRUE(testing::ReadBack(folder_ / "song.wav").opened);
}

TEST_F(RenderProgramTest, SongsRenderedAtOnceGiveTheBytesOfSongsRenderedOneByOne) {
  std::vector<std::string> songs;
  for (int key : {60, 64, 67})
    songs.push_back(SongFile(std::to_string(key) + ".mid", ShortSong(key)));
  std::filesystem::create_directories(folder_ / "one");
  std::vector<std::string> one = {"-j", "1", "--format", "ogg", "-d", folder_ / "one"};
  std::vector<std::string> three = {"-j", "3", "--format", "ogg", "-d", folder_ / "out"};
  one.insert(one.end(), songs.begin(), songs.end());
  three.insert(three.end(), songs.begin(), songs.end());
  ASSERT_EQ(Render(WithSoundFont(one)).ExitCode(), 0);
  ASSERT_EQ(Render(WithSoundFont(three)).ExitCode(), 0);
  for (int key : {60, 64, 67}) {
    const std::string name = std::to_string(key) + ".ogg";
    EXPECT_EQ(testing::ReadFile(folder_ / ("one/" + name)),
              testing::ReadFile(folder_ / ("out/" + name)))
        << name;
  }
}

TEST_F(RenderProgramTest, AStopBySignalLeavesNoFileAndEndsByTheSignal) {
  // Half an hour of song: the program is still rendering when the signal comes.
  const std::string song = SongFile("long.mid", testing::LongSong(1'800));
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = Start(WithSoundFont({"-d", folder_ / "out", song}));
    ASSERT_GT(pid, 0);
    bool writing = false;
    for (int i = 0; i < 2'000 && !writing; ++i) {
      std::this_thread::sleep_for(5ms);
      writing = !Temporaries(folder_.Path() / "out").empty();
    }
    EXPECT_TRUE(writing) << "no temporary file appeared";
    kill(pid, signal);
    const Outcome run = Finish(pid);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << run.status;
    EXPECT_NE(run.err.find("no song was left half-written"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
  }
}

}  // namespace
}  // namespace tessivo
