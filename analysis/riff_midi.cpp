#include "riff_midi.h"

#include <cstring>

namespace tessivo {
namespace {

constexpr std::size_t kChunkHeaderSize = 8;  // four-character id, 32-bit little-endian size
constexpr std::size_t kFormHeaderSize = 12;  // "RIFF", size, form type

bool HasId(std::span<const std::uint8_t> bytes, std::size_t at, const char (&id)[5]) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, id, 4) == 0;
}

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

bool BeginsWithSongHeader(std::span<const std::uint8_t> bytes) {
  return HasId(bytes, 0, "MThd");
}

}  // namespace

UnwrappedSong UnwrapRiffMidi(std::span<const std::uint8_t> file) noexcept {
  if (!HasId(file, 0, "RIFF")) return {SongWrapping::kNone, file};
  const UnwrappedSong unusable{SongWrapping::kUnusableRiff, file};
  if (!HasId(file, 8, "RMID")) return unusable;
  // Writers in the wild get the form's own size wrong, so the chunks are walked to the end of
  // the file, not of the form; a "data" chunk that claims more than the file holds keeps what
  // is there, and the song reader then meets the cut as in any cut-off file.
  std::size_t at = kFormHeaderSize;
  while (file.size() - at >= kChunkHeaderSize) {
    const std::uint64_t size = LittleEndian32(file.data() + at + 4);
    const std::size_t body = at + kChunkHeaderSize;
    const std::size_t left = file.size() - body;
    if (HasId(file, at, "data")) {
      const std::span<const std::uint8_t> song =
          file.subspan(body, size < left ? static_cast<std::size_t>(size) : left);
      return BeginsWithSongHeader(song) ? UnwrappedSong{SongWrapping::kRiffMidi, song} : unusable;
    }
    const std::uint64_t padded = size + (size & 1);  // chunks start on even offsets
    if (padded >= left) break;
    at = body + static_cast<std::size_t>(padded);
  }
  return unusable;
}

void UnwrapRiffMidi(std::vector<std::uint8_t>& file) {
  const std::span<const std::uint8_t> song = UnwrapRiffMidi(std::span(file)).song;
  const auto begin = file.begin() + (song.data() - file.data());
  file.erase(begin + static_cast<std::ptrdiff_t>(song.size()), file.end());
  file.erase(file.begin(), begin);
}

bool IsMidiFile(std::span<const std::uint8_t> file) noexcept {
  return BeginsWithSongHeader(UnwrapRiffMidi(file).song);
}

}  // namespace tessivo
