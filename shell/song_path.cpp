#include "song_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "folders.h"
#include "riff_midi.h"

namespace tessivo {
namespace {

[[noreturn]] void Refuse(const std::string& path, std::string_view why) {
  throw UnplayablePath("Cannot open \"" + path + "\": " + std::string(why) + ".");
}

constexpr std::string_view kNotMidi = "it is not a MIDI file";

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The file list shows no hidden files, so it could not select one to play.
bool Hidden(const std::string& name) {
  return name.starts_with('.');
}

// Whether the file's bytes are a Standard MIDI File, bare or in a RIFF MIDI wrapper (of which
// only the chunk headers are read: its bank may be far larger than any song), or a refusal
// that says why they cannot be read. Never waits on a FIFO or a device.
bool HoldsSong(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Refuse(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Refuse(path, kNotMidi);
  }
  errno = 0;
  const RiffMidiLayout layout = ReadRiffMidiLayout(info.st_size, DescriptorBytes(fd));
  std::uint8_t head[4] = {};
  const bool bare =
      layout.wrapping == SongWrapping::kNone && DescriptorBytes(fd)(0, std::span(head));
  const int error = errno;
  ::close(fd);
  if (layout.wrapping == SongWrapping::kRiffMidi) return true;
  if (bare) return IsMidiFile(head);
  if (error != 0) Refuse(path, std::strerror(error));
  return false;
}

}  // namespace

SongPathKind CheckSongPath(const std::string& path, std::string_view mask) {
  if (IsFolder(path)) return SongPathKind::kFolder;
  if (!Exists(path)) Refuse(path, "there is no such file or folder");
  const std::string name = FileName(path);
  if (Hidden(name)) Refuse(path, "the file list shows no hidden files");
  if (!MatchesMask(name, mask)) Refuse(path, kNotMidi);
  if (!HoldsSong(path)) Refuse(path, kNotMidi);
  return SongPathKind::kSongFile;
}

bool MaySongPath(const std::string& path, std::string_view mask) {
  if (IsFolder(path)) return true;
  const std::string name = FileName(path);
  return Exists(path) && !Hidden(name) && MatchesMask(name, mask);
}

}  // namespace tessivo
