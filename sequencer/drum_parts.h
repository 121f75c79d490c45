#pragma once
// The drum parts (midi::DrumParts) as a song's events leave them.

#include <cstddef>

#include "midi_rules.h"
#include "song_events.h"

namespace tessivo {

void FollowDrumParts(midi::DrumParts& parts, const SongEvents& song, const SongEvent& event);

// After the events before `end` (an index into song.events).
midi::DrumParts DrumPartsAt(const SongEvents& song, std::size_t end);

}  // namespace tessivo
