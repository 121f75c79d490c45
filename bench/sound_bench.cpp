// The built-in synthesizer on a busy machine, against FluidSynth's own command-line player:
// a dense song played on a PulseAudio server of the benchmark's own (a null sink, recorded
// from its monitor) while one busy loop runs on every core. For each player it prints how long
// the recorded sound lasts against the same song rendered without load, and the silent gaps of
// more than 20 ms within the song's length. Then, with the machine quiet again, how long a Play
// takes from the command to its first sound in the recording, from a closed stream: for a song
// loaded well before, and for a song loaded and played at once, as the window's Play does (two
// songs with other instruments taking turns, so that each load has its instruments to read).
//
// With `stack`, the same start of a song loaded before, with the GM SoundFont alone and
// with a stack of 10 SoundFonts (8 small ones of a few presets each over Debian's GS and GM
// ones, as a user who adds SoundFonts of single instruments has it), and the ratio.
//
//   sound_bench [SECONDS]    (the song's length, 60 by default)
//   sound_bench starts       (the starts only)
//   sound_bench stack        (the starts of a song loaded before, 1 and 10 SoundFonts)

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "fluidsynth_device.h"
#include "private_sound_server.h"
#include "sf2_builder.h"
#include "smf_builder.h"
#include "soundfont_search.h"

