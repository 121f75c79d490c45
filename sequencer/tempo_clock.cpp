/*
 * Converts between output time and song time along straight lines, and keeps the recent lines in a
 * ring. Push adds at the newest end, Forget drops from the oldest, and at least one line remains,
 * which Newest and LineAt rely on.
 */
#include "tempo_clock.h"

#include <limits>

namespace tessivo {
namespace {

using Wide = __int128;

std::int64_t Saturated(Wide value) {
  constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
  constexpr Wide kMin = std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value > kMax ? kMax : value < kMin ? kMin : value);
}

// Division in C++ rounds toward zero: -50 / 100 gives 0, where the floor is -1.
Wide FloorDiv(Wide a, Wide b) {
  const Wide q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t ClockAnchor::SongAt(std::int64_t output_micros) const {
  const Wide elapsed = Wide{output_micros} - output;
  return Saturated(Wide{song} + FloorDiv(elapsed * percent, kNormalTempoPercent));
}

// At 150 % from (0, 0), song time 100 maps to output 66, and SongAt(66) gives 99: never later.
std::int64_t ClockAnchor::OutputAt(std::int64_t song_micros) const {
  const Wide elapsed = Wide{song_micros} - song;
  return Saturated(Wide{output} + FloorDiv(elapsed * kNormalTempoPercent, percent));
}

void TempoClock::Restart(std::int64_t micros, int percent) {
  first_ = 0;
  count_ = 1;
  anchors_[0] = {micros, micros, percent};
}

bool TempoClock::Push(const ClockAnchor& anchor) {
  if (Full()) return false;
  anchors_[(first_ + count_) % kMaxAnchors] = anchor;
  ++count_;
  return true;
}

const ClockAnchor& TempoClock::LineAt(std::int64_t output_micros) const {
  std::size_t line = count_ - 1;
  while (line > 0 && At(line).output > output_micros) --line;
  return At(line);
}

void TempoClock::Forget(std::int64_t output_micros) {
  // The oldest line goes only once its successor has begun.
  while (count_ > 1 && At(1).output <= output_micros) {
    first_ = (first_ + 1) % kMaxAnchors;
    --count_;
  }
}

}  // namespace tessivo
