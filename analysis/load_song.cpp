#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "analysis.h"
#include "riff_midi.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// The path of the song in the buffer, so that the player can take its bytes from there
// instead of reading the file again; a longer path is simply not remembered.
constexpr std::size_t kLoadedPathSize = 4096;
std::array<char, kLoadedPathSize> loaded_path{};
RiffMidiInfo loaded_wrapper;

// Reads a regular file of fewer than kMidiFileBufferSize bytes into the song buffer; of a
// RIFF MIDI file, only the song in it, which must be that small (the bank beside it is the
// sound's to read). Never blocks on a FIFO or a device, and never reads past the limit,
// whatever size the file claims. Returns the byte count, or -1 when the file is not taken;
// `written` is how far into the buffer the reads may have written, either way.
std::int32_t ReadSongFile(const char* path, std::int32_t& written, RiffMidiInfo& wrapper) {
  written = 0;
  wrapper = {};
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  std::int32_t total = -1;
  std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const RiffMidiLayout layout =
      regular ? ReadRiffMidiLayout(info.st_size, DescriptorBytes(fd)) : RiffMidiLayout{};
  if (layout.wrapping == SongWrapping::kRiffMidi) {
    if (layout.song_size < kMidiFileBufferSize) {
      const auto size = static_cast<std::int32_t>(layout.song_size);
      written = size;
      if (DescriptorBytes(fd)(layout.song_offset, std::span(buffer, size))) {
        total = size;
        wrapper = layout.info;
      }
    }
  } else if (regular && info.st_size < kMidiFileBufferSize) {
    total = 0;
    while (total < kMidiFileBufferSize) {
      const ssize_t got = ::read(fd, buffer + total, kMidiFileBufferSize - total);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        written = kMidiFileBufferSize;  // a failed read may have written any of its range
        total = -1;
        break;
      }
      if (got == 0) break;
      total += static_cast<std::int32_t>(got);
      written = total;
    }
    // A file that grew to the limit while it was read is as too large as one that was.
    if (total >= kMidiFileBufferSize) total = -1;
  }
  ::close(fd);
  return total;
}

// What is left of the window when a song could not be read: nothing of the one before.
void ShowNoSong() {
  Song.SongSize = 0;
  Song.SegmentCount = 0;
  Song.CurrentSegment = 0;
  Song.MaxPoly = 0;
  Song.SongStandard = kStandardGm;
  Song.DecidingReset = {};
  Song.DecidingBank = {};
  Song.SongLengthMs = 0;
  if (Window.ListBox1) {
    Window.ListBox1->Clear();
    Window.ListBox1->EndUpdate();
  }
  ShowUnreadableFile();
  if (Window.ShowChannels) Window.ShowChannels(1);  // every program unknown: all rows empty
}

}  // namespace

void PlaceSongFile(std::int32_t file_size) {
  std::uint8_t* buffer = Song.MidiFileBuffer.get();
  const std::span<const std::uint8_t> song =
      UnwrapRiffMidi(std::span<const std::uint8_t>(buffer, file_size)).song;
  const auto song_size = static_cast<std::int32_t>(song.size());
  if (song.data() != buffer) std::memmove(buffer, song.data(), song.size());
  // Past the song, what is left of the file's wrapper and of a longer song before it.
  const std::int32_t written = std::max(file_size, Song.SongSize);
  if (song_size < written) std::memset(buffer + song_size, 0, written - song_size);
  Song.SongSize = song_size;
}

bool LoadSong(const char* path) {
  if (!Song.MidiFileBuffer) return false;
  ClearSongSegments();

  // The new song overwrites the old one's bytes; past its end, bytes are kept zero, so only
  // what is left of a longer song before it needs clearing.
  const std::int32_t previous_size = Song.SongSize;
  loaded_path[0] = '\0';
  std::int32_t written = 0;
  const std::int32_t size = path && *path ? ReadSongFile(path, written, loaded_wrapper) : -1;
  if (size < 0) {
    std::memset(Song.MidiFileBuffer.get(), 0, std::max(previous_size, written));
    ShowNoSong();
    return false;
  }
  PlaceSongFile(size);
  if (std::strlen(path) < kLoadedPathSize) std::strcpy(loaded_path.data(), path);
  AnalyseSong();
  if (Window.ShowChannels) Window.ShowChannels(1);
  return true;
}

const RiffMidiInfo* LoadedSongWrapper(const char* path) {
  if (!path || loaded_path[0] == '\0' || std::strcmp(path, loaded_path.data()) != 0) {
    return nullptr;
  }
  return &loaded_wrapper;
}

std::span<const std::uint8_t> LoadedSongBytes(const char* path) {
  if (!Song.MidiFileBuffer || !path || loaded_path[0] == '\0' ||
      std::strcmp(path, loaded_path.data()) != 0) {
    return {};
  }
  return {Song.MidiFileBuffer.get(), static_cast<std::size_t>(Song.SongSize)};
}

}  // namespace tessivo
