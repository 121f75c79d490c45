#pragma once
// Song files for the player's tests, on the shared event-by-event builder.

#include <vector>

#include "smf_builder.h"

namespace tessivo::testing {

inline Bytes Song(int format, int division, const std::vector<Track>& tracks) {
  Bytes out = Header(format, static_cast<int>(tracks.size()), division);
  for (const Track& track : tracks) Append(out, track.Chunk());
  return out;
}

// One channel-0 note of `ticks` at division 480 and the default tempo.
inline Bytes OneNoteSong(std::uint32_t ticks, int key = 60) {
  return Song(0, 480, {Track().NoteOn(0, 0, key).NoteOff(ticks, 0, key).End()});
}

}  // namespace tessivo::testing
