#pragma once
// Reading a song file for the devices: only regular files, never blocking on a FIFO or a
// device, and never more than a bounded size.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song_events.h"
#include "song_state.h"

namespace tessivo {

// The largest song, the same for sound as for the window's analysis: a file that the window
// cannot show is not played blind either.
inline constexpr std::int64_t kMaxSongFileBytes = kMidiFileBufferSize - 1;

// Reads the file's bytes, only the song of a RIFF MIDI file; returns "" or the reason, for the
// user, why it cannot be played.
std::string ReadSongFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// Reads the song from its bytes at the given detail; "" or the reason it cannot be played.
std::string ReadSong(const std::string& path, std::span<const std::uint8_t> bytes, SongEvents& song,
                     SongDetail detail = SongDetail::kEvents);

}  // namespace tessivo
