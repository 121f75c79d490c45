/*
 * Finds the parts of a RIFF-wrapped MIDI file by walking its chunk headers, and hands out the song
 * inside. The walk gets at bytes only through a FileBytesReader, so the same code serves a span in
 * memory and an open descriptor. It fills a RiffMidiLayout with offsets and INFO texts, and the
 * unwrapping functions turn those offsets into a view of the caller's bytes. That view owns
 * nothing: the file's bytes must outlive it.
 */
#include "riff_midi.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "soundfont_layout.h"

namespace tessivo {
namespace {

using riff::HasId;
using riff::LittleEndian16;
using riff::LittleEndian32;

// Signed 64-bit, so that differences such as file_size - at compare as signed numbers and never
// wrap.
constexpr auto kChunkHeaderSize = static_cast<std::int64_t>(riff::kChunkHeaderBytes);
constexpr auto kFormHeaderSize = static_cast<std::int64_t>(riff::kFormHeaderBytes);
constexpr int kBankOffsetMax = 127;  // DBNK holds a bank number

// An INFO text without the NULs and blanks writers pad it with.
std::string InfoText(std::span<const std::uint8_t> body) {
  // The cut comes first, so the search for a NUL and the trimming stay within the limit. "Song
  // \0x" gives "Song": the NUL ends the text, then the blank before it goes.
  std::size_t size = std::min(body.size(), kRiffInfoTextLimit);
  const auto padding = [](std::uint8_t c) { return c == 0 || c == ' ' || c == '\r' || c == '\n'; };
  // A text ends at its first NUL.
  size = static_cast<std::size_t>(std::find(body.begin(), body.begin() + size, 0) - body.begin());
  while (size > 0 && padding(body[size - 1])) --size;
  return std::string(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(size));
}

void ReadInfo(std::span<const std::uint8_t> list, RiffMidiInfo& info) {
  std::size_t at = 4;  // past "INFO"
  // Holds as well when the pad byte has put `at` one past the end of the list, and keeps the
  // subtraction below from wrapping.
  while (list.size() >= at + kChunkHeaderSize) {
    const std::uint8_t* header = list.data() + at;
    const std::size_t body = at + kChunkHeaderSize;
    const std::size_t size = std::min<std::size_t>(LittleEndian32(header + 4), list.size() - body);
    const std::span<const std::uint8_t> text = list.subspan(body, size);
    if (HasId(header, "INAM")) {
      info.title = InfoText(text);
    } else if (HasId(header, "IART")) {
      info.artist = InfoText(text);
    } else if (HasId(header, "IENC")) {
      info.encoding = InfoText(text);
    } else if (HasId(header, "DBNK") && size >= 2) {
      // Bytes 05 00 give 5. Bytes 00 01 give 256, which is out of range and leaves bank_offset as
      // it was.
      const int offset = LittleEndian16(text.data());
      if (offset <= kBankOffsetMax) info.bank_offset = offset;
    }
    at = body + size + (size & 1);
  }
}

}  // namespace

RiffMidiLayout ReadRiffMidiLayout(std::int64_t file_size, const FileBytesReader& read) {
  RiffMidiLayout layout;
  std::uint8_t header[kFormHeaderSize];
  if (file_size < 4 || !read(0, std::span(header, 4)) || !HasId(header, "RIFF")) return layout;
  // Stands for every early return and for a walk that finds no song; only a "data" chunk starting
  // with "MThd" replaces it.
  layout.wrapping = SongWrapping::kUnusableRiff;
  if (file_size < kFormHeaderSize || !read(0, std::span(header)) || !HasId(header + 8, "RMID")) {
    return layout;
  }
  // Writers in the wild get the form's own size wrong, so the chunks are walked to the end of
  // the file, not of the form; a "data" chunk that claims more than the file holds keeps what
  // is there, and the song reader then meets the cut as in any cut-off file.
  bool song_seen = false;
  std::int64_t at = kFormHeaderSize;
  for (int chunk = 0; chunk < kRiffChunkLimit && file_size - at >= kChunkHeaderSize; ++chunk) {
    // The last chunk may have fewer than four body bytes, so the read is shortened rather than
    // failing at the end of the file.
    const std::int64_t header_size = std::min(file_size - at, kFormHeaderSize);
    if (!read(at, std::span(header, static_cast<std::size_t>(header_size)))) break;
    const std::int64_t size = LittleEndian32(header + 4);
    const std::int64_t body = at + kChunkHeaderSize;
    const std::int64_t left = file_size - body;
    // After a shortened read, header + 8 still holds bytes of an earlier header, so the form type
    // may be looked at only when this is true.
    const bool has_form = header_size == kFormHeaderSize && size >= 4;
    if (HasId(header, "data") && !song_seen) {
      // Set before the magic is checked: the first "data" chunk decides, and a later one is passed
      // over even if this one holds no song.
      song_seen = true;
      // A chunk claiming 5000 bytes with 3000 left gives a song of 3000.
      const std::int64_t song_size = std::min(size, left);
      std::uint8_t magic[4];
      if (song_size >= 4 && read(body, std::span(magic)) && HasId(magic, "MThd")) {
        layout.wrapping = SongWrapping::kRiffMidi;
        layout.song_offset = body;
        layout.song_size = song_size;
      }
    } else if (HasId(header, "RIFF") && has_form && !layout.bank && !layout.bank_past_end) {
      const bool soundfont = HasId(header + 8, sf2::kFormType);
      if (soundfont || HasId(header + 8, "DLS ")) {
        if (size > left) {
          layout.bank_past_end = true;
        } else {
          layout.bank = EmbeddedBankPlace{
              .format = soundfont ? EmbeddedBankFormat::kSoundFont : EmbeddedBankFormat::kDls,
              .offset = at,
              .size = kChunkHeaderSize + size};
        }
      }
    } else if (HasId(header, "LIST") && has_form && HasId(header + 8, "INFO") && size <= left &&
               size <= kRiffInfoListLimit) {
      // The size limit was checked above, so a file's claimed size cannot force a large
      // allocation. The list starts with the "INFO" id, which ReadInfo skips.
      std::vector<std::uint8_t> list(static_cast<std::size_t>(size));
      if (read(body, list)) ReadInfo(list, layout.info);
    }
    const std::int64_t padded = size + (size & 1);  // chunks start on even offsets
    // Leaves `at` inside the file. With a header at 12 and size 5, body is 20, padded is 6 and the
    // next header is at 26.
    if (padded >= left) break;
    at = body + padded;
  }
  return layout;
}

RiffMidiLayout ReadRiffMidiLayout(std::span<const std::uint8_t> file) {
  return ReadRiffMidiLayout(static_cast<std::int64_t>(file.size()),
                            [file](std::int64_t offset, std::span<std::uint8_t> out) {
                              // The offset is checked before it is subtracted, so the remaining
                              // length cannot wrap.
                              if (offset < 0 || static_cast<std::uint64_t>(offset) > file.size() ||
                                  out.size() > file.size() - static_cast<std::size_t>(offset)) {
                                return false;
                              }
                              std::memcpy(out.data(), file.data() + offset, out.size());
                              return true;
                            });
}

// The reader keeps only the descriptor's number: the caller must hold it open while the reader is
// in use, and closes it. pread leaves the file position alone.
FileBytesReader DescriptorBytes(int fd) {
  return [fd](std::int64_t offset, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + got, out.size() - got,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      // Zero is the end of the file. `out` may be partly filled by then, so its contents count
      // only on true.
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
}

UnwrappedSong UnwrapRiffMidi(std::span<const std::uint8_t> file) noexcept {
  // The walk over memory allocates only for an INFO list; without memory the song plays
  // without the wrapper's texts all the same.
  RiffMidiLayout layout;
  try {
    layout = ReadRiffMidiLayout(file);
  } catch (...) {
    return {SongWrapping::kUnusableRiff, file};
  }
  if (layout.wrapping != SongWrapping::kRiffMidi) return {layout.wrapping, file};
  return {SongWrapping::kRiffMidi, file.subspan(static_cast<std::size_t>(layout.song_offset),
                                                static_cast<std::size_t>(layout.song_size))};
}

void UnwrapRiffMidi(std::vector<std::uint8_t>& file) {
  const std::span<const std::uint8_t> song = UnwrapRiffMidi(std::span(file)).song;
  const auto begin = file.begin() + (song.data() - file.data());
  // The tail goes first, since erasing the front would move the song and invalidate `begin`. For a
  // song of 50 bytes at 20 in a file of 100, bytes 70 to 99 go, then 0 to 19. An unwrapped file
  // loses nothing.
  file.erase(begin + static_cast<std::ptrdiff_t>(song.size()), file.end());
  file.erase(file.begin(), begin);
}

bool IsMidiFile(std::span<const std::uint8_t> file) noexcept {
  const std::span<const std::uint8_t> song = UnwrapRiffMidi(file).song;
  return song.size() >= 4 && HasId(song.data(), "MThd");
}

int EmbeddedBankOffset(const RiffMidiInfo& info, EmbeddedBankFormat format) {
  // Presence decides, not the value: a DBNK of 0 gives 0 even for a SoundFont.
  if (info.bank_offset) return *info.bank_offset;
  return format == EmbeddedBankFormat::kSoundFont ? 1 : 0;
}

}  // namespace tessivo
