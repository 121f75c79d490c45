/*
 * Splits a list of song names and decides by hash which share of a batch a name falls in.
 * ReadSongList gathers the whole input before it splits it, because one NUL anywhere in the text
 * changes the separator for all of it.
 */
#include "song_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessivo::render {
namespace {

constexpr std::size_t kReadBytes = 1 << 16;

}  // namespace

std::uint64_t SongNameHash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up would sign-extend where char is signed, and the same
    // name would land in different shares on different machines.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool InShard(std::string_view name, const Shard& shard) {
  // Remainders run from 0 while k runs from 1: with n = 4, a remainder of 2 is share 3. n must not
  // be 0.
  return SongNameHash(name) % static_cast<std::uint64_t>(shard.n) ==
         static_cast<std::uint64_t>(shard.k - 1);
}

std::vector<std::string> SplitSongList(std::string_view text) {
  const bool nul_separated = text.find('\0') != std::string_view::npos;
  const char separator = nul_separated ? '\0' : '\n';
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t end = text.find(separator);
    std::string_view name = text.substr(0, end);
    if (!nul_separated && name.ends_with('\r')) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    // A last name with no separator after it still counts.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return names;
}

std::string ReadSongList(const std::string& path, std::vector<std::string>& songs) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string name =
      standard_input ? "the list of songs on standard input" : "the list of songs \"" + path + "\"";
  if (fd < 0) return "Cannot open " + name + ": " + std::strerror(errno) + ".";
  std::string text;
  char buffer[kReadBytes];
  int error = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Kept now, since close below may overwrite errno.
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!standard_input) close(fd);
  if (error != 0) return "Cannot read " + name + ": " + std::strerror(error) + ".";
  for (std::string& song : SplitSongList(text)) songs.push_back(std::move(song));
  return {};
}

}  // namespace tessivo::render
