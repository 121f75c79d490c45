// The gap between two songs: from the end of one song's sound to the next one's first sound,
// recorded from a PulseAudio server of the benchmark's own while the window (offscreen, its own
// folder and configuration) plays a folder of short songs through to the end. Once with repeat
// and shuffle off, where the loop's one-second tick starts each next file, and once with
// repeat all, where the next song follows on the device with no tick.
//
//   song_gap_bench [SONGS]   (songs in the folder, 5 by default; each lasts 3 s)
//   GAP_AT=1 song_gap_bench   (also where each silence lies, from the first sound)

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "application.h"
#include "form1.h"
#include "playback_session.h"
#include "private_sound_server.h"
#include "smf_builder.h"

namespace {

using tessivo::testing::Track;

constexpr const char* kSink = "tessivo_bench";
constexpr int kRate = 44'100;
constexpr int kSilentLevel = 16;            // of 32767: -66 dB
constexpr std::size_t kWindowFrames = 220;  // 5 ms

// Three seconds of a held chord that changes every half second, with its program: the sound
// never rests within the song, and ends with its last chord's release.
tessivo::testing::Bytes SongOf(int program) {
  Track track;
  track.Program(0, 0, program);
  for (int chord = 0; chord < 6; ++chord) {
    const int root = 52 + chord % 3 * 2;
    for (int key : {root, root + 4, root + 7}) track.NoteOn(0, 0, key, 100);
    for (int key : {root, root + 4, root + 7}) track.NoteOff(key == root ? 480 : 0, 0, key);
  }
  return tessivo::testing::Smf(0, 480, {track.End()});  // 120 bpm: 480 ticks a half second
}

void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The silences between the first sound and the last, in ms, to the window: a window of the
// recording is silent when no sample in it stands above kSilentLevel (a release's last
// whisper is sound; the zero crossings within a sound are not silences).
std::vector<double> Gaps(const std::vector<std::int16_t>& samples) {
  const std::size_t windows = samples.size() / 2 / kWindowFrames;
  const auto loud = [&](std::size_t window) {
    for (std::size_t i = window * kWindowFrames * 2; i < (window + 1) * kWindowFrames * 2; ++i) {
      if (std::abs(samples[i]) > kSilentLevel) return true;
    }
    return false;
  };
  std::size_t first = 0;
  while (first < windows && !loud(first)) ++first;
  std::size_t last = windows;
  while (last > first && !loud(last - 1)) --last;
  std::vector<double> gaps;
  std::size_t quiet = 0;
  for (std::size_t window = first; window < last; ++window) {
    if (!loud(window)) {
      ++quiet;
      continue;
    }
    if (quiet > 0) {
      gaps.push_back(1000.0 * static_cast<double>(quiet * kWindowFrames) / kRate);
      if (std::getenv("GAP_AT")) {
        std::printf("  gap of %.0f ms at %.2f s\n", gaps.back(),
                    static_cast<double>((window - quiet - first) * kWindowFrames) / kRate);
      }
    }
    quiet = 0;
  }
  return gaps;
}

void Print(const char* what, int transitions, std::vector<double> gaps) {
  std::sort(gaps.begin(), gaps.end());
  if (gaps.empty()) {
    std::printf("%-44s %d songs followed: no silence between them (gap 0 ms)\n", what, transitions);
    return;
  }
  std::printf(
      "%-44s %d songs followed: %zu gaps, shortest %.0f ms, median %.0f ms, longest %.0f ms:", what,
      transitions, gaps.size(), gaps.front(), gaps[gaps.size() / 2], gaps.back());
  for (const double gap : gaps) std::printf(" %.0f", gap);
  std::printf("\n");
}

}  // namespace

int main(int argc, char* argv[]) {
  const int songs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5;
  QTemporaryDir folder;
  const std::string root = folder.path().toStdString();
  tessivo::bench::PrivateSoundServer server;
  if (!tessivo::bench::StartInPrivateHome(root, kSink, server)) return 1;
  const std::string songs_folder = root + "/songs";
  std::filesystem::create_directories(songs_folder);
  for (int i = 0; i < songs; ++i) {
    const tessivo::testing::Bytes song = SongOf((i * 17) % 96);
    std::ofstream(songs_folder + "/" + std::string(1, static_cast<char>('a' + i)) + ".mid",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()),
               static_cast<std::streamsize>(song.size()));
  }

  int toolkit_argc = 1;
  QApplication qt(toolkit_argc, argv);
  tessivo::TApplication application;
  application.Initialize();
  tessivo::TForm1* form = nullptr;
  application.CreateForm(form);
  form->DirectoryListBox1->SetDirectory(songs_folder);
  form->FileListBox1->SetDirectory(songs_folder);
  RunEventsFor(1000);

  const auto measure = [&](tessivo::RepeatMode repeat, const char* what) {
    form->Session().SetRepeat(repeat);
    form->FileListBox1->SetItemIndex(0);
    tessivo::bench::SinkRecorder recorder(kSink, root + "/gap.raw");
    form->MediaPlayer1->Click(tessivo::btPlay);
    // Every song through (3 s each), and the ticks that start them.
    const int run_ms = songs * 3000 + songs * 1200 + 500;
    RunEventsFor(run_ms);
    form->MediaPlayer1->Click(tessivo::btStop);
    RunEventsFor(300);
    // Without repeat the folder's last song ends it; with repeat all the songs go on round.
    const int transitions = repeat == tessivo::RepeatMode::kOff ? songs - 1 : run_ms / 3000 - 1;
    Print(what, transitions, Gaps(recorder.Stop()));
  };
  std::printf("%d songs of 3 s each, played through in the window\n", songs);
  measure(tessivo::RepeatMode::kOff, "repeat off (the loop's tick starts each):");
  measure(tessivo::RepeatMode::kAll, "repeat all (the next follows on the device):");
  form->Session().SetRepeat(tessivo::RepeatMode::kOff);
  form->close();
  server.Stop();
  return 0;
}
