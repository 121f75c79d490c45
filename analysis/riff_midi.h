#pragma once
// RIFF MIDI files (.rmi): a Standard MIDI File in the "data" chunk of a RIFF "RMID" form.
// Whoever reads a song file looks through the wrapper first, so every reader sees the song.
//
// Besides the song such a file may carry, as the SF2 RMIDI convention lays it out, the bank
// that plays it (a SoundFont "sfbk" or a DLS "DLS " form, a RIFF chunk of its own) and an INFO
// list: the title, the artist, how the texts are encoded and the bank offset of the song's
// bank selects.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessivo {

enum class SongWrapping {
  kNone,          // not a RIFF file: the bytes are the song (or not a song at all)
  kRiffMidi,      // a RIFF "RMID" form whose "data" chunk holds a Standard MIDI File
  kUnusableRiff,  // a RIFF file of another form, or without such a "data" chunk
};

struct UnwrappedSong {
  SongWrapping wrapping = SongWrapping::kNone;
  // The song's bytes, inside the file's. For kNone and kUnusableRiff, the whole file: a
  // reader then finds no "MThd" at its start and calls it "not a MIDI file" like any other.
  std::span<const std::uint8_t> song;
};

UnwrappedSong UnwrapRiffMidi(std::span<const std::uint8_t> file) noexcept;

// The same on bytes read into a vector, which keeps only the song.
void UnwrapRiffMidi(std::vector<std::uint8_t>& file);

// True when the bytes are a Standard MIDI File, bare or wrapped: they begin with "MThd".
bool IsMidiFile(std::span<const std::uint8_t> file) noexcept;

enum class EmbeddedBankFormat { kSoundFont, kDls };

// Where the bank lies in the file: its RIFF chunk, header included.
struct EmbeddedBankPlace {
  EmbeddedBankFormat format = EmbeddedBankFormat::kSoundFont;
  std::int64_t offset = 0;
  std::int64_t size = 0;
  friend bool operator==(const EmbeddedBankPlace&, const EmbeddedBankPlace&) = default;
};

// The INFO texts as the file has them (raw bytes, trailing NULs and blanks gone), each cut at
// kRiffInfoTextLimit.
struct RiffMidiInfo {
  std::string title;               // INAM
  std::string artist;              // IART
  std::string encoding;            // IENC: the texts' encoding; empty when the file does not say
  std::optional<int> bank_offset;  // DBNK, when it holds a bank number (0..127)
};

inline constexpr std::size_t kRiffInfoTextLimit = 1024;
// An INFO list larger than this is left unread: no writer makes one, and the song plays on.
inline constexpr std::int64_t kRiffInfoListLimit = 64 * 1024;
// Chunks looked at before the file is taken as it is: a wrapper holds a handful.
inline constexpr int kRiffChunkLimit = 4096;

struct RiffMidiLayout {
  SongWrapping wrapping = SongWrapping::kNone;
  // The "data" chunk's body, cut at the file's end (for kRiffMidi).
  std::int64_t song_offset = 0;
  std::int64_t song_size = 0;
  std::optional<EmbeddedBankPlace> bank;  // the first bank chunk, whole in the file
  bool bank_past_end = false;             // a bank chunk claims more bytes than the file holds
  RiffMidiInfo info;
};

// Reads `out.size()` bytes at `offset` of a file; false when they cannot all be read.
using FileBytesReader = std::function<bool(std::int64_t offset, std::span<std::uint8_t> out)>;

// The layout of a file of `file_size` bytes, read through `read` a chunk header at a time (and
// the INFO list); never the song or the bank themselves.
RiffMidiLayout ReadRiffMidiLayout(std::int64_t file_size, const FileBytesReader& read);
// The same over a file in memory.
RiffMidiLayout ReadRiffMidiLayout(std::span<const std::uint8_t> file);

// Reads an open file with pread: for a local file, which answers.
FileBytesReader DescriptorBytes(int fd);

// The bank offset the song's melodic bank selects carry: DBNK where the file gives one, else
// 1 for a SoundFont and 0 for DLS, as the convention has it. A song's bank N plays the
// bank's own bank N minus this.
int EmbeddedBankOffset(const RiffMidiInfo& info, EmbeddedBankFormat format);

}  // namespace tessivo
