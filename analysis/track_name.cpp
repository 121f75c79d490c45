#include "track_name.h"

#include <cstddef>

#include "midi_rules.h"
#include "smf_format.h"

namespace tessivo {
namespace {

// A variable-length quantity at `pos`; false when the song ends inside it. Bits beyond 32
// are dropped, as the analysis drops them.
bool ReadQuantity(std::span<const std::uint8_t> song, std::size_t& pos, std::uint32_t& value) {
  value = 0;
  for (;;) {
    if (pos >= song.size()) return false;
    const std::uint8_t byte = song[pos++];
    value = value * 128 + (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
}

// A length and the data after it, skipped; false when the data runs past the end.
bool SkipData(std::span<const std::uint8_t> song, std::size_t& pos, std::uint32_t& length) {
  if (!ReadQuantity(song, pos, length) || length > song.size() - pos) return false;
  pos += length;
  return true;
}

}  // namespace

std::span<const std::uint8_t> SongTrackName(std::span<const std::uint8_t> song) {
  smf::Header header;
  if (smf::ReadHeader(song, 0, header) != smf::HeaderResult::kRead) return {};
  std::size_t pos = header.end;
  if (smf::FindTrack(song, pos) != smf::TrackSearch::kFound) return {};
  std::uint8_t running_status = 0;
  for (;;) {
    std::uint32_t delta = 0;
    if (!ReadQuantity(song, pos, delta) || pos >= song.size()) return {};
    const std::uint8_t first = song[pos];
    if (first < 0x80) {
      // A data byte: running status, or, with none to use, the end of the track.
      const int data_bytes = smf::DataByteCount(running_status);
      if (data_bytes == 0 || pos + data_bytes > song.size()) return {};
      pos += data_bytes;
      continue;
    }
    ++pos;
    running_status = 0;
    if (first == midi::kMeta) {
      if (pos >= song.size()) return {};
      const std::uint8_t type = song[pos++];
      std::uint32_t length = 0;
      if (!SkipData(song, pos, length)) return {};
      if (type == midi::meta::kTrackName) return song.subspan(pos - length, length);
      if (type == midi::meta::kEndOfTrack) return {};
    } else if (first == 0xF0 || first == 0xF7) {
      std::uint32_t length = 0;
      if (!SkipData(song, pos, length)) return {};
    } else if (const int data_bytes = smf::DataByteCount(first); data_bytes > 0) {
      if (pos + data_bytes > song.size()) return {};
      running_status = first;
      pos += data_bytes;
    }
  }
}

}  // namespace tessivo
