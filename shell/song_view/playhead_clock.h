#pragma once
// The playhead between the device's reports. A device reports where the song stands when its
// thread runs (an audio period, a queue refill), so its position moves in steps; drawn as it
// is, the playhead would stutter. This clock runs on from the last report at the speed of a
// steady clock times the song's tempo, eases towards the reports as they come, never steps back while the song plays,
// and takes a seek or a stall at once.

#include <cstdint>

namespace tessivo {

class PlayheadClock {
 public:
  // A report this far from where the clock stands is a seek: the playhead goes there.
  static constexpr std::int64_t kJumpMicros = 250'000;
  // The clock runs on past the last report by this much at most, should the reports stop.
  static constexpr std::int64_t kMostAheadMicros = 200'000;
  // Of the distance to a new report, the share made up at once.
  static constexpr double kCatchUp = 0.2;

  // `reported`: the device's position; `running`: the song plays; `now`: a steady clock in
  // microseconds; `tempo_percent`: how fast the song's time runs against it. Returns where to
  // draw the playhead.
  std::int64_t Update(std::int64_t reported, bool running, std::int64_t now,
                      int tempo_percent = 100);

 private:
  bool running_ = false;
  std::int64_t last_report_ = 0;
  std::int64_t anchor_song_ = 0;  // the song time at anchor_now_, as the clock runs
  std::int64_t anchor_now_ = 0;
  std::int64_t shown_ = 0;
  int tempo_percent_ = 100;
};

}  // namespace tessivo
