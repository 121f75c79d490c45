// Cost of turning a song file into the devices' event list. Open does it on the GUI thread for
// songs up to 256 KiB; for larger ones it only reads the length there (the "LengthOnly" case) and
// leaves the list to a thread of its own.

#include <benchmark/benchmark.h>

#include "generated_song.h"
#include "song_events.h"

namespace {

using tessivo::testing::Bytes;
using tessivo::testing::GenerateSong;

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
