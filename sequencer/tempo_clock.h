#pragma once
// The two clocks of a song played at a tempo of its own: the song's time, on which its events
// stand and its position is told, and the output's, which runs at a rate of it. The relation is
// a line from an anchor (a point both clocks agree on) at the rate; a change of rate or a jump of
// a loop starts a new line where the last one was handed over, so the output's clock stays
// continuous. The newest lines are kept until the output has been heard past them, since the
// output hears some of the past while being handed the future.
//
// The arithmetic is 128-bit and saturates: a song's time reaches 2^63 µs in a file of a tempo
// of 16.7 s per quarter and huge deltas, and at 25 % the output's clock runs four times longer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessivo {

inline constexpr int kNormalTempoPercent = 100;
inline constexpr int kMinTempoPercent = 25;
inline constexpr int kMaxTempoPercent = 400;

struct ClockAnchor {
  std::int64_t output = 0;  // the output's clock
  std::int64_t song = 0;    // the song's at the same instant
  int percent = kNormalTempoPercent;

  // Floors both ways, so that a song time mapped to the output and back never lands later.
  std::int64_t SongAt(std::int64_t output_micros) const;
  std::int64_t OutputAt(std::int64_t song_micros) const;
};

class TempoClock {
 public:
  // Enough for every loop jump within the longest look-ahead of an output at the shortest loop
  // and the fastest tempo, with room to spare; a jump that finds it full waits for the next pump.
  static constexpr std::size_t kMaxAnchors = 64;

  // One line through (micros, micros).
  void Restart(std::int64_t micros, int percent);
  // A new line from `anchor`, which lies at or after the newest one on the output's clock.
  // False when full.
  bool Push(const ClockAnchor& anchor);
  bool Full() const { return count_ == kMaxAnchors; }
  const ClockAnchor& Newest() const { return At(count_ - 1); }

  // The song's time at an output time, on the line that holds there.
  std::int64_t SongAt(std::int64_t output_micros) const {
    return LineAt(output_micros).SongAt(output_micros);
  }
  // The output's time of a song time about to be handed over: on the newest line.
  std::int64_t OutputAt(std::int64_t song_micros) const { return Newest().OutputAt(song_micros); }
  // The lines before the one holding at `output_micros` are done with.
  void Forget(std::int64_t output_micros);

 private:
  const ClockAnchor& At(std::size_t i) const { return anchors_[(first_ + i) % kMaxAnchors]; }
  const ClockAnchor& LineAt(std::int64_t output_micros) const;

  std::array<ClockAnchor, kMaxAnchors> anchors_{};
  std::size_t first_ = 0;
  std::size_t count_ = 1;
};

}  // namespace tessivo
