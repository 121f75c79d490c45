#pragma once
// The rules of the Standard MIDI File container that every reader of a song shares: how many
// data bytes a status takes, the header chunk, the search for the next track chunk. The
// analysis and the song model walk the events their own way; these rules they read alike.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "midi_rules.h"

namespace tessivo::smf {

using midi::DataByteCount;

enum class HeaderResult { kRead, kNotMidi, kTruncated };

struct Header {
  std::uint16_t format = 0;
  std::uint16_t track_count = 0;
  std::uint16_t division = 0;
  std::size_t end = 0;  // where the first track chunk may begin
};

inline std::uint32_t Big32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

inline std::uint16_t Big16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The header chunk at `pos`: "MThd", a 32-bit length, then format, track count and division.
inline HeaderResult ReadHeader(std::span<const std::uint8_t> file, std::size_t pos,
                               Header& header) {
  if (pos + 8 > file.size()) return HeaderResult::kTruncated;
  if (!std::equal(file.begin() + pos, file.begin() + pos + 4, "MThd")) {
    return HeaderResult::kNotMidi;
  }
  const std::uint64_t length = Big32(file.data() + pos + 4);
  if (pos + 8 + length > file.size()) return HeaderResult::kTruncated;
  // A header shorter than six bytes leaves the fields it lacks at 0.
  const std::uint8_t* data = file.data() + pos + 8;
  header.format = length >= 2 ? Big16(data) : 0;
  header.track_count = length >= 4 ? Big16(data + 2) : 0;
  header.division = length >= 6 ? Big16(data + 4) : 0;
  header.end = static_cast<std::size_t>(pos + 8 + length);
  return HeaderResult::kRead;
}

enum class TrackSearch { kFound, kTooShort, kNotFound };

// Looks for "MTrk" one byte at a time from `pos`, so that stray bytes after a track's end
// are passed over; the chunk's length is not used (files in the wild get it wrong). On
// success `pos` is on the chunk's first event.
inline TrackSearch FindTrack(std::span<const std::uint8_t> file, std::size_t& pos) {
  for (std::size_t p = pos;; ++p) {
    if (p + 8 > file.size()) return TrackSearch::kTooShort;
    if (std::equal(file.begin() + p, file.begin() + p + 4, "MTrk")) {
      pos = p + 8;
      return TrackSearch::kFound;
    }
    if (p + 16 > file.size()) return TrackSearch::kNotFound;
  }
}

}  // namespace tessivo::smf
