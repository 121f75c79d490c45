// tessivo-render as a user runs it: a child process with a home and a configuration folder of
// the test's own, its exit status, what it prints and the files it leaves.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "render_fixture.h"
#include "riff_builder.h"
#include "sf2_builder.h"
#include "soundfont_search.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace tessivo {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::Song;
using testing::Temporaries;
using testing::Track;

// The note lasts 240 of the 480 ticks in a quarter note, a quarter of a second at the default
// tempo of 120 quarter notes a minute. No program is chosen, so the channel stays on its first
// one, which is what the piano tests below rely on.
Bytes ShortSong(int key = 60) {
  return Song(0, 480, {Track().NoteOn(0, 0, key).NoteOff(240, 0, key).End()});
}

// What is left of one run. ExitCode gives -1 for a program ended by a signal as well as for the
// initial status, so comparing it with an expected code fails in both cases; tests that expect a
// signal look at status themselves.
struct Outcome {
  int status = -1;  // as waitpid gives it
  std::string out;
  std::string err;
  int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Gives each test a folder of its own and runs the program in two halves: Start launches it, and
// Finish or FinishWithin waits for its end and reads back what it printed. The halves are separate
// so that a test can watch or signal the program in between; Render joins them. Each run writes to
// the same two files, stdout and stderr, so one run has to be finished before the next is started.
class RenderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soundfont_ = FindSoundFont();
    // A skip in SetUp returns from it at once and keeps the test's body from running, so the
    // folders below are not needed then.
    if (soundfont_.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    std::filesystem::create_directories(folder_ / "home");
    std::filesystem::create_directories(folder_ / "config");
    std::filesystem::create_directories(folder_ / "out");
  }

  // The name may contain a subfolder, which the tests here create beforehand. The path returned is
  // what the tests look for in the program's messages.
  std::string SongFile(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

  // The program's environment: this one's, with the home and the configuration folder the
  // test's own.
  std::vector<std::string> Environment() const {
    // XDG_DATA_HOME is dropped without a replacement: by the XDG convention the data folder then
    // falls back to one under HOME, which is the test's own. The extra entries go last and do not
    // replace an earlier entry of the same name.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) {
      // The equals sign is part of each prefix, so a variable whose name merely begins with HOME
      // is passed on.
      const std::string_view entry(*variable);
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=") ||
          entry.starts_with("XDG_DATA_HOME=")) {
        continue;
      }
      environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + (folder_ / "home"));
    environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config"));
    environment.insert(environment.end(), extra_environment_.begin(), extra_environment_.end());
    return environment;
  }

  // Starts the program; its output goes to files of the test's.
  pid_t Start(const std::vector<std::string>& arguments) {
    // argv and envp hold pointers into these strings, so both vectors must be complete before the
    // pointers are taken and must stay alive and unchanged until posix_spawn returns. Adding a
    // word later could move the strings and leave the pointers dangling. Both arrays end in a null
    // pointer, as posix_spawn requires.
    std::vector<std::string> words = {TESSIVO_RENDER_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Output goes to files and not to pipes, so the program cannot block on a full pipe while the
    // test is busy elsewhere. It also means that standard error is no terminal, which decides how
    // progress is shown by default. O_TRUNC clears what an earlier run in the same test left.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number and leaves pid unspecified on failure, so pid is set
    // back to -1, the value callers check for. It does not search PATH: argv[0] has to be a path
    // to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  Outcome Finish(pid_t pid) {
    Outcome run;
    // The check on pid matters because waitpid with -1 would wait for any child at all. If the
    // process has been reaped already, waitpid fails and the status stays -1, which FinishWithin
    // makes use of.
    if (pid > 0) waitpid(pid, &run.status, 0);
    // The files are read only after the wait, when the program can write no more to them.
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
    // waitpid with WNOHANG returns 0 while the program runs. Once it has ended, the same call
    // reaps it and stores its status, which cannot be fetched a second time.
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "still running after " << limit.count() << " s";
        kill(pid, SIGKILL);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    // After a kill this call does the reaping, and the status shows SIGKILL. After a normal end
    // the loop has already reaped the program, so Finish only reads the output and the status seen
    // in the loop is put in its place.
    Outcome run = Finish(pid);
    if (run.status == -1) run.status = status;
    return run;
  }

  // The arguments with the test's SoundFont named.
  std::vector<std::string> WithSoundFont(std::vector<std::string> arguments) const {
    // The option goes in front, so it stands before the songs and before any "--" among the
    // arguments. Naming a SoundFont keeps a test from depending on the player's settings or on the
    // default stack.
    arguments.insert(arguments.begin(), {"--soundfont", soundfont_});
    return arguments;
  }

  // Joining a name to folder_ with a slash gives a string, ready for arguments and messages;
  // folder_.Path() gives the path for filesystem calls.
  testing::TemporaryFolder folder_;
  std::string soundfont_;
  // From /dev/null a read ends at once, so a program that reads standard input unasked does not
  // wait for a terminal. A test that supplies input must set this before Start.
  std::string stdin_ = "/dev/null";  // what the program reads on standard input
  std::vector<std::string> extra_environment_;
};

