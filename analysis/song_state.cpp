#include "song_state.h"

#include <new>

#include "window_parts.h"

namespace tessivo {

SongState Song;
WindowParts Window;

void ClearSegmentTables() {
  for (auto& channel : Song.ProgramTimeline) channel.fill(kNoProgram);
  Song.SegmentStarts.fill(0);
}

bool AllocateMidiFileBuffer() {
  // Value-initialised: the buffer starts zero-filled.
  Song.MidiFileBuffer.reset(new (std::nothrow) std::uint8_t[kMidiFileBufferSize]());
  return Song.MidiFileBuffer != nullptr;
}

void FreeMidiFileBuffer() {
  Song.MidiFileBuffer.reset();
}

}  // namespace tessivo
