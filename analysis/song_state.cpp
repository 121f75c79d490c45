/*
 * Defines the program's one song record and its window bindings, and clears the segment tables
 * either whole or in two halves that meet at SegmentCount, which must still describe the tables'
 * contents when a half is cleared.
 */
#include "song_state.h"

#include <algorithm>
#include <cstdlib>

#include "window_parts.h"

namespace tessivo {

// Built at compile time: nothing runs before main, and the tables stay in zero-filled pages
// until they are written.
constinit SongState Song;
constinit WindowParts Window;

void ClearSegmentTables() {
  for (auto& channel : Song.ProgramTimeline) channel.fill(kNoProgram);
  Song.SegmentStarts.fill(0);
}

void ClearSegmentTablesPastSong() {
  const std::int32_t used = std::clamp(Song.SegmentCount, 0, kMaxSegments);
  for (auto& channel : Song.ProgramTimeline) {
    std::fill(channel.begin() + std::max(used, 1), channel.end(), kNoProgram);
  }
  // Index `used` holds the sentinel and is kept; at 65,535 segments the range is empty.
  std::fill(Song.SegmentStarts.begin() + used + 1, Song.SegmentStarts.end(), 0);
}

void ClearSongSegments() {
  const std::int32_t used = std::clamp(Song.SegmentCount, 0, kMaxSegments);
  for (auto& channel : Song.ProgramTimeline) {
    std::fill_n(channel.begin(), std::max(used, 1), kNoProgram);
  }
  // With 3 segments this zeroes starts 0 to 2 and the sentinel at 3.
  std::fill_n(Song.SegmentStarts.begin(), used + 1, 0);
}

bool AllocateMidiFileBuffer() {
  // calloc runs before reset frees any earlier buffer, so both exist briefly.
  Song.MidiFileBuffer.reset(static_cast<std::uint8_t*>(std::calloc(kMidiFileBufferSize, 1)));
  return Song.MidiFileBuffer != nullptr;
}

void FreeMidiFileBuffer() {
  Song.MidiFileBuffer.reset();
}

}  // namespace tessivo