// A note held for 2^28 - 1 ticks at the slowest tempo: a song of a few dozen bytes that lasts
// about 540 days.
Bytes SongOfMonths() {
  // The slowest tempo is 16.777215 s a quarter note, and 268,435,455 ticks / 96 are about 2.8
  // million quarter notes: some 46.9 million seconds. The delta is the largest that a MIDI file's
  // four-byte quantity can hold. Even the greatest limit the program takes, 1000 hours or 3.6
  // million seconds, is far below this.
  return Song(0, 96,
              {Track().Tempo(0, 0xFF'FFFF).NoteOn(0, 0, 60).NoteOff(0x0FFF'FFFF, 0, 60).End()});
}

TEST_F(RenderProgramTest, ExitStatusAndMessageForEachKindOfMistake) {
  const std::string song = SongFile("song.mid", ShortSong());
  // Status 2 is for a command line that makes no sense by itself, status 1 for one that fails on
  // what is or is not on the disk.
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
    // Complaints belong on standard error; standard output carries only text that was asked for,
    // such as the help below.
    EXPECT_EQ(run.out, "");
  }
  const Outcome help = Render({"--help"});
  EXPECT_EQ(help.ExitCode(), 0);
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with these words.
  EXPECT_EQ(help.out.rfind("usage: tessivo-render", 0), 0u) << help.out;
  const Outcome version = Render({"--version"});
  EXPECT_EQ(version.ExitCode(), 0);
  EXPECT_EQ(version.out.rfind("tessivo-render ", 0), 0u) << version.out;
  // This is where the song would go by default. The case with the missing SoundFont names no
  // target, so a render with some other SoundFont would show up here.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song.wav"));
}

TEST_F(RenderProgramTest, ABadFileAmongGoodOnesIsNamedAndTheOthersAreRendered) {
  const std::string first = SongFile("first.mid", ShortSong(60));
  // Sixty-four letters x carry no MIDI header, so the file can be opened but not played; the
  // missing file fails one step earlier and gets another message.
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
  // The leading newline shows that the summary starts a line of its own. The length is matched
  // only as far as "0:0", so the time a note takes to die away is left open.
  EXPECT_NE(run.err.find("\nRendered 2 of 4 songs, 2 not rendered: 0:0"), std::string::npos)
      << run.err;
  // One line for each of the four files and one for the summary: nothing is reported twice.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 5) << run.err;
}

// The workers were once counted while those started first were already finishing: with
// several files that fail at once, the batch waited for ever for workers never started.
TEST_F(RenderProgramTest, ManyFilesThatAreNotSongsNeverHangTheBatch) {
  // The empty string stands for a run without -j, at the program's own choice of jobs. With 24 bad
  // files, "-j16" has fewer jobs than files and "-j64" has more.
  for (const char* jobs : {"", "-j4", "-j16", "-j64"}) {
    SCOPED_TRACE(jobs);
    // Otherwise the good.wav of the round before would satisfy the check below even if this round
    // wrote nothing.
    std::filesystem::remove_all(folder_ / "out");
    std::filesystem::create_directories(folder_ / "out");
    std::vector<std::string> arguments = {"-d", folder_ / "out"};
    if (*jobs) arguments.emplace_back(jobs);
    for (int i = 0; i < 24; ++i) {
      arguments.push_back(SongFile("bad" + std::to_string(i) + ".mid", Bytes(38, 'x')));
    }
    arguments.push_back(SongFile("good.mid", ShortSong()));
    // The time limit turns a batch that hangs into a failed test instead of a test run that never
    // ends.
    const Outcome run = FinishWithin(Start(WithSoundFont(arguments)), 60s);
    EXPECT_EQ(run.ExitCode(), 1) << run.err;
    EXPECT_TRUE(testing::ReadBack(folder_ / "out/good.wav").opened);
    EXPECT_NE(run.err.find("Rendered 1 of 25 songs, 24 not rendered"), std::string::npos)
        << run.err;
    // Twenty-five files with a line each, and the summary.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 26) << run.err;
  }
}

