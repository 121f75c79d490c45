// The whole program under a virtual display with a sound server of its own: Play is pressed in
// the real window, and the sound the built-in synthesizer makes is recorded from the server.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "child_process.h"
#include "form_fixture.h"
#include "playback_loop.h"
#include "private_bus.h"
#include "smf_builder.h"
#include "sound_server.h"
#include "soundfont_search.h"
#include "window_overlay.h"

namespace tessivo {
namespace {

using testing::ChildProcess;

constexpr const char* kSink = "tessivo_e2e";

// Xvfb, a PulseAudio server with one null sink, a session bus, and their folders, for the
// whole run.
struct Servers {
  std::string why_not;  // set when the test cannot run here
  std::string folder;
  ChildProcess display;
  std::optional<testing::SoundServer> sound;  // started again after a test takes it away
  testing::PrivateBus bus;

  void Start() {
    for (const char* program : {"Xvfb", "pulseaudio", "parec", "pactl"}) {
      if (QStandardPaths::findExecutable(program).isEmpty()) {
        why_not = std::string(program) + " is not installed";
        return;
      }
    }
    if (FindSoundFont().empty()) {
      why_not = "no General MIDI SoundFont is installed";
      return;
    }
    char pattern[] = "/tmp/tessivo-e2e-XXXXXX";
    folder = mkdtemp(pattern);
    for (const char* part : {"/runtime", "/home", "/config"})
      std::filesystem::create_directory(folder + part);
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    // The program started here must find no window of the user's to hand its song to.
    const std::string no_bus = bus.Start();
    setenv("DBUS_SESSION_BUS_ADDRESS", (no_bus.empty() ? bus.Address() : bus.DeadAddress()).c_str(),
           1);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      why_not = "no pipe";
      return;
    }
    display.Start({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp"});
    close(pipe_fds[1]);
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10'000) > 0 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (number.empty()) {
      why_not = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    setenv("PULSE_SERVER", ("unix:" + folder + "/runtime/pulse.socket").c_str(), 1);
    sound.emplace(folder + "/runtime/pulse.socket", kSink);
    if (!sound->Start()) why_not = "the PulseAudio server did not start";
  }

  ~Servers() {
    if (sound) sound->Stop();
    display.Stop();
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

Servers* servers = nullptr;

// Three seconds of piano chords.
std::string Chords() {
  testing::Track track;
  track.Program(0, 0, 0);
  for (int chord = 0; chord < 6; ++chord) {
    for (int key : {60, 64, 67}) track.NoteOn(0, 0, key + chord, 110);
    track.NoteOff(480, 0, 60 + chord);
    for (int key : {64, 67}) track.NoteOff(0, 0, key + chord);
  }
  const testing::Bytes file = testing::Smf(0, 480, {track.End()});
  return std::string(file.begin(), file.end());
}

// Twenty seconds of held chords, one after another.
std::string LongChords() {
  testing::Track track;
  track.Program(0, 0, 19);  // church organ: it sounds as long as the keys are held
  for (int chord = 0; chord < 20; ++chord) {
    for (int key : {60, 64, 67}) track.NoteOn(0, 0, key + chord % 5, 100);
    track.NoteOff(960, 0, 60 + chord % 5);
    for (int key : {64, 67}) track.NoteOff(0, 0, key + chord % 5);
  }
  const testing::Bytes file = testing::Smf(0, 480, {track.End()});
  return std::string(file.begin(), file.end());
}

// Records the sink's monitor into `path`. The recorder asks for 10 ms: a null sink renders in
// blocks as long as the lowest latency its clients ask for (up to 2 s with none), and a stream
// that starts would wait for the next block, as on a sound card it does not.
bool Record(ChildProcess& recorder, const std::string& path) {
  return recorder.Start({"parec", "-d", std::string(kSink) + ".monitor", "--format=s16le",
                         "--rate=44100", "--channels=2", "--latency-msec=10"},
                        path);
}

// Largest sample of 16-bit stereo audio.
int Peak(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  int peak = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

// Loudest sample of 16-bit stereo audio from byte `from` on (to the end when `to` is 0).
int PeakBetween(const std::string& path, std::size_t from, std::size_t to) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  int peak = 0;
  const std::size_t end = to == 0 ? bytes.size() : std::min(to, bytes.size());
  for (std::size_t i = from & ~std::size_t{3}; i + 1 < end; i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

// Root mean square of 16-bit stereo audio between two byte offsets.
double RmsBetween(const std::string& path, std::size_t from, std::size_t to) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = from & ~std::size_t{3}; i + 1 < std::min(to, bytes.size()); i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                  static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    sum += static_cast<double>(sample) * sample;
    ++count;
  }
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

std::size_t Recorded(const std::string& path) {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(path, ignored);
  return ignored ? 0 : static_cast<std::size_t>(size);
}

// Organ chords four a second for 10 s, 10 s of silence, the chords again for 10 s. Short
// notes: a start inside the song plays the notes from there on, not one held from before.
std::string LoudSilentLoud() {
  testing::Track track;
  track.Program(0, 0, 19);
  std::uint32_t rest = 0;
  for (int stretch = 0; stretch < 2; ++stretch) {
    for (int chord = 0; chord < 40; ++chord) {
      for (int key : {48, 55, 60, 64}) track.NoteOn(key == 48 ? rest : 0, 0, key, 100);
      rest = 0;
      track.NoteOff(240, 0, 48);
      for (int key : {55, 60, 64}) track.NoteOff(0, 0, key);
    }
    rest = 9600;
  }
  const testing::Bytes file = testing::Smf(0, 480, {track.End()});
  return std::string(file.begin(), file.end());
}

class EndToEnd : public testing::FormTest {
 protected:
  void SetUp() override {
    if (!servers->why_not.empty()) GTEST_SKIP() << servers->why_not;
    // As at the program's start: a stop the last test's song left pending must not reach this
    // test's first tick.
    PlayPending = AutoAdvanceArmed = StopPending = false;
  }
};

TEST_F(EndToEnd, PlayInTheWindowSoundsOnTheDesktopsAudio) {
  tree_.File("start/chords.mid", Chords());
  // The device the user would have: the built-in synthesizer, on the private sound server.
  FormSetup as_installed;
  as_installed.player_choice_path = QString::fromStdString(tree_.Path("config/player.conf"));
  TForm1* form = Create("start", std::move(as_installed));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->FileListBox1->SetItemIndex(0);

  const std::string recording = servers->folder + "/recording.raw";
  ChildProcess recorder;
  ASSERT_TRUE(Record(recorder, recording));
  TMediaPlayer* player = form->MediaPlayer1;
  QTest::mouseClick(player, Qt::LeftButton, {}, player->ButtonRect(btPlay).center());

  // The synthesizer may still be loading its SoundFont: the song starts once it is ready.
  for (int i = 0; i < 300 && !(player->Mode() == mpPlaying && player->Position() >= 2000); ++i) {
    QTest::qWait(50);
  }
  EXPECT_EQ(player->Mode(), mpPlaying);
  EXPECT_GE(player->Position(), 2000);
  EXPECT_EQ(form->windowTitle().toStdString(), "Tessivo...Playing  [MaxPoly: 3 ]");
  QTest::qWait(300);
  recorder.Stop();
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front().text;
  EXPECT_GT(Peak(recording), 1000) << "the monitor of the sink recorded silence";
  form->close();
}

TEST_F(EndToEnd, PauseSeekAndLevelKeysChangeWhatSounds) {
  tree_.File("start/loud-silent-loud.mid", LoudSilentLoud());
  FormSetup as_installed;
  as_installed.player_choice_path = QString::fromStdString(tree_.Path("config/player.conf"));
  TForm1* form = Create("start", std::move(as_installed));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->FileListBox1->SetItemIndex(0);
  form->FileListBox1->setFocus();

  const std::string recording = servers->folder + "/keys.raw";
  ChildProcess recorder;
  ASSERT_TRUE(Record(recorder, recording));
  TMediaPlayer* player = form->MediaPlayer1;
  QTest::mouseClick(player, Qt::LeftButton, {}, player->ButtonRect(btPlay).center());
  form->FileListBox1->setFocus();
  for (int i = 0; i < 300 && !(player->Mode() == mpPlaying && player->Position() >= 1500); ++i) {
    QTest::qWait(50);
  }
  ASSERT_EQ(player->Mode(), mpPlaying);

  // The stretches are timed by the sound server's own clock, the recording (the recorder asks
  // for a short latency, so that what it has written is what was just heard), and placed in the
  // song by the position the player reports, which is where the song is heard. A busy machine
  // then only makes the test slower: a stretch meant to sound lasts until the song has been
  // heard to move that long, however long the output takes to refill its buffer after a resume
  // or a seek. A song that stops moving for kPatience fails the test.
  constexpr auto kPatience = std::chrono::seconds(20);
  const auto bytes_of = [](int ms) { return static_cast<std::size_t>(ms) * 44'100 / 1000 * 4; };
  // Until `ms` more of sound is recorded and `also` holds; false when that took over kPatience.
  const auto wait_heard = [&](int ms, const std::function<bool()>& also) {
    const std::size_t until = Recorded(recording) + bytes_of(ms);
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (Recorded(recording) < until || !also()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      QTest::qWait(10);
    }
    return true;
  };
  struct Stretch {
    bool heard = false;  // the recording and, for a stretch meant to sound, the song went on
    int peak = 0;
    double rms = 0;
    std::int32_t from_ms = 0;  // the song's place as the stretch began and ended
    std::int32_t to_ms = 0;
  };
  // `settle_ms` of sound goes by, then `listen_ms` is measured; a `playing` stretch lasts until
  // the song has also been heard to move `listen_ms`.
  const auto listen = [&](int settle_ms, int listen_ms, bool playing) {
    Stretch stretch;
    stretch.heard = wait_heard(settle_ms, [] { return true; });
    const std::size_t from = Recorded(recording);
    stretch.from_ms = player->Position();
    stretch.heard =
        wait_heard(listen_ms,
                   [&] { return !playing || player->Position() - stretch.from_ms >= listen_ms; }) &&
        stretch.heard;
    const std::size_t to = Recorded(recording);
    stretch.to_ms = player->Position();
    stretch.peak = PeakBetween(recording, from, to);
    stretch.rms = RmsBetween(recording, from, to);
    return stretch;
  };
  const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(form->FileListBox1, k, modifiers);
  };
  const auto where = [](const Stretch& stretch) {
    return "(song heard from " + std::to_string(stretch.from_ms) + " to " +
           std::to_string(stretch.to_ms) + " ms)";
  };

  const Stretch playing = listen(0, 500, true);
  key(Qt::Key_Space);
  const TMPModes paused_mode = player->Mode();
  const Stretch paused = listen(2000, 700, false);
  key(Qt::Key_Space);
  const TMPModes resumed_mode = player->Mode();
  const Stretch resumed = listen(600, 500, true);
  // From about 3 s into the silent stretch, then into the second chords; back 5 s for the level,
  // so that both levels are measured well before the song's end.
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  const std::int32_t silent_at = player->Position();
  const Stretch silent_stretch = listen(2000, 700, false);
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  const Stretch second_chord = listen(800, 600, true);
  key(Qt::Key_Left);
  const Stretch full = listen(800, 1000, true);
  for (int step = 0; step < 5; ++step) key(Qt::Key_Minus);  // 50 %
  const Stretch half = listen(800, 1000, true);
  recorder.Stop();
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front().text;
  form->close();

  for (const Stretch* stretch :
       {&playing, &paused, &resumed, &silent_stretch, &second_chord, &full, &half}) {
    EXPECT_TRUE(stretch->heard) << "the song or the recording stood still for " << kPatience.count()
                                << " s " << where(*stretch);
  }
  EXPECT_GT(playing.peak, 1000) << "the chord did not sound " << where(playing);
  EXPECT_EQ(paused_mode, mpPaused);
  EXPECT_EQ(paused.to_ms, paused.from_ms) << "paused, yet the song moved";
  // A pause or a jump ends every sound at once, reverberation included.
  const int quiet = std::max(playing.peak / 20, 100);
  EXPECT_LT(paused.peak, quiet) << "paused, yet it sounded";
  EXPECT_EQ(resumed_mode, mpPlaying);
  EXPECT_GT(resumed.peak, 1000) << "resumed, yet silent " << where(resumed);
  EXPECT_GE(silent_at, 11'000);
  EXPECT_LT(silent_at, 16'000);
  EXPECT_LT(silent_stretch.to_ms, 20'000)
      << "the silent stretch was left " << where(silent_stretch);
  EXPECT_LT(silent_stretch.peak, quiet)
      << "a seek into the silent stretch still sounded " << where(silent_stretch);
  EXPECT_GE(second_chord.from_ms, 20'000);
  EXPECT_GT(second_chord.peak, 1000)
      << "a seek into the second chord stayed silent " << where(second_chord);
  EXPECT_GE(full.from_ms, 20'000);
  EXPECT_LT(half.to_ms, 30'000) << "the level was measured past the song's end " << where(half);
  EXPECT_LT(half.rms, full.rms * 0.7) << "minus did not lower the level";
  EXPECT_GT(half.rms, full.rms * 0.15) << "minus silenced the song";
}

TEST_F(EndToEnd, SoundServerThatGoesAwayStopsTheSongOnceAndItPlaysOnWhenTheServerIsBack) {
  tree_.File("start/long.mid", LongChords());
  FormSetup as_installed;
  as_installed.player_choice_path = QString::fromStdString(tree_.Path("config/player.conf"));
  TForm1* form = Create("start", std::move(as_installed));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->FileListBox1->SetItemIndex(0);
  TMediaPlayer* player = form->MediaPlayer1;
  QTest::mouseClick(player, Qt::LeftButton, {}, player->ButtonRect(btPlay).center());
  for (int i = 0; i < 300 && !(player->Mode() == mpPlaying && player->Position() >= 1500); ++i) {
    QTest::qWait(50);
  }
  ASSERT_EQ(player->Mode(), mpPlaying)
      << (boxes_.Shown().empty() ? "no message" : boxes_.Shown().front().text);

  servers->sound->Stop();
  for (int i = 0; i < 200 && player->Mode() == mpPlaying; ++i) QTest::qWait(50);
  ASSERT_EQ(player->Mode(), mpStopped);
  const std::int32_t stopped_at = player->Position();
  EXPECT_GE(stopped_at, 1000);
  // News that asks nothing: said in the window, with no box to answer.
  const auto* notice = form->findChild<WindowOverlay*>();
  for (int i = 0; i < 100 && notice->Text().isEmpty(); ++i) QTest::qWait(50);
  EXPECT_TRUE(notice->Text().startsWith("The sound output was lost"))
      << notice->Text().toStdString();
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Shown().front().text;
  EXPECT_EQ(form->windowTitle().toStdString(), "Tessivo...Stopped  [MaxPoly: 3 ]");

  ASSERT_TRUE(servers->sound->Start());
  const std::string recording = servers->folder + "/after-restart.raw";
  ChildProcess recorder;
  ASSERT_TRUE(Record(recorder, recording));
  // The synthesizer finds the server by itself, and the song goes on from where it stopped.
  for (int i = 0;
       i < 400 && !(player->Mode() == mpPlaying && player->Position() >= stopped_at + 1500); ++i) {
    QTest::qWait(50);
  }
  EXPECT_EQ(player->Mode(), mpPlaying);
  EXPECT_GE(player->Position(), stopped_at + 1500);
  EXPECT_LT(player->Position(), stopped_at + 15'000);
  recorder.Stop();
  EXPECT_GT(Peak(recording), 1000) << "nothing sounded after the server came back";
  EXPECT_TRUE(boxes_.Shown().empty());
  form->close();
}

TEST_F(EndToEnd, ASongOnTheCommandLinePlaysAtOnce) {
  tree_.File("start/songs/chords.mid", Chords());
  // The settings show another folder: the path is read from where the program was started.
  const std::string elsewhere = tree_.Folder("start/elsewhere");
  WriteSettings(start_, testing::RecordBytes(elsewhere, '/', '/', '/', elsewhere, ""));
  tree_.Enter("start");

  const std::string recording = servers->folder + "/command-line.raw";
  ChildProcess recorder;
  ASSERT_TRUE(Record(recorder, recording));
  ChildProcess program;
  ASSERT_TRUE(program.Start({TESSIVO_PROGRAM, "songs/chords.mid"}));
  // No press of Play: the synthesizer loads its SoundFont, then the song sounds.
  for (int i = 0; i < 300 && Peak(recording) <= 1000; ++i) QTest::qWait(50);
  // Ended from outside, as the desktop session ends it: the window closes as by its close
  // button, saving the settings, and the program ends with 0 once all has stopped.
  EXPECT_EQ(program.StopWith(SIGTERM), 0);
  recorder.Stop();
  EXPECT_GT(Peak(recording), 1000) << "the song given on the command line did not sound";
  const std::string saved = testing::ReadBytes(start_ + "/kelv.cfg");
  EXPECT_EQ(saved.substr(0, saved.find('\0')), tree_.Path("start/songs"));
}

}  // namespace
}  // namespace tessivo

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tessivo::Servers servers;
  // Listing the tests (as the build does) starts no servers.
  if (GTEST_FLAG_GET(list_tests)) {
    servers.why_not = "only listing";
  } else {
    servers.Start();
  }
  tessivo::servers = &servers;
  if (!servers.why_not.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int result = 0;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    result = RUN_ALL_TESTS();
  }
  return result;
}
