#pragma once
// Puts fuzz input into the song buffer as LoadSong does once a file is read, clearing the
// previous input's tables only as far as it wrote them, and analyses it.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis.h"
#include "song_state.h"

namespace tessivo::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// `size` must be below kMidiFileBufferSize.
inline void AnalyseInput(const std::uint8_t* data, std::size_t size) {
  if (!Song.MidiFileBuffer) {
    Check(AllocateMidiFileBuffer());
    ClearSegmentTables();
  }
  for (auto& timeline : Song.ProgramTimeline) {
    std::memset(timeline.data(), kNoProgram, Song.SegmentCount + 1);
  }
  std::memcpy(Song.MidiFileBuffer.get(), data, size);
  PlaceSongFile(static_cast<std::int32_t>(size));
  AnalyseSong();
}

}  // namespace tessivo::fuzz