TEST_F(RenderProgramTest, ASongLongerThanTheLimitIsRefusedBeforeAnythingIsWritten) {
  const std::string months = SongFile("months.mid", SongOfMonths());
  const std::string ten_seconds = SongFile("ten.mid", testing::LongSong(10));
  // The limit applies to the length after the change of tempo: 9.5 s at 50% is 19 s and over 15,
  // while at 200% it is 4.75 s and fits. The song of months is refused even under the greatest
  // limit that can be asked for.
  const struct {
    std::vector<std::string> arguments;
    bool rendered;
  } cases[] = {
      {{months}, false},  // the default limit, 4 hours
      {{"--max-length", "1000h", months}, false},
      {{"--max-length", "5s", ten_seconds}, false},
      {{"--max-length=0:05", ten_seconds}, false},
      {{"--max-length", "1m", ten_seconds}, true},
      // The length as rendered: at half the tempo, the 9.5 s song lasts 19.
      {{"--max-length", "15s", "--tempo", "50", ten_seconds}, false},
      {{"--max-length", "15s", "--tempo", "200", ten_seconds}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // A refused case expects an empty folder, so the file of an earlier case must not be left in
    // it.
    std::filesystem::remove_all(folder_ / "out");
    std::filesystem::create_directories(folder_ / "out");
    std::vector<std::string> arguments = {"--format", "flac", "-d", folder_ / "out"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome run = FinishWithin(Start(WithSoundFont(arguments)), 60s);
    if (c.rendered) {
      EXPECT_EQ(run.ExitCode(), 0) << run.err;
      EXPECT_TRUE(testing::ReadBack(folder_ / "out/ten.flac").opened);
      continue;
    }
    EXPECT_EQ(run.ExitCode(), 1) << run.err;
    EXPECT_NE(run.err.find("longer than the limit of "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Raise the limit with --max-length."), std::string::npos) << run.err;
    // The size is checked first because the opening case has a single argument. Of the two cases
    // with "15s" only the one at half tempo gets here, as the rendered one has already gone on to
    // the next round.
    if (c.arguments.size() > 1 && c.arguments[1] == "15s") {
      EXPECT_NE(run.err.find("it lasts 0:19.0"), std::string::npos) << run.err;
    }
    // An empty folder rules out a temporary file as well as a finished one.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
  }
}

// WAV's size is known before the first frame: a song that cannot fit is refused at once rather
// than after it has filled the disk.
TEST_F(RenderProgramTest, AWavFileTheDiskHasNoRoomForIsRefusedBeforeAnythingIsWritten) {
  // 960 hours of 32-bit floats at 96 kHz: 2.7 TB.
  const std::string song = SongFile(
      "long.mid",
      Song(0, 1, {Track().Tempo(0, 0xFF'FFFF).NoteOn(0, 0, 60).NoteOff(206'000, 0, 60).End()}));
  // The length is 206,000 quarter notes of 16.777215 s, about 3.456 million seconds, which stays
  // under the 1000 hours allowed so that only the disk can refuse it. At 96,000 frames a second,
  // two channels and four bytes a sample, that makes 2.65 * 10^12 bytes.
  struct statvfs disk {};
  ASSERT_EQ(statvfs(folder_.Path().c_str(), &disk), 0);
  // f_bavail counts the blocks open to an ordinary user, in units of f_frsize. The threshold of
  // 2.5 TB lies a little below the file's size, so the test is skipped before the disk could come
  // close to having room.
  if (static_cast<double>(disk.f_bavail) * disk.f_frsize > 2.5e12) {
    GTEST_SKIP() << "the test's disk has room for 2.7 TB";
  }
  const Outcome run =
      FinishWithin(Start(WithSoundFont({"--max-length", "1000h", "--rate", "96000", "--bits", "32f",
                                        "-d", folder_ / "out", song})),
                   60s);
  EXPECT_EQ(run.ExitCode(), 1) << run.err;
  EXPECT_NE(run.err.find("free."), std::string::npos) << run.err;
  // Only the first digit of the size is matched, which leaves its precision and unit to the
  // program.
  EXPECT_NE(run.err.find("it may take 2"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
}

// Past the file-size limit the system once ended the program by SIGXFSZ, which left the
// temporary file behind.
TEST_F(RenderProgramTest, AFileSizeLimitFailsTheSongAndLeavesNoTemporaryFile) {
  const std::string song = SongFile("long.mid", testing::LongSong(60));
  const std::string program = TESSIVO_RENDER_PROGRAM;
  // A shell sets the limit for the program it becomes: 1 MB, a tenth of the song's WAV file.
  const std::vector<std::string> arguments = {"-c",
                                              "ulimit -f 1024 && exec \"$0\" \"$@\"",
                                              program,
                                              "--soundfont",
                                              soundfont_,
                                              "-d",
                                              folder_ / "out",
                                              song};
  // The casts only satisfy the signature, since posix_spawn does not write to the words. The
  // pointers stay valid because arguments is const and outlives the call.
  std::vector<char*> argv = {const_cast<char*>("/bin/sh")};
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ / "stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ / "stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const Outcome run = FinishWithin(pid, 60s);
  // By default SIGXFSZ ends a process. A normal exit shows that the program met the limit as a
  // failed write instead, which it can report and clean up after; "File too large" is the system's
  // text for that error.
  EXPECT_TRUE(WIFEXITED(run.status)) << "ended by a signal: " << run.status;
  EXPECT_EQ(run.ExitCode(), 1) << run.err;
  EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
}

// Several machines share out one list: each takes its share with --shard, and a second pass
// (after a machine was lost, say) renders only what is missing.
TEST_F(RenderProgramTest, AListInSharesRendersEachSongOnceAndASecondPassSkipsWhatIsDone) {
  std::string list;
  for (int i = 0; i < 9; ++i) {
    list += SongFile("song" + std::to_string(i) + ".mid", ShortSong(60 + i));
    // This has to be a character: the string literal would count as empty and add nothing between
    // the names.
    list += '\0';  // as find -print0 writes the names
  }
  testing::WriteFile(folder_ / "list", Bytes(list.begin(), list.end()));
  // The output folder fills up over the three runs, so each share's size is the total now less the
  // total before. A song rendered by two shares would overwrite its file and make the second
  // share's summary claim more songs than files were added, and the final total of nine shows that
  // none was missed.
  std::size_t rendered = 0;
  for (const char* shard : {"1/3", "2/3", "3/3"}) {
    SCOPED_TRACE(shard);
    const Outcome run = Render(
        WithSoundFont({"--shard", shard, "--files-from", folder_ / "list", "-d", folder_ / "out"}));
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    const std::size_t before = rendered;
    rendered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "out")) {
      rendered += entry.path().extension() == ".wav";
    }
    // The text stops at "song" so that it matches the singular and the plural alike.
    EXPECT_NE(run.err.find("Rendered " + std::to_string(rendered - before) + " of " +
                           std::to_string(rendered - before) + " song"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(rendered, 9u);
  // Kept for the end of the test, where an unchanged time shows that a skipped song was really
  // left alone and not written again with the same bytes.
  const auto first_written = std::filesystem::last_write_time(folder_ / "out/song0.wav");

  // The same list on standard input, one a line, a song lost meanwhile.
  std::string lines;
  for (int i = 0; i < 9; ++i) lines += (folder_ / ("song" + std::to_string(i) + ".mid")) + "\n";
  testing::WriteFile(folder_ / "lines", Bytes(lines.begin(), lines.end()));
  // Start opens this file as standard input, which is what "--files-from -" reads; it has to be
  // set before the Render below.
  stdin_ = folder_ / "lines";
  std::filesystem::remove(folder_ / "out/song4.wav");
  const Outcome again =
      Render(WithSoundFont({"--skip-existing", "--files-from", "-", "-d", folder_ / "out"}));
  EXPECT_EQ(again.ExitCode(), 0) << again.err;
  EXPECT_NE(again.err.find("Rendered 1 of 9 songs, 8 skipped (done before): "), std::string::npos)
      << again.err;
  EXPECT_TRUE(testing::ReadBack(folder_ / "out/song4.wav").opened);
  EXPECT_EQ(std::filesystem::last_write_time(folder_ / "out/song0.wav"), first_written);
}

// The SoundFont was once checked with a plain read on the main thread: on a hung file system
// the program waited for ever, whatever signal it was sent.
TEST_F(RenderProgramTest, ASoundFontOnAHungFileSystemStillLetsASignalEndTheProgramAtOnce) {
  const std::string song = SongFile("song.mid", ShortSong());
  const std::string hung = folder_ / "hung-mount.sf2";
  std::filesystem::copy_file(soundfont_, hung);
  // The library is preloaded into the program alone, as the variable goes into its environment and
  // not into the test's. The sanitizer option is needed in builds with AddressSanitizer, whose
  // runtime otherwise refuses to start when another library is loaded ahead of it.
  extra_environment_ = {std::string("LD_PRELOAD=") + TESSIVO_HUNG_READS,
                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  const pid_t pid = Start({"--soundfont", hung, "-d", folder_ / "out", song});
  ASSERT_GT(pid, 0);
  // The whole render takes half a second; still going after one, it waits in the read.
  std::this_thread::sleep_for(1s);
  int status = 0;
  // Zero means that the program is still running. Had it ended by itself, the signal below would
  // prove nothing.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the hung read did not hang";
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  const Outcome run = FinishWithin(pid, 10s);
  // FinishWithin allows ten seconds so that a stuck program is killed in the end; the promise
  // tested is the tighter one of two seconds from the signal.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
  // The program must die of the signal itself and not exit with a code, so that whoever started it
  // can tell that it was stopped.
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << run.status;
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
}

// A song's process that dies (the system out of memory kills it, say) is reported, and its
// temporary file is removed by the program, which outlives it; the other songs still render.
TEST_F(RenderProgramTest, ASongsProcessKilledIsReportedAndLeavesNoTemporaryFile) {
  // Half an hour of song leaves time to find the process and kill it before it is done.
  const std::string long_song = SongFile("long.mid", testing::LongSong(1'800));
  const std::string short_song = SongFile("short.mid", ShortSong());
  // One job at a time means that there is one child to find, and that the short song starts only
  // after the long one's process is gone.
  const pid_t pid = Start(WithSoundFont({"-j", "1", "-d", folder_ / "out", long_song, short_song}));
  ASSERT_GT(pid, 0);
  bool writing = false;
  // Up to 2000 waits of 5 ms, ten seconds in all. The temporary file shows that the song's process
  // is at work and that there is something to clean up.
  for (int i = 0; i < 2'000 && !writing; ++i) {
    std::this_thread::sleep_for(5ms);
    writing = !Temporaries(folder_.Path() / "out").empty();
  }
  ASSERT_TRUE(writing) << "no temporary file appeared";
  // The song's process is the program's only child.
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = -1;
  // Linux lists the children of a thread here, separated by spaces, and the main thread has the
  // same id as its process. The assertion must come before the kill: without a number read, child
  // would be -1 or 0, and kill would signal every process it may reach or the test's own process
  // group.
  ASSERT_TRUE(children >> child);
  kill(child, SIGKILL);
  const Outcome run = FinishWithin(pid, 60s);
  EXPECT_EQ(run.ExitCode(), 1) << run.err;
  EXPECT_NE(run.err.find("Cannot render \"" + long_song + "\": it ended by the signal Killed."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(testing::ReadBack(folder_ / "out/short.wav").opened);
  EXPECT_TRUE(Temporaries(folder_.Path() / "out").empty());
}

TEST_F(RenderProgramTest, QuietTellsOnlyOfFilesNotRendered) {
  const std::string song = SongFile("song.mid", ShortSong());
  // With neither -o nor -d the file goes beside the song, which is why it is looked for in the
  // test's folder itself.
  const Outcome good = Render(WithSoundFont({"--quiet", song}));
  EXPECT_EQ(good.ExitCode(), 0);
  EXPECT_EQ(good.err, "");
  EXPECT_TRUE(testing::ReadBack(folder_ / "song.wav").opened);

  // Quiet drops the lines about success, but a failure still has to name its file.
  const Outcome bad = Render(WithSoundFont({"--quiet", folder_ / "missing.mid"}));
  EXPECT_EQ(bad.ExitCode(), 1);
  EXPECT_NE(bad.err.find("missing.mid"), std::string::npos) << bad.err;
}

TEST_F(RenderProgramTest, TheProgressLineIsRedrawnAndEndsInASummary) {
  // A minute of song takes long enough to render that a progress line is drawn while the count is
  // still 0 of 1.
  const std::string song = SongFile("long.mid", testing::LongSong(60));
  const Outcome run = Render(WithSoundFont({"--progress", "-o", folder_ / "long.flac", song}));
  EXPECT_EQ(run.ExitCode(), 0) << run.err;
  // The option asks for the redrawn line although standard error is a file here. The carriage
  // return sends the cursor back to the start of the line, and before the summary the sequence
  // ending in K clears what a longer progress line would leave behind it.
  EXPECT_NE(run.err.find("\r[0/1] "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("% long.mid"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\033[KRendered 1 of 1 song: 1:0"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(" -> "), std::string::npos) << "a line per file as well: " << run.err;
}

// A SoundFont of the test's own whose piano is not the General MIDI SoundFont's: heard only
// where it is on top. In a folder of its own, so that no song finds it beside itself.
std::string OwnPianoSoundFont(const std::filesystem::path& folder) {
  // The preset sits at bank 0, program 0, where a song that chooses no instrument plays, so
  // ShortSong is enough to hear it.
  std::filesystem::create_directories(folder / "fonts");
  const std::string path = folder / "fonts/own.sf2";
  testing::WriteSf2File(path, {{.name = "Own Piano", .bank = 0, .program = 0}});
  return path;
}

std::size_t Occurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  // The search goes on one character after each match, so overlapping matches are counted too.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(RenderProgramTest, TheSoundFontIsTheOneChosenInThePlayer) {
  const std::string song = SongFile("song.mid", ShortSong());
  // Environment points XDG_CONFIG_HOME at the config folder, so this is the settings file the
  // program finds.
  const std::string conf = folder_ / "config/tessivo/player.conf";
  std::filesystem::create_directories(folder_ / "config/tessivo");
  const auto choose = [&](const std::string& soundfont) {
    const std::string text = "[player]\ndevice=synth\nsoundfont=" + soundfont + "\n";
    testing::WriteFile(conf, Bytes(text.begin(), text.end()));
  };

  // No such file exists. The program has to fail and say where the choice came from rather than
  // play with another SoundFont the user did not choose.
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

  // A stack chosen in the player sounds as the same stack named.
  const std::string own = OwnPianoSoundFont(folder_.Path());
  // A stack is stored under "soundfonts", separated by commas with the top one first; a single
  // choice above is stored under "soundfont".
  const std::string text = "[player]\ndevice=synth\nsoundfonts=" + own + ", " + soundfont_ + "\n";
  testing::WriteFile(conf, Bytes(text.begin(), text.end()));
  const Outcome stack = Render({"-o", folder_ / "out/chosen.wav", song});
  ASSERT_EQ(stack.ExitCode(), 0) << stack.err;
  ASSERT_EQ(
      Render({"--soundfont", own, "--soundfont", soundfont_, "-o", folder_ / "out/named.wav", song})
          .ExitCode(),
      0);
  EXPECT_EQ(testing::ReadFile(folder_ / "out/chosen.wav"),
            testing::ReadFile(folder_ / "out/named.wav"));
  // Equal files alone could mean that the own piano was ignored in both runs. The song rendered
  // with the General MIDI SoundFont alone has to differ.
  EXPECT_NE(testing::ReadFile(folder_ / "out/chosen.wav"), testing::ReadFile(folder_ / "song.wav"));
}

TEST_F(RenderProgramTest, AStackSoundsFromItsTopAndOneThatCannotBeLoadedIsSaidOnce) {
  const std::string own = OwnPianoSoundFont(folder_.Path());
  std::filesystem::create_directories(folder_ / "songs");
  const std::string song = SongFile("songs/song.mid", ShortSong());
  // Renders the song with the stack given from top to bottom and returns the file's bytes with
  // what was said on standard error. Success is expected each time, even with a SoundFont missing
  // from the stack, as long as another one loads.
  const auto render = [&](const std::string& name, const std::vector<std::string>& stack) {
    std::vector<std::string> arguments;
    for (const std::string& soundfont : stack)
      arguments.insert(arguments.end(), {"--soundfont", soundfont});
    arguments.insert(arguments.end(), {"-o", folder_ / ("out/" + name), song});
    const Outcome run = Render(arguments);
    EXPECT_EQ(run.ExitCode(), 0) << name << ": " << run.err;
    return std::make_pair(testing::ReadFile(folder_ / ("out/" + name)), run.err);
  };
  const auto [gm, gm_said] = render("gm.wav", {soundfont_});
  const auto [own_on_top, own_said] = render("top.wav", {own, soundfont_});
  const auto [own_below, below_said] = render("below.wav", {soundfont_, own});
  const std::string missing = folder_ / "fonts/missing.sf2";
  const auto [without, without_said] = render("without.wav", {missing, soundfont_});
  // The comparisons below would hold between two empty results, so there has to be a real file
  // first.
  ASSERT_FALSE(gm.empty());
  EXPECT_NE(own_on_top, gm) << "the piano on top of the stack was not heard";
  EXPECT_EQ(own_below, gm) << "the piano under the General MIDI one was heard";
  EXPECT_EQ(without, gm);
  // The missing SoundFont is passed over with a single message, and the sound is that of the rest
  // of the stack.
  EXPECT_EQ(Occurrences(without_said, missing), 1u) << without_said;
  EXPECT_EQ(gm_said.find("SoundFont"), std::string::npos) << gm_said;

  // None of the stack loads: nothing is rendered, and each is named.
  const Outcome none = Render({"--soundfont", missing, "--soundfont", folder_ / "fonts/gone.sf2",
                               "-o", folder_ / "out/none.wav", song});
  EXPECT_EQ(none.ExitCode(), 1);
  EXPECT_NE(none.err.find("missing.sf2"), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("gone.sf2"), std::string::npos) << none.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out/none.wav"));
}

TEST_F(RenderProgramTest, ASoundFontBesideTheSongOrInItGoesOnTopForThatSongAlone) {
  const std::string own = OwnPianoSoundFont(folder_.Path());
  for (const char* name : {"beside", "broken", "plain", "embedded"})
    std::filesystem::create_directories(folder_ / name);
  const std::string beside = SongFile("beside/a.mid", ShortSong());
  std::filesystem::copy_file(own, folder_ / "beside/a.sf2");
  const std::string broken = SongFile("broken/b.mid", ShortSong());
  SongFile("broken/b.sf2", ShortSong());  // a song, not a SoundFont
  const std::string plain = SongFile("plain/c.mid", ShortSong());
  // A RIFF MIDI file carrying the same piano, its banks where the song asks (DBNK 0).
  Bytes info{'I', 'N', 'F', 'O'};
  // The chunk's value is two bytes, here bank 0. The file then holds the song in its "data" chunk,
  // this list, and a complete SoundFont as a last part.
  testing::Append(info, testing::RiffChunk("DBNK", {0, 0}));
  const std::string embedded = SongFile(
      "embedded/e.mid",
      testing::RiffForm("RMID",
                        {testing::RiffChunk("data", ShortSong()), testing::RiffChunk("LIST", info),
                         testing::Sf2File({{.name = "Own Piano", .bank = 0, .program = 0}})}));
  // Together, in processes of their own forked from one that loaded the stack; and one by one.
  std::filesystem::create_directories(folder_ / "one");
  const Outcome batch =
      Render(WithSoundFont({"-j", "4", "-d", folder_ / "out", beside, broken, plain, embedded}));
  EXPECT_EQ(batch.ExitCode(), 0) << batch.err;
  // A SoundFont beside the song that cannot be read does not fail the song: it is named once, the
  // exit status stays 0, and the song sounds as the plain one does.
  EXPECT_EQ(Occurrences(batch.err, "b.sf2"), 1u) << batch.err;
  EXPECT_EQ(batch.err.find("a.sf2"), std::string::npos) << batch.err;
  // The same song by itself, to show that sharing a batch with the others does not change a byte
  // of it.
  ASSERT_EQ(Render(WithSoundFont({"-j", "1", "-d", folder_ / "one", beside})).ExitCode(), 0);
  const Outcome stacked =
      Render({"--soundfont", own, "--soundfont", soundfont_, "-o", folder_ / "stacked.wav", plain});
  ASSERT_EQ(stacked.ExitCode(), 0) << stacked.err;

  const Bytes with_own = testing::ReadFile(folder_ / "out/a.wav");
  // The plain song has no SoundFont beside it, so it serves as the General MIDI reference. As it
  // is rendered in the same batch, it also shows that a neighbour's piano does not reach it.
  const Bytes gm = testing::ReadFile(folder_ / "out/c.wav");
  ASSERT_FALSE(gm.empty());
  EXPECT_NE(with_own, gm);
  EXPECT_EQ(with_own, testing::ReadFile(folder_ / "one/a.wav"));
  EXPECT_EQ(testing::ReadFile(folder_ / "out/b.wav"), gm);
  // The own piano as it sounds on top of the stack. Its samples are read as its presets are
  // selected, the stack's at its load: the same sound, if not to the last bit.
  const testing::ReadAudio beside_audio = testing::ReadBack(folder_ / "out/a.wav");
  const testing::ReadAudio stacked_audio = testing::ReadBack(folder_ / "stacked.wav");
  const testing::ReadAudio gm_audio = testing::ReadBack(folder_ / "out/c.wav");
  EXPECT_EQ(beside_audio.Frames(), stacked_audio.Frames());
  EXPECT_NEAR(beside_audio.Peak(), stacked_audio.Peak(), stacked_audio.Peak() * 0.01);
  // The two pianos' peaks must differ by over 5%, or agreeing within 1% with the stacked render
  // would not tell which of them was heard.
  EXPECT_GT(std::abs(beside_audio.Peak() - gm_audio.Peak()), gm_audio.Peak() * 0.05);
  const testing::ReadAudio embedded_audio = testing::ReadBack(folder_ / "out/e.wav");
  EXPECT_EQ(embedded_audio.Frames(), stacked_audio.Frames());
  EXPECT_NEAR(embedded_audio.Peak(), stacked_audio.Peak(), stacked_audio.Peak() * 0.01);
}

TEST_F(RenderProgramTest, WithNothingChosenTheDefaultStackSounds) {
  const std::vector<std::string> stack = DefaultSoundFontStack();
  // A GS song's dog: the GS SoundFont has it, the General MIDI one a bird in its place.
  const Bytes gs_reset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  std::filesystem::create_directories(folder_ / "songs");
  // The bank is sent before the program because a bank chosen by controllers takes effect only at
  // the next program change. The note waits ten ticks so that it starts after all of the setup.
  const std::string song = SongFile("songs/dog.mid", Song(0, 480,
                                                          {Track()
                                                               .Sysex(0, gs_reset)
                                                               .Bank(0, 0, 1, 0)
                                                               .Program(0, 0, 123)
                                                               .NoteOn(10, 0, 60)
                                                               .NoteOff(480, 0, 60)
                                                               .End()}));
  const Outcome found = Render({"-o", folder_ / "out/found.wav", song});
  ASSERT_EQ(found.ExitCode(), 0) << found.err;
  std::vector<std::string> named;
  // The options repeat the order of the stack, top first, so both runs have to load the same
  // SoundFonts in the same places.
  for (const std::string& soundfont : stack) named.insert(named.end(), {"--soundfont", soundfont});
  named.insert(named.end(), {"-o", folder_ / "out/named.wav", song});
  ASSERT_EQ(Render(named).ExitCode(), 0);
  EXPECT_EQ(testing::ReadFile(folder_ / "out/found.wav"),
            testing::ReadFile(folder_ / "out/named.wav"));
  // The comparison above holds for a stack of any size and has been made by now. Only the last
  // check needs a second SoundFont, since with one there would be no difference to hear.
  if (stack.size() < 2) GTEST_SKIP() << "the GS SoundFont is not installed";
  ASSERT_EQ(Render(WithSoundFont({"-o", folder_ / "out/gm.wav", song})).ExitCode(), 0);
  EXPECT_NE(testing::ReadFile(folder_ / "out/found.wav"),
            testing::ReadFile(folder_ / "out/gm.wav"));
}

TEST_F(RenderProgramTest, SongsRenderedAtOnceGiveTheBytesOfSongsRenderedOneByOne) {
  std::vector<std::string> songs;
  for (int key : {60, 64, 67})
    songs.push_back(SongFile(std::to_string(key) + ".mid", ShortSong(key)));
  std::filesystem::create_directories(folder_ / "one");
  // The two lists differ only in the number of jobs and the folder. Ogg makes this a strict test:
  // its streams carry a serial number, so one picked at random for each run would already make the
  // bytes differ.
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
    // The signal has to come while a temporary file exists, or the test would pass without
    // anything having been cleaned up. The wait is ten seconds at most.
    for (int i = 0; i < 2'000 && !writing; ++i) {
      std::this_thread::sleep_for(5ms);
      writing = !Temporaries(folder_.Path() / "out").empty();
    }
    EXPECT_TRUE(writing) << "no temporary file appeared";
    kill(pid, signal);
    const Outcome run = Finish(pid);
    // After cleaning up, the program has to end by the same signal it was sent, so that a shell or
    // script that started it sees an interruption and not an ordinary failure.
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << run.status;
    EXPECT_NE(run.err.find("no song was left half-written"), std::string::npos) << run.err;
    // The empty folder also matters for the next signal: a leftover temporary file would end its
    // wait before the new run had begun to write.
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "out"));
  }
}

}  // namespace
}  // namespace tessivo
