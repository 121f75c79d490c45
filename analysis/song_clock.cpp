#include "song_clock.h"

#include <algorithm>
#include <limits>

namespace tessivo {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

}  // namespace

SongClock::SongClock(std::uint16_t division, std::span<const TempoChange> tempo_map)
    : tempo_map_(tempo_map) {
  if (division & 0x8000) {
    // Time code: the high byte is minus the frames per second, the low byte ticks per frame.
    const int frames_per_second = -static_cast<std::int8_t>(division >> 8);
    const std::uint64_t ticks_per_frame = division & 0xFF;
    if (ticks_per_frame == 0 || frames_per_second <= 0) {
      denominator_ = 10;  // no usable rate: fall back to 0.1 s per tick, as for division 0
    } else if (frames_per_second == 29) {
      rate_ = 1001;  // 29 stands for drop-frame 30000/1001 frames per second
      denominator_ = 30000 * ticks_per_frame;
    } else {
      denominator_ = static_cast<std::uint64_t>(frames_per_second) * ticks_per_frame;
    }
  } else if (division == 0) {
    denominator_ = 10;  // 0.1 s per tick: there is no quarter note to scale a tempo by
  } else {
    uses_tempo_ = true;
    denominator_ = static_cast<unsigned __int128>(division) * kMicrosPerSecond;
  }
}

unsigned __int128 SongClock::Elapsed(std::uint64_t tick) {
  if (!uses_tempo_) return static_cast<unsigned __int128>(tick) * rate_;
  const auto map = tempo_map_;
  if (map.empty() || tick < map.front().tick) {
    return static_cast<unsigned __int128>(tick) * kDefaultTempo;
  }
  if (map[cursor_].tick > tick) {
    // A new track starts from its beginning again: find the place once, then walk on.
    cursor_ = std::upper_bound(map.begin(), map.end(), tick,
                               [](std::uint64_t t, const TempoChange& c) { return t < c.tick; }) -
              map.begin() - 1;
  }
  while (cursor_ + 1 < map.size() && map[cursor_ + 1].tick <= tick) ++cursor_;
  const TempoChange& change = map[cursor_];
  return change.elapsed +
         static_cast<unsigned __int128>(tick - change.tick) * change.micros_per_quarter;
}

std::int64_t SongClock::Scaled(std::uint64_t tick, std::uint64_t units_per_second) {
  // Elapsed stays below 2^88 for any tick a file can reach, so the product fits; the
  // result saturates for absurd songs (billions of years at 0.1 s per tick).
  const unsigned __int128 value = Elapsed(tick) * units_per_second / denominator_;
  constexpr auto kMax = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(value, kMax));
}

std::int64_t SongClock::Seconds(std::uint64_t tick) {
  return Scaled(tick, 1);
}
std::int64_t SongClock::Milliseconds(std::uint64_t tick) {
  return Scaled(tick, 1000);
}
std::int64_t SongClock::Microseconds(std::uint64_t tick) {
  return Scaled(tick, kMicrosPerSecond);
}

void PrepareTempoMap(std::span<TempoChange> tempo_map) {
  std::uint64_t tick = 0;
  std::uint32_t tempo = kDefaultTempo;
  unsigned __int128 elapsed = 0;
  for (TempoChange& change : tempo_map) {
    elapsed += static_cast<unsigned __int128>(change.tick - tick) * tempo;
    change.elapsed = elapsed;
    tick = change.tick;
    tempo = change.micros_per_quarter;
  }
}

}  // namespace tessivo
