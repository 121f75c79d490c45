#pragma once
// The song's clock: ticks to time, exactly, by the header's division and the tempo map.
// time(tick) = (sum of delta ticks x rate) / denominator, where the rate is the tempo in
// microseconds per quarter note for a metrical division, and 1 otherwise.

#include <cstdint>
#include <span>
#include <type_traits>

namespace tessivo {

inline constexpr std::uint32_t kDefaultTempo = 500'000;  // microseconds per quarter note

struct TempoChange {
  // Trivial on purpose (TempoChange{} is all zero): the analysis keeps tables of close to a
  // million of them in static storage, which then needs no code at start-up and stays in
  // untouched zero pages until a song uses it.
  TempoChange() = default;
  constexpr TempoChange(std::uint64_t at_tick, std::uint32_t tempo)
      : tick(at_tick), micros_per_quarter(tempo), elapsed(0) {}

  std::uint64_t tick;
  std::uint32_t micros_per_quarter;
  // Filled by PrepareTempoMap: sum of delta ticks x rate up to `tick`.
  unsigned __int128 elapsed;
};
static_assert(std::is_trivially_default_constructible_v<TempoChange>);

class SongClock {
 public:
  // `tempo_map` sorted by tick (of equal ticks, the last one holds) and prepared with
  // PrepareTempoMap; it must outlive the clock. Ignored for time-code divisions and division 0.
  SongClock(std::uint16_t division, std::span<const TempoChange> tempo_map);

  // Time of a tick, rounded down. Calls with rising ticks cost constant time.
  std::int64_t Seconds(std::uint64_t tick);
  std::int64_t Milliseconds(std::uint64_t tick);
  std::int64_t Microseconds(std::uint64_t tick);

  // Whether tempo events change this clock (a metrical division other than 0).
  bool UsesTempo() const { return uses_tempo_; }

 private:
  unsigned __int128 Elapsed(std::uint64_t tick);
  std::int64_t Scaled(std::uint64_t tick, std::uint64_t units_per_second);

  std::span<const TempoChange> tempo_map_;
  std::size_t cursor_ = 0;
  bool uses_tempo_ = false;
  std::uint64_t rate_ = 1;  // rate when the tempo map does not apply
  unsigned __int128 denominator_ = 1;
};

// Fills `elapsed` of a tempo map sorted by tick, for a metrical division.
void PrepareTempoMap(std::span<TempoChange> tempo_map);

}  // namespace tessivo
