/*
 * Replays a song's sysex and channel events in list order into midi::DrumParts; DrumPartsAt starts
 * from a fresh state each time, so its work grows with `end`, which is capped at the list's size.
 */
#include "drum_parts.h"

#include <algorithm>

namespace tessivo {

void FollowDrumParts(midi::DrumParts& parts, const SongEvents& song, const SongEvent& event) {
  if (event.kind == SongEventKind::kSysex) {
    parts.FollowSysex(song.Sysex(event));
  } else if (event.kind == SongEventKind::kChannel) {
    parts.FollowChannel(event.Status(), event.Data1(), event.Data2());
  }
}

midi::DrumParts DrumPartsAt(const SongEvents& song, std::size_t end) {
  midi::DrumParts parts;
  end = std::min(end, song.events.size());
  for (std::size_t i = 0; i < end; ++i) FollowDrumParts(parts, song, song.events[i]);
  return parts;
}

}  // namespace tessivo
