#pragma once
// Standard MIDI File reader over Song.MidiFileBuffer; never reads past Song.SongSize.

#include <cstdint>

namespace tessivo {

// Result of ReadEvent.
inline constexpr int kEventRead = 1;
inline constexpr int kTrackDone = 0;    // end-of-track, or a data byte where a status byte belongs
inline constexpr int kReadFailed = -1;  // the file ended, or the event does not fit EventRecord

// On success ReadPos is past the header chunk (8 + its length).
bool ReadHeaderChunk();
// On success ReadPos is on the chunk's first event.
bool FindTrackChunk();
// Reads a delta time into DeltaTicks and one event into EventRecord and EventLength.
int ReadEvent();
std::uint32_t ReadVarLen();

}  // namespace tessivo
