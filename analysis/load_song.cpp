#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "analysis.h"
#include "song_state.h"
#include "window_parts.h"

namespace tessivo {
namespace {

// Reads a regular file of fewer than kMidiFileBufferSize bytes into the song buffer.
// Never blocks on a FIFO or a device, and never reads past the limit, whatever size the
// file claims. Returns the byte count, or -1 when the file is not taken.
std::int32_t ReadSongFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  std::int32_t total = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < kMidiFileBufferSize) {
    std::uint8_t* buffer = Song.MidiFileBuffer.get();
    total = 0;
    while (total < kMidiFileBufferSize) {
      const ssize_t got = ::read(fd, buffer + total, kMidiFileBufferSize - total);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        total = -1;
        break;
      }
      if (got == 0) break;
      total += static_cast<std::int32_t>(got);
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

bool LoadSong(const char* path) {
  if (!Song.MidiFileBuffer) return false;
  ClearSegmentTables();

  // The new song overwrites the old one's bytes; past its end, bytes are kept zero, so only
  // what is left of a longer song before it needs clearing.
  const std::int32_t previous_size = Song.SongSize;
  const std::int32_t size = path && *path ? ReadSongFile(path) : -1;
  if (size < 0) {
    std::memset(Song.MidiFileBuffer.get(), 0,
                kMidiFileBufferSize);  // a failed read wrote any of it
    ShowNoSong();
    return false;
  }
  if (size < previous_size) std::memset(Song.MidiFileBuffer.get() + size, 0, previous_size - size);
  Song.SongSize = size;
  AnalyseSong();
  if (Window.ShowChannels) Window.ShowChannels(1);
  return true;
}

}  // namespace tessivo
