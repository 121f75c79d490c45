#pragma once
// Generated songs for the benchmarks: many notes under running status, a conductor track of
// tempo changes, now and then a program change.

#include <algorithm>
#include <random>

#include "smf_builder.h"

namespace tessivo::testing {

// A song of `tracks` tracks with `notes_per_track` note messages each (ons and offs, under
// running status), a conductor track of `tempo_changes` tempo events and a few program
// changes and lyrics.
inline Bytes GenerateSong(int tracks, int notes_per_track, int tempo_changes) {
  std::mt19937 random(42);
  Bytes file = Header(1, tracks + 1, 480);
  Track conductor;
  conductor.Text(0, "generated song", 3);
  const int spacing = notes_per_track / std::max(1, tempo_changes);
  for (int i = 0; i < tempo_changes; ++i) conductor.Tempo(i == 0 ? 0 : spacing, 400'000 + i * 97);
  Append(file, conductor.End().Chunk());
  for (int t = 0; t < tracks; ++t) {
    const int channel = t % 16;
    Track track;
    track.Program(0, channel, t * 7 % 128)
        .Event(0, {static_cast<std::uint8_t>(0x90 | channel), 60, 90});
    for (int i = 1; i < notes_per_track; ++i) {
      if (i % 20'000 == 0) track.Program(1, channel, (t + i) % 128);
      if (i % 20'000 == 0) track.Event(0, {static_cast<std::uint8_t>(0x90 | channel), 60, 90});
      // Running status note-ons; velocity 0 ends the note before.
      track.Raw({static_cast<std::uint8_t>(random() % 100), static_cast<std::uint8_t>(48 + i % 24),
                 static_cast<std::uint8_t>(i % 2 ? 0 : 90)});
    }
    Append(file, track.End().Chunk());
  }
  return file;
}

}  // namespace tessivo::testing
