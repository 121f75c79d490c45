// Speed of the whole LoadSong -> AnalyseSong path on generated songs, against a minimal
// loop that only decodes the delta time and status of every event of the same bytes.
// The "vs_minimal" counter is the ratio of the two, measured in the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "analysis.h"
#include "generated_song.h"
#include "smf_builder.h"
#include "song_state.h"

namespace {

using namespace tessivo;
using tessivo::testing::Bytes;
using tessivo::testing::GenerateSong;

// Measures what loading a song costs beyond merely walking its events. Each song is generated on
// first use, kept in memory for MinimalDecode and written to a temporary file for LoadSong.
// BM_LoadAndAnalyse times both readers with its own clock and derives the ratio from the two sums.
// The song functions hold their results in statics shared by the benchmarks, so main deletes the
// files only after the last run.
std::size_t MinimalDecode(const std::uint8_t* data, std::size_t size) {
  std::size_t events = 0;
  // Skips the header chunk: 8 bytes of tag and length plus 6 of data.
  std::size_t pos = 14;
  auto varlen = [&]() {
    std::uint32_t value = 0;
    std::uint8_t byte = 0x80;
    while ((byte & 0x80) && pos < size) {
      byte = data[pos++];
      // Seven bits per byte, high group first: 0x83 0x60 gives 3 * 128 + 96 = 480.
      value = value << 7 | (byte & 0x7F);
    }
    return value;
  };
  while (pos + 8 <= size) {
    // The chunk length is big-endian, so 00 00 01 2C puts the end 300 bytes after the 8-byte chunk
    // head.
    const std::size_t end = pos + 8 +
                            (std::size_t{data[pos + 4]} << 24 | data[pos + 5] << 16 |
                             data[pos + 6] << 8 | data[pos + 7]);
    pos += 8;
    // Running status does not carry over from one track to the next.
    std::uint8_t running = 0;
    while (pos < end && pos < size) {
      benchmark::DoNotOptimize(varlen());
      std::uint8_t status = data[pos];
      if (status & 0x80) {
        ++pos;
        // Meta and system exclusive events leave the remembered channel status as it was.
        if (status < 0xF0) running = status;
      } else {
        // The byte just read is already data. pos stays on it, so the skip below counts it.
        status = running;
      }
      ++events;
      if (status == 0xFF) {
        ++pos;
        // varlen itself moves pos past the length bytes, and C++17 evaluates the right side first,
        // so the jump starts at the payload.
        pos += varlen();
      } else if (status == 0xF0 || status == 0xF7) {
        pos += varlen();
      } else {
        const int kind = status >> 4;
        // Program change and channel pressure carry one data byte, other channel messages two.
        pos += (kind == 0xC || kind == 0xD) ? 1 : 2;
      }
    }
    // The next chunk starts where the length said, wherever the event loop stopped.
    pos = end;
  }
  return events;
}

struct SongFile {
  std::string path;
  Bytes bytes;
};

// The process id in the name keeps simultaneous runs from sharing a file.
SongFile WriteSong(const char* name, Bytes bytes) {
  SongFile file{(std::filesystem::temp_directory_path() /
                 ("tessivo-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".mid"))
                    .string(),
                std::move(bytes)};
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is handed out.
  std::ofstream(file.path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
  return file;
}

const SongFile& Song60k() {
  // 10 tracks of 2000 three-byte notes make about 60 KB.
  static const SongFile song = WriteSong("60k", GenerateSong(10, 2000, 20));
  return song;
}

const SongFile& Song6M() {
  static const SongFile song = WriteSong("6m", GenerateSong(16, 2'000'000 / 16, 400));
  return song;
}

// Takes the song's function, not the song, so registering a benchmark generates nothing.
void BM_MinimalDecode(benchmark::State& state, const SongFile& (*song)()) {
  const Bytes& bytes = song().bytes;
  for (auto _ : state) benchmark::DoNotOptimize(MinimalDecode(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs the minimal loop and the full path on the same song, one after the
// other, so that the ratio holds even when the machine's load changes during the run.
void BM_LoadAndAnalyse(benchmark::State& state, const SongFile& (*song)()) {
  const SongFile& file = song();
  if (!Song.MidiFileBuffer && !AllocateMidiFileBuffer()) state.SkipWithError("no memory");
  ClearSegmentTables();
  double minimal = 0, full = 0;
  for (auto _ : state) {
    // Keeps the minimal loop out of the benchmark's reported time; SecondsSince still measures it.
    state.PauseTiming();
    const auto minimal_start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(MinimalDecode(file.bytes.data(), file.bytes.size()));
    minimal += SecondsSince(minimal_start);
    state.ResumeTiming();
    const auto full_start = std::chrono::steady_clock::now();
    LoadSong(file.path.c_str());
    full += SecondsSince(full_start);
  }
  // Checks what the last LoadSong left in Song, since figures from a rejected or partly read song
  // would mean nothing.
  if (Song.AnalysisError != kNoError ||
      Song.SongSize != static_cast<std::int32_t>(file.bytes.size())) {
    state.SkipWithError("the generated song did not analyse");
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * file.bytes.size());
  state.counters["minimal_ms"] = minimal * 1000 / iterations;
  // Both sums cover the same iterations, so 50 ms against 10 ms gives 5.
  state.counters["vs_minimal"] = full / minimal;
  state.counters["file_bytes"] = static_cast<double>(file.bytes.size());
}

BENCHMARK_CAPTURE(BM_MinimalDecode, song_60k, Song60k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndAnalyse, song_60k, Song60k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimalDecode, song_6m, Song6M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndAnalyse, song_6m, Song6M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If a filter left this song unused, the call creates the file just before it is removed.
  std::filesystem::remove(Song60k().path);
  std::filesystem::remove(Song6M().path);
  return 0;
}
