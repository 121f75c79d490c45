// libFuzzer target: the devices' own reader of song files. Any bytes give a song whose events
// are in time order and inside their tables, and whose length is the analysis's length.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "analysis.h"
#include "song_events.h"
#include "song_state.h"

namespace {

using namespace tessivo;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckSong(const SongEvents& song) {
  std::int64_t previous = 0;
  for (const SongEvent& event : song.events) {
    Check(event.micros >= previous);
    previous = event.micros;
    Check(event.micros <= song.length_micros);
    if (event.kind == SongEventKind::kSysex) {
      Check(event.value < song.sysex.size());
      const SysexSpan& span = song.sysex[event.value];
      Check(span.offset + std::uint64_t{span.size} <= song.sysex_bytes.size());
    }
  }
}

// The analysis's length of the same bytes, as LoadSong would find it.
std::int64_t AnalysedLengthMs(const std::uint8_t* data, std::size_t size) {
  if (!Song.MidiFileBuffer) {
    Check(AllocateMidiFileBuffer());
    ClearSegmentTables();
  }
  std::memset(Song.MidiFileBuffer.get(), 0, Song.SongSize);
  for (auto& timeline : Song.ProgramTimeline) {
    std::memset(timeline.data(), kNoProgram, Song.SegmentCount + 1);
  }
  std::memcpy(Song.MidiFileBuffer.get(), data, size);
  Song.SongSize = static_cast<std::int32_t>(size);
  AnalyseSong();
  return Song.SongLengthMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= static_cast<std::size_t>(kMidiFileBufferSize)) return 0;
  const std::span<const std::uint8_t> file(data, size);
  SongEvents song;
  const SongReadResult result = BuildSongEvents(file, song);
  CheckSong(song);
  SongEvents length_only;
  Check(BuildSongEvents(file, length_only, SongDetail::kLengthOnly) == result);
  Check(length_only.length_micros == song.length_micros);
  if (result == SongReadResult::kRead) Check(song.LengthMs() == AnalysedLengthMs(data, size));
  return 0;
}
