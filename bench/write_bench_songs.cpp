// Writes the songs of the whole-process benchmark into a folder: tiny.mid, a song a user might
// keep as a ring tone, song-6m.mid, the 6 MB song of the analysis benchmark, and two busy
// songs of about 6 MB, busy-6m.mid and busy-dense-6m.mid, of 25 tracks with controller
// streams and program changes (the second with more of them, from another seed).
//
//   write_bench_songs DIR

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "generated_song.h"
#include "smf_builder.h"

namespace {

using tessivo::testing::Bytes;
using tessivo::testing::Track;

// One track: a name, a program and eight notes.
Bytes TinySong() {
  Track track;
  track.Text(0, "tiny song", 3).Program(0, 0, 73);
  for (int key = 60; key < 68; ++key) track.NoteOn(0, 0, key).NoteOff(96, 0, key);
  return tessivo::testing::Smf(0, 96, {track.End()});
}

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_bench_songs DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // 2,000,000 note messages in 16 tracks and 400 tempo changes, as in analysis_bench.
  if (!WriteFile(dir / "tiny.mid", TinySong()) ||
      !WriteFile(dir / "song-6m.mid", tessivo::testing::GenerateSong(16, 2'000'000 / 16, 400))) {
    std::fprintf(stderr, "write_bench_songs: cannot write into %s\n", argv[1]);
    return 1;
  }
  tessivo::testing::BusyShape busy;
  tessivo::testing::BusyShape dense;
  dense.seed = 1'234;
  dense.program_change_per_mille = 40;
  dense.controller_stream_per_mille = 150;
  dense.bend_stream_per_mille = 60;
  dense.longest_stream = 8;
  if (!WriteFile(dir / "busy-6m.mid", tessivo::testing::GenerateBusySong(busy)) ||
      !WriteFile(dir / "busy-dense-6m.mid", tessivo::testing::GenerateBusySong(dense))) {
    std::fprintf(stderr, "write_bench_songs: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
