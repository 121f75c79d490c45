#pragma once
// The channel strip's meters: each channel's activity as the song plays, from the velocity of
// its note-ons, falling away by half every kHalfLifeMicros of real time. They follow the
// playhead through the song's events: a frame takes the note-ons since the last one.

#include <array>
#include <cstddef>
#include <cstdint>

#include "midi_rules.h"
#include "song_events.h"
#include "transport.h"

namespace tessivo {

class ChannelMeters {
 public:
  static constexpr std::int64_t kHalfLifeMicros = 150'000;
  // A playhead that moves further than this between two frames, or back, has been moved:
  // the notes it skipped do not light the meters.
  static constexpr std::int64_t kLongestStepMicros = 500'000;

  // The song's note-ons of the channels in `audible` from the last playhead up to `playhead`
  // light their meters, as of `wall_micros` (a steady clock).
  void Follow(const SongEvents& song, std::int64_t playhead, std::int64_t wall_micros,
              ChannelSet audible);
  // 0 (quiet) to 1 (a note-on of velocity 127 just now).
  double Level(int channel, std::int64_t wall_micros) const;
  // True while some meter still shows something.
  bool Active(std::int64_t wall_micros) const;
  void Reset();

 private:
  const SongEvents* song_ = nullptr;
  std::size_t cursor_ = 0;  // the first event not yet taken
  std::int64_t playhead_ = 0;
  std::array<double, midi::kChannelCount> peak_{};
  std::array<std::int64_t, midi::kChannelCount> peak_at_{};
};

}  // namespace tessivo