namespace {

using tessivo::FluidSynthDevice;
using tessivo::bench::SinkRecorder;
using tessivo::testing::ChildProcess;
using tessivo::testing::Track;

constexpr int kRate = FluidSynthDevice::kSampleRate;
constexpr const char* kSink = "tessivo_bench";
constexpr int kSilentSample = 1;                 // of 32767: what an underrun leaves
constexpr std::int64_t kGapFrames = kRate / 50;  // 20 ms
constexpr auto kTail = std::chrono::milliseconds(2500);

// An organ chord held from start to end under fast chords on eight more channels and drums: the
// synth always has a lot to do, and the sound never rests by itself.
tessivo::testing::Bytes DenseSong(int seconds, int program_shift = 0) {
  const int beats = seconds * 2;  // 120 bpm, division 480
  std::vector<Track> tracks(10);
  tracks[0].Program(0, 0, (19 + program_shift) % 128);
  for (int beat = 0; beat < beats; beat += 2) {
    const int root = 48 + beat % 7;
    for (int key : {root, root + 4, root + 7}) tracks[0].NoteOn(0, 0, key, 90);
    for (int key : {root, root + 4, root + 7}) tracks[0].NoteOff(key == root ? 960 : 0, 0, key);
  }
  const int programs[] = {0, 48, 24, 33, 56, 73, 11, 40};
  for (int part = 1; part <= 8; ++part) {
    Track& track = tracks[part];
    track.Program(0, part, (programs[part - 1] + program_shift) % 128);
    for (int step = 0; step < beats * 4; ++step) {
      const int root = 55 + (step * part) % 12;
      for (int key : {root, root + 3, root + 7, root + 12}) track.NoteOn(0, part, key, 70);
      for (int key : {root, root + 3, root + 7, root + 12}) {
        track.NoteOff(key == root ? 120 : 0, part, key);
      }
    }
  }
  for (int step = 0; step < beats * 4; ++step) {
    tracks[9].NoteOn(0, 9, 42, 80);
    if (step % 4 == 0) tracks[9].NoteOn(0, 9, 36, 100);
    tracks[9].NoteOff(120, 9, 42);
  }
  tessivo::testing::Bytes file = tessivo::testing::Header(1, 10, 480);
  for (Track& track : tracks) tessivo::testing::Append(file, track.End().Chunk());
  return file;
}

struct Sound {
  double seconds = 0;  // from the first sound to the last
  int gaps = 0;        // silences of more than 20 ms between them
  double gap_seconds = 0;
  double longest_gap_ms = 0;
  std::vector<double> gap_starts;  // seconds after the first sound
};

// Gaps are looked for within the song's own length after its first sound; what follows is
// the fading of its last notes.
Sound Measure(const std::vector<std::int16_t>& samples, double song_seconds) {
  const std::size_t frames = samples.size() / 2;
  const auto silent = [&](std::size_t frame) {
    return std::abs(samples[2 * frame]) <= kSilentSample &&
           std::abs(samples[2 * frame + 1]) <= kSilentSample;
  };
  std::size_t first = 0, last = frames;
  while (first < frames && silent(first)) ++first;
  while (last > first && silent(last - 1)) --last;
  Sound sound;
  sound.seconds = static_cast<double>(last - first) / kRate;
  std::size_t run = 0;
  const std::size_t song_end =
      std::min(last, first + static_cast<std::size_t>(song_seconds * kRate));
  for (std::size_t frame = first; frame < song_end; ++frame) {
    if (silent(frame)) {
      ++run;
      continue;
    }
    if (run > static_cast<std::size_t>(kGapFrames)) {
      ++sound.gaps;
      sound.gap_seconds += static_cast<double>(run) / kRate;
      sound.longest_gap_ms = std::max(sound.longest_gap_ms, 1000.0 * run / kRate);
      sound.gap_starts.push_back(static_cast<double>(frame - run - first) / kRate);
    }
    run = 0;
  }
  return sound;
}

std::shared_ptr<const tessivo::SongEvents> Events(const tessivo::testing::Bytes& file) {
  auto song = std::make_shared<tessivo::SongEvents>();
  tessivo::BuildSongEvents(file, *song);
  return song;
}

// The song rendered into memory, as fast as the machine goes: the length to compare against.
std::vector<std::int16_t> RenderWithoutLoad(const tessivo::testing::Bytes& file) {
  tessivo::SynthOptions options;
  options.audio_output = false;
  FluidSynthDevice device(options);
  device.WaitUntilSettled();
  device.Load(Events(file));
  device.Play();
  std::vector<float> left(512), right(512);
  std::vector<std::int16_t> samples;
  std::int64_t tail = -1;
  while (tail < kRate * 3) {
    device.Render(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
      samples.push_back(static_cast<std::int16_t>(std::clamp(left[i], -1.0f, 1.0f) * 32767));
      samples.push_back(static_cast<std::int16_t>(std::clamp(right[i], -1.0f, 1.0f) * 32767));
    }
    if (device.Finished()) tail = tail < 0 ? 0 : tail + 512;
  }
  return samples;
}

// One busy loop per core, as separate processes at normal priority.
class BusyMachine {
 public:
  BusyMachine() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyMachine() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> children_;
};

void PlayOnDevice(const tessivo::testing::Bytes& file, int buffer_ms) {
  tessivo::SynthOptions options;
  options.audio_drivers = {"pulseaudio"};
  options.buffer_ms = buffer_ms;
  FluidSynthDevice device(options);
  device.WaitUntilSettled();
  while (device.StreamOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  device.Load(Events(file));
  device.Play();
  while (!device.Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(kTail);
}

void PlayOnCommandLine(const std::string& soundfont, const std::string& song) {
  ChildProcess player;
  player.Start({"fluidsynth", "-ni", "-q", "-a", "pulseaudio", "-r", "44100", soundfont, song});
  player.Wait();
  std::this_thread::sleep_for(kTail);
}

// Play from a closed stream to its first sound in the recording, in ms; the songs in turn.
std::vector<double> StartLatencies(const std::vector<tessivo::testing::Bytes>& files,
                                   const std::string& folder, bool load_at_once,
                                   std::vector<std::string> soundfonts = {}) {
  tessivo::SynthOptions options;
  options.audio_drivers = {"pulseaudio"};
  options.soundfonts = std::move(soundfonts);
  FluidSynthDevice device(options);
  device.WaitUntilSettled();
  SinkRecorder recorder(kSink, folder + "/starts.raw");
  std::vector<double> latencies;
  for (int round = 0; round < 10; ++round) {
    const auto song = Events(files[static_cast<std::size_t>(round) % files.size()]);
    if (!load_at_once) device.Load(song);
    while (device.StreamOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t at = recorder.BytesSoFar();
    if (load_at_once) device.Load(song);
    device.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::vector<std::int16_t> after = recorder.SamplesFrom(at / 4 * 4);
    std::size_t frame = 0;
    while (frame * 2 + 1 < after.size() && std::abs(after[frame * 2]) <= kSilentSample &&
           std::abs(after[frame * 2 + 1]) <= kSilentSample) {
      ++frame;
    }
    latencies.push_back(1000.0 * frame / kRate);
    device.Stop();
  }
  recorder.Stop();
  return latencies;
}

// Eight small SoundFonts in `folder`, each with a few melodic presets (some the dense song
// plays) and a kit, top first, over the default stack.
std::vector<std::string> StackOfTen(const std::string& folder) {
  std::vector<std::string> stack;
  constexpr int kSmallOnes = 8;
  for (int i = 0; i < kSmallOnes; ++i) {
    const std::string path = folder + "/small-" + std::to_string(i) + ".sf2";
    tessivo::testing::WriteSf2File(path,
                                   {{"Small A", 0, i * 16 + 5},
                                    {"Small B", 8, i * 16 + 9},
                                    {"Small C", 0, (i * 16 + 33) % 128},
                                    {"Small Kit", 128, 8 + i}},
                                   tessivo::testing::Sf2Samples::kOnePerPreset);
    stack.push_back(path);
  }
  const std::vector<std::string> base = tessivo::DefaultSoundFontStack();
  stack.insert(stack.end(), base.begin(), base.end());
  return stack;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

void PrintStarts(const char* what, std::vector<double> starts) {
  std::sort(starts.begin(), starts.end());
  std::printf(
      "Play from a closed stream to the first sound recorded (no load), %s, 10 starts: "
      "median %.1f ms, longest %.1f ms\n",
      what, starts[starts.size() / 2], starts.back());
}

int main(int argc, char** argv) {
  const bool starts_only = argc > 1 && std::string(argv[1]) == "starts";
  const bool stack_only = argc > 1 && std::string(argv[1]) == "stack";
  const int seconds =
      argc > 1 && !starts_only && !stack_only ? std::max(5, std::atoi(argv[1])) : 60;
  for (const char* program : {"pulseaudio", "parec", "pactl"}) {
    if (!tessivo::bench::PrivateSoundServer::Installed(program)) {
      std::printf("%s is not installed\n", program);
      return 1;
    }
  }
  const std::string soundfont = tessivo::FindSoundFont();
  if (soundfont.empty()) {
    std::printf("no General MIDI SoundFont is installed\n");
    return 1;
  }
  char pattern[] = "/tmp/tessivo-sound-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  tessivo::bench::PrivateSoundServer server;
  if (!server.Start(folder, kSink)) {
    std::printf("the PulseAudio server did not start\n");
    return 1;
  }

  const tessivo::testing::Bytes file = DenseSong(seconds);
  // Play to first sound, with the machine quiet; then the benchmark's folder goes.
  const auto measure_starts_and_finish = [&] {
    PrintStarts("song loaded before", StartLatencies({file}, folder, false));
    PrintStarts("song loaded with the Play, two songs in turn",
                StartLatencies({file, DenseSong(seconds, 3)}, folder, true));
    server.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
  };
  if (starts_only) return measure_starts_and_finish();
  if (stack_only) {
    const std::vector<std::string> ten = StackOfTen(folder);
    const std::vector<double> one = StartLatencies({file}, folder, false, {soundfont});
    const std::vector<double> stacked = StartLatencies({file}, folder, false, ten);
    PrintStarts("song loaded before, 1 SoundFont", one);
    PrintStarts("song loaded before, a stack of 10 SoundFonts", stacked);
    std::printf("10 SoundFonts / 1: median %.2f, longest %.2f; goal 50 ms\n",
                Median(stacked) / Median(one),
                *std::max_element(stacked.begin(), stacked.end()) /
                    *std::max_element(one.begin(), one.end()));
    server.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
  }
  const std::string song_path = folder + "/dense.mid";
  std::ofstream(song_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const Sound reference = Measure(RenderWithoutLoad(file), seconds);

  struct Player {
    std::string name;
    std::function<void()> play;
  };
  std::vector<Player> players = {
      {"Tessivo, " + std::to_string(tessivo::SynthOptions::kDefaultBufferMs) + " ms buffer",
       [&] { PlayOnDevice(file, tessivo::SynthOptions::kDefaultBufferMs); }},
      {"Tessivo, 64-frame period", [&] { PlayOnDevice(file, 1); }},
  };
  if (tessivo::bench::PrivateSoundServer::Installed("fluidsynth")) {
    players.push_back(
        {"fluidsynth command line", [&] { PlayOnCommandLine(soundfont, song_path); }});
  }
  std::printf("song: %d s of dense chords; rendered without load its sound lasts %.3f s\n", seconds,
              reference.seconds);
  std::printf("load: one busy loop on each of %u cores\n\n", std::thread::hardware_concurrency());
  std::printf("%-28s %10s %8s %8s %10s %12s\n", "player", "sound s", "ratio", "gaps", "gaps s",
              "longest ms");
  for (const Player& player : players) {
    SinkRecorder recorder(kSink, folder + "/recording.raw");
    {
      BusyMachine busy;
      player.play();
    }
    const Sound sound = Measure(recorder.Stop(), seconds);
    std::printf("%-28s %10.3f %8.4f %8d %10.3f %12.1f  ", player.name.c_str(), sound.seconds,
                sound.seconds / reference.seconds, sound.gaps, sound.gap_seconds,
                sound.longest_gap_ms);
    for (std::size_t i = 0; i < std::min<std::size_t>(3, sound.gap_starts.size()); ++i) {
      std::printf("%s%.2f s", i == 0 ? "first at " : ", ", sound.gap_starts[i]);
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  std::printf("\n");
  return measure_starts_and_finish();
}
