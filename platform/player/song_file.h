#pragma once
// Reading a song file for the devices: only regular files, never blocking on a FIFO or a
// device, and never more than a bounded size.

#include <cstdint>
#include <string>

#include "song_events.h"

namespace tessivo {

// Far above any real song; the analysis itself stops at 6 MiB, the player plays on beyond.
inline constexpr std::int64_t kMaxSongFileBytes = 16 * 1024 * 1024;

// Fills `song` from the file; returns "" or the reason, for the user, why it cannot be played.
std::string ReadSongFile(const std::string& path, SongEvents& song);

}  // namespace tessivo
