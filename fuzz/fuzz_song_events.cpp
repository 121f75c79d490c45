// libFuzzer target: the devices' own reader of song files. Any bytes give a song whose events
// and texts are in time order and inside their tables, and whose length is the analysis's
// length.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "analysis.h"
#include "riff_midi.h"
#include "song_events.h"
#include "song_input.h"
#include "song_state.h"

namespace {

using namespace tessivo;

using fuzz::Check;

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
  previous = 0;
  for (const SongText& text : song.texts) {
    Check(text.micros >= previous);
    previous = text.micros;
    Check(text.micros <= song.length_micros);
    Check(text.offset + std::uint64_t{text.size} <= song.text_bytes.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= static_cast<std::size_t>(kMidiFileBufferSize)) return 0;
  // The devices read the song inside a RIFF MIDI file, as the analysis does.
  const std::span<const std::uint8_t> file = UnwrapRiffMidi(std::span(data, size)).song;
  SongEvents song;
  const SongReadResult result = BuildSongEvents(file, song);
  CheckSong(song);
  SongEvents length_only;
  Check(BuildSongEvents(file, length_only, SongDetail::kLengthOnly) == result);
  Check(length_only.length_micros == song.length_micros);
  if (result == SongReadResult::kRead) {
    fuzz::AnalyseInput(data, size);
    Check(song.LengthMs() == Song.SongLengthMs);
  }
  return 0;
}
