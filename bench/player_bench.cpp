// Cost of turning a song file into the devices' event list. Open does it on the GUI thread for
// songs up to 256 KiB; for larger ones it only reads the length there (the "LengthOnly" case) and
// leaves the list to a thread of its own.

#include <benchmark/benchmark.h>

#include <random>

#include "smf_builder.h"
#include "song_events.h"

namespace {

using tessivo::testing::Bytes;
using tessivo::testing::Track;

// `tracks` tracks of `notes_per_track` note messages under running status, and a conductor
// track of `tempo_changes` tempo events.
Bytes GenerateSong(int tracks, int notes_per_track, int tempo_changes) {
  std::mt19937 random(42);
  Bytes file = tessivo::testing::Header(1, tracks + 1, 480);
  Track conductor;
  const int spacing = notes_per_track / std::max(1, tempo_changes);
  for (int i = 0; i < tempo_changes; ++i) conductor.Tempo(i == 0 ? 0 : spacing, 400'000 + i * 97);
  tessivo::testing::Append(file, conductor.End().Chunk());
  for (int t = 0; t < tracks; ++t) {
    const int channel = t % 16;
    Track track;
    track.Program(0, channel, t * 7 % 128).NoteOn(0, channel, 60, 90);
    for (int i = 1; i < notes_per_track; ++i) {
      track.Raw({static_cast<std::uint8_t>(random() % 100), static_cast<std::uint8_t>(48 + i % 24),
                 static_cast<std::uint8_t>(i % 2 ? 0 : 90)});
    }
    tessivo::testing::Append(file, track.End().Chunk());
  }
  return file;
}

void BuildEvents(benchmark::State& state, const Bytes& file,
                 tessivo::SongDetail detail = tessivo::SongDetail::kEvents) {
  tessivo::SongEvents song;
  for (auto _ : state) {
    tessivo::BuildSongEvents(file, song, detail);
    benchmark::DoNotOptimize(song.events.data());
  }
  state.counters["events"] = static_cast<double>(song.events.size());
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_TypicalSong(benchmark::State& state) {
  static const Bytes file = GenerateSong(16, 1'200, 20);  // about 60 KB
  BuildEvents(state, file);
}
BENCHMARK(BM_TypicalSong)->Unit(benchmark::kMillisecond);

void BM_LargestSong(benchmark::State& state) {
  static const Bytes file = GenerateSong(24, 85'000, 400);  // just under 6 MiB, two million notes
  BuildEvents(state, file);
}
BENCHMARK(BM_LargestSong)->Unit(benchmark::kMillisecond);

void BM_LargestSongLengthOnly(benchmark::State& state) {
  static const Bytes file = GenerateSong(24, 85'000, 400);
  BuildEvents(state, file, tessivo::SongDetail::kLengthOnly);
}
BENCHMARK(BM_LargestSongLengthOnly)->Unit(benchmark::kMillisecond);

void BM_LargestInPlace(benchmark::State& state) {
  static const Bytes file =
      GenerateSong(16, 5'300, 40);  // about 256 KiB, the largest built within Open
  BuildEvents(state, file);
}
BENCHMARK(BM_LargestInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
