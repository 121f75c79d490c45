// How long a press of Play holds the GUI thread, on the largest song, in the window as the
// program makes it (offscreen, its own folder and configuration), split into the parts that
// run there: the analysis with the text list and the rows, the player's Open, the rest. Then
// how long a press of Play takes to its first sound, recorded from the sound server's sink,
// each from a stopped song whose stream has closed.
//
//   play_press_bench [SONG [SONG...]]   the first song is pressed (the largest the player takes
//                                       unless given); each further one is started once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis.h"
#include "application.h"
#include "form1.h"
#include "generated_song.h"
#include "private_sound_server.h"
#include "song_file.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Deliver() {
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

constexpr const char* kSink = "tessivo_bench";
constexpr int kRate = 44'100;
constexpr int kSilentSample = 1;  // of 32767
constexpr double kGoalMs = 50;
constexpr double kLongestLeadInMs = 4000;  // songs that start later are not timed

// Milliseconds from `from_byte` of the recording to its first sound, or -1 for none.
double FirstSoundMs(const tessivo::bench::SinkRecorder& recorder, std::size_t from_byte) {
  const std::vector<std::int16_t> after = recorder.SamplesFrom(from_byte / 4 * 4);
  for (std::size_t frame = 0; frame * 2 + 1 < after.size(); ++frame) {
    if (std::abs(after[frame * 2]) > kSilentSample ||
        std::abs(after[frame * 2 + 1]) > kSilentSample)
      return 1000.0 * static_cast<double>(frame) / kRate;
  }
  return -1;
}

// When the first note of the song at `path` is due, in milliseconds of song time; -1 for none.
double FirstNoteMs(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  tessivo::SongEvents song;
  if (!tessivo::ReadSongFile(path, bytes).empty() || !tessivo::ReadSong(path, bytes, song).empty()) {
    return -1;
  }
  for (const tessivo::SongEvent& event : song.events) {
    if (event.kind == tessivo::SongEventKind::kChannel && (event.Status() >> 4) == 0x9 &&
        event.Data2() > 0) {
      return static_cast<double>(event.micros) / 1000.0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir folder;
  const std::string root = folder.path().toStdString();
  // The built-in synthesizer needs a sound server to take Play; a private one keeps the
  // user's sound out of it and lets a machine without a server measure too.
  tessivo::bench::PrivateSoundServer server;
  if (!tessivo::bench::StartInPrivateHome(root, kSink, server)) return 1;
  // The largest song the player takes, unless a song is given.
  tessivo::testing::Bytes song;
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    song.assign(std::istreambuf_iterator<char>(in), {});
  } else {
    song = tessivo::testing::GenerateSong(24, 85'000, 400);
  }
  const std::string path = root + "/song.mid";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));

  int toolkit_argc = 1;
  QApplication qt(toolkit_argc, argv);
  tessivo::TApplication application;
  application.Initialize();
  tessivo::TForm1* form = nullptr;
  application.CreateForm(form);
  form->DirectoryListBox1->SetDirectory(root);
  form->FileListBox1->SetDirectory(root);
  form->FileListBox1->SetItemIndex(0);

  // A user presses Play once the window has been up for a moment.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  constexpr int kPresses = 9;
  std::vector<double> press, load, open;
  for (int i = 0; i < kPresses; ++i) {
    QElapsedTimer timer;
    timer.start();
    form->MediaPlayer1->Click(tessivo::btPlay);
    Deliver();
    press.push_back(timer.nsecsElapsed() / 1e6);

    timer.restart();
    tessivo::LoadSong(path.c_str());
    load.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    form->MediaPlayer1->Open();
    open.push_back(timer.nsecsElapsed() / 1e6);
    Deliver();
  }
  std::printf("song: %zu bytes; median of %d presses\n", song.size(), kPresses);
  std::printf("press of Play, GUI thread: %7.1f ms (first %.1f ms)\n", Median(press), press[0]);
  std::printf("  analysis, text, rows:    %7.1f ms\n", Median(load));
  std::printf("  player's Open:           %7.1f ms\n", Median(open));

  // The stream closes once a stopped song's last notes have faded; Play then opens it again.
  // With several songs given, each start is of the next one, whose instruments the player
  // has not held before; with one, the same song starts again.
  // Each copy in a folder of its own: a song that ends before it is stopped makes the player
  // go on to the file after it in the list, and another copy there (one it cannot play, say)
  // would start or raise its message box, which nobody answers here.
  std::vector<std::string> starts;
  for (int i = 2; i < argc; ++i) {
    const std::string own_folder = root + "/start" + std::to_string(i);
    std::filesystem::create_directory(own_folder);
    const std::string copy = own_folder + "/song.mid";
    std::filesystem::copy_file(argv[i], copy);
    starts.push_back(copy);
  }
  if (starts.empty()) starts.assign(8, path);
  constexpr int kFadeMs = 3000;
  tessivo::bench::SinkRecorder recorder(kSink, root + "/starts.raw");
  std::vector<double> sound;
  std::vector<std::pair<std::string, double>> slow;  // over the goal, or no sound (-1)
  for (const std::string& start : starts) {
    const std::string name =
        argc > 2 ? std::filesystem::path(argv[2 + (&start - starts.data())]).filename().string()
                 : std::string("song");
    form->MediaPlayer1->Click(tessivo::btStop);
    form->FileListBox1->Update();
    form->FileListBox1->SetFileName(start);
    RunEventsFor(kFadeMs);
    // The song's own silence before its first note is no part of the wait.
    const double first_note_ms = FirstNoteMs(start);
    if (first_note_ms < 0 || first_note_ms > kLongestLeadInMs) {
      std::printf("  start of %s: not measured (first note at %.0f ms)\n", name.c_str(),
                  first_note_ms);
      std::fflush(stdout);
      continue;
    }
    const std::size_t at = recorder.BytesSoFar();
    form->MediaPlayer1->Click(tessivo::btPlay);
    RunEventsFor(800 + static_cast<int>(first_note_ms));
    const double heard = FirstSoundMs(recorder, at);
    // A sound a little before the note is due (the recording's own rounding) is on time.
    const double ms = heard < 0 ? -1 : std::max(0.0, heard - first_note_ms);
    if (heard >= 0) sound.push_back(ms);
    if (heard < 0 || ms > kGoalMs) slow.emplace_back(name, ms);
    // As it goes: a long run stopped early still tells what it measured.
    std::printf("  start of %s: %.1f ms\n", name.c_str(), ms);
    std::fflush(stdout);
  }
  recorder.Stop();
  if (sound.empty()) {
    std::printf("press of Play to first sound: no sound was recorded\n");
  } else {
    std::printf(
        "press of Play to first sound: %5.1f ms median of %zu, at most %.1f ms; goal 50 ms"
        " (ratio %.2f)\n",
        Median(sound), sound.size(), *std::max_element(sound.begin(), sound.end()),
        Median(sound) / kGoalMs);
  }
  for (const auto& [song, ms] : slow) std::printf("  over the goal: %s: %.1f ms\n", song.c_str(), ms);
  form->close();
  return 0;
}
