/*
 * Sorts a path into folder or song file, or refuses it with a reason. MaySongPath judges by
 * existence and name alone and answers with a bool. CheckSongPath makes the same tests one by one,
 * then reads the start of the file and looks at its bytes; the first test that fails throws
 * through Refuse.
 */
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

// The file's first kSongCheckBytes, or a refusal that says why they cannot be read. Never
// waits on a FIFO or a device.
std::vector<std::uint8_t> ReadHead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Refuse(path, std::strerror(errno));
  struct stat info {};
  // Asks about the open descriptor, not the path, so the file that is checked is the file that is
  // read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    Refuse(path, kNotMidi);
  }
  // The buffer is the file's size, cut at kSongCheckBytes: a 20 MiB file gets 16,777,216 bytes, an
  // empty file gets none and skips the loop.
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::clamp<std::int64_t>(info.st_size, 0, kSongCheckBytes)));
  std::size_t total = 0;
  int error = 0;
  while (total < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
    if (got < 0 && errno == EINTR) continue;
    // Kept aside because the close below may change errno.
    if (got < 0) error = errno;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (error != 0) Refuse(path, std::strerror(error));
  // The file may have shrunk since fstat; untrimmed, the zeros left in the buffer would pass for
  // its content.
  bytes.resize(total);
  return bytes;
}

}  // namespace

SongPathKind CheckSongPath(const std::string& path, std::string_view mask) {
  // Folders are settled first, so neither the mask nor the rule on hidden names applies to them.
  if (IsFolder(path)) return SongPathKind::kFolder;
  if (!Exists(path)) Refuse(path, "there is no such file or folder");
  const std::string name = FileName(path);
  if (Hidden(name)) Refuse(path, "the file list shows no hidden files");
  if (!MatchesMask(name, mask)) Refuse(path, kNotMidi);
  if (!IsMidiFile(ReadHead(path))) Refuse(path, kNotMidi);
  return SongPathKind::kSongFile;
}

bool MaySongPath(const std::string& path, std::string_view mask) {
  if (IsFolder(path)) return true;
  const std::string name = FileName(path);
  return Exists(path) && !Hidden(name) && MatchesMask(name, mask);
}

}  // namespace tessivo
