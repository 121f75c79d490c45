#pragma once
// The state of every channel at a point of a song, as the messages that bring an output there:
// starting anywhere then sounds as if the song had played up to that point. Built from the
// song's own events, so the output gets its own sysex and controllers, condensed.

#include <cstddef>
#include <vector>

#include "song_events.h"

namespace tessivo {

// The messages, in the order to send them, that set up every channel as the events before
// `end` (an index into song.events) left it: the sysex since the last reset in song order, then
// per channel its bank, program, controllers, registered and non-registered parameters, pitch
// bend and pressure. No notes.
std::vector<SongEvent> ChaseMessages(const SongEvents& song, std::size_t end);

}  // namespace tessivo
