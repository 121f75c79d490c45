#pragma once
// The name a song gives itself: the sequence or track name (meta event 03) of its first track.

#include <cstdint>
#include <span>

namespace tessivo {

// The bytes of the first name event of the first track chunk, as the file stores them; empty
// when that track has none before its end, or the file is cut off or malformed before one.
// Walks the events by the rules the analysis reads them by, never past the end of `song`.
std::span<const std::uint8_t> SongTrackName(std::span<const std::uint8_t> song);

}  // namespace tessivo
