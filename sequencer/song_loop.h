#pragma once
// A stretch of a song that plays over and over: the player's A-B loop, or the loop a song marks
// for itself as game music does — marker meta events "loopStart" and "loopEnd", or controller
// 111 at the loop's start (the song's end is then the loop's).

#include <cstdint>
#include <optional>

#include "song_events.h"

namespace tessivo {

// Shorter loops are refused: a few milliseconds played over and over is a buzz, not a passage.
inline constexpr std::int64_t kMinLoopMicros = 50'000;

struct LoopSpan {
  std::int64_t start = 0;  // song time, the first instant played again
  std::int64_t end = 0;    // song time, where it jumps back; after start
  std::int64_t Length() const { return end - start; }
  friend bool operator==(const LoopSpan&, const LoopSpan&) = default;
};

// The song's own loop, when it marks one of at least kMinLoopMicros within its length.
std::optional<LoopSpan> SongOwnLoop(const SongEvents& song);

}  // namespace tessivo
