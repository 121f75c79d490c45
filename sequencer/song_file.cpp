/*
 * Turns a path into a song's bytes and those bytes into a SongEvents, telling a failure as a
 * sentence for the user and success as an empty string. ReadSongFile opens the file, accepts only
 * a regular one and fetches its bytes; ReadSong has BuildSongEvents read such bytes and words its
 * result. The two share no state: the caller carries the bytes from one to the other.
 */
#include "song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "riff_midi.h"

namespace tessivo {
namespace {

// Closes the file on every way out of ReadSongFile; not copyable, since two owners would close one
// descriptor twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

std::string TooLarge(const std::string& path) {
  return "Cannot play " + Quoted(path) + ": it is 6 MiB or larger, too large for a song.";
}

}  // namespace

std::string ReadSongFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (path.empty()) return "There is no file to play: choose a MIDI file in the list.";
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting before the type check can
  // refuse it.
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return "Cannot open " + Quoted(path) + ": " + std::strerror(errno) + ".";
  struct stat info {};
  // Asked of the open descriptor, not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return "Cannot play " + Quoted(path) + ": it is not a file.";
  }
  // Of a RIFF MIDI file only the song is read: the bank it may carry is the sound's to read.
  const RiffMidiLayout layout = ReadRiffMidiLayout(info.st_size, DescriptorBytes(fd.get()));
  if (layout.wrapping == SongWrapping::kRiffMidi) {
    if (layout.song_size > kMaxSongFileBytes) return TooLarge(path);
    bytes.resize(static_cast<std::size_t>(layout.song_size));
    // Zero beforehand, so that a failure without a system error shows as a file that ended early.
    errno = 0;
    if (!DescriptorBytes(fd.get())(layout.song_offset, bytes)) {
      bytes.clear();
      return "Cannot read " + Quoted(path) + ": " +
             (errno != 0 ? std::strerror(errno) : "it became shorter") + ".";
    }
    return {};
  }
  // Capped, so that a huge reported size reserves no more than a song may take.
  bytes.reserve(static_cast<std::size_t>(std::min<std::int64_t>(info.st_size, kMaxSongFileBytes)));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "Cannot read " + Quoted(path) + ": " + std::strerror(errno) + ".";
    if (got == 0) break;
    // The size the file reports may lie (a link into /proc, a growing file): count what comes.
    if (static_cast<std::int64_t>(bytes.size()) + got > kMaxSongFileBytes) return TooLarge(path);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  UnwrapRiffMidi(bytes);  // a RIFF MIDI file plays the song inside it
  return {};
}

std::string ReadSong(const std::string& path, std::span<const std::uint8_t> bytes, SongEvents& song,
                     SongDetail detail) {
  const SongReadResult read = BuildSongEvents(bytes, song, detail);
  song.path = path;
  switch (read) {
    case SongReadResult::kRead:
      return {};
    case SongReadResult::kNotMidi:
      return "Cannot play " + Quoted(path) + ": it is not a Standard MIDI File.";
    case SongReadResult::kHeaderTruncated:
      return "Cannot play " + Quoted(path) + ": the file ends inside its header.";
  }
  return {};
}

}  // namespace tessivo
