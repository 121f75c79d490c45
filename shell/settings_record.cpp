/*
 * Packs the settings into a fixed-size record, unpacks them again, and carries that record to and
 * from disk. EncodeSettings and DecodeSettings mirror each other over the same offsets, so a
 * change to one needs the same change in the other. WriteSettingsFile reports the first error it
 * meets, while ReadSettingsFile takes a short or partly read file as a record padded with zeros,
 * whose missing texts decode as empty.
 */
#include "settings_record.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessivo {
namespace {

// Writes no NUL of its own and leaves the field alone when the text is too long, so the record
// must be zeroed beforehand. A text of 1,023 bytes still leaves one zero byte behind it; one of
// 1,024 would not.
void PutText(SettingsRecord& record, std::size_t offset, std::string_view text) {
  if (text.size() >= kSettingsTextSize) return;
  std::copy(text.begin(), text.end(), record.begin() + offset);
}

std::string GetText(const SettingsRecord& record, std::size_t offset) {
  const char* begin = record.data() + offset;
  const char* end = std::find(begin, begin + kSettingsTextSize, '\0');
  if (end == begin + kSettingsTextSize) return {};
  return std::string(begin, end);
}

// Writes all of `bytes`, resuming after interruptions and short writes; false with errno set.
bool WriteAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno. Without a value here the caller could pick up a
    // leftover 0, take it for success and rename an incomplete file into place.
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// A read error ends the loop just as the end of the file does; the bytes read before it stay in
// the buffer and are counted.
std::size_t ReadUpTo(int descriptor, char* bytes, std::size_t count) {
  std::size_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(descriptor, bytes + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::error_code SystemError(int number) {
  return {number, std::generic_category()};
}

// Writing past the process's file-size limit would end the program with SIGXFSZ halfway
// through the record.
bool FitsFileSizeLimit(std::size_t bytes) {
  struct rlimit limit {};
  // When the limit cannot be learned, the write goes ahead.
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return true;
  return limit.rlim_cur == RLIM_INFINITY || bytes <= limit.rlim_cur;
}

}  // namespace

SettingsRecord EncodeSettings(const Settings& settings) {
  SettingsRecord record{};
  PutText(record, kDirectoryOffset, settings.directory);
  record[kDirectoryDriveOffset] = settings.directory_drive;
  record[kSelectorDriveOffset] = settings.selector_drive;
  record[kFileDriveOffset] = settings.file_drive;
  PutText(record, kFileDirectoryOffset, settings.file_directory);
  PutText(record, kFileNameOffset, settings.file_name);
  return record;
}

Settings DecodeSettings(const SettingsRecord& record) {
  Settings settings;
  settings.directory = GetText(record, kDirectoryOffset);
  // The drive bytes are passed on unchecked; a zeroed record gives '\0' for each.
  settings.directory_drive = record[kDirectoryDriveOffset];
  settings.selector_drive = record[kSelectorDriveOffset];
  settings.file_drive = record[kFileDriveOffset];
  settings.file_directory = GetText(record, kFileDirectoryOffset);
  settings.file_name = GetText(record, kFileNameOffset);
  return settings;
}

std::string SettingsPath(std::string_view folder) {
  std::string path(folder);
  // "/a" and "/a/" both give "/a/kelv.cfg"; an empty folder gives "/kelv.cfg", in the root.
  if (path.empty() || path.back() != '/') path += '/';
  path += kSettingsFileName;
  return path;
}

std::error_code WriteSettingsFile(const std::string& path, const SettingsRecord& record) {
  if (!FitsFileSizeLimit(record.size())) return SystemError(EFBIG);
  std::string temporary = path + ".XXXXXX";
  // mkstemp creates the file with mode 0600.
  const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return SystemError(errno);
  int failure = 0;
  // The data is synced before the rename; otherwise a crash could leave the final name on a file
  // whose bytes never reached the disk.
  if (!WriteAll(descriptor, record.data(), record.size()) || ::fsync(descriptor) != 0) {
    failure = errno;
  }
  // The descriptor is closed whatever happened before. A failing close counts as a failed write,
  // but does not replace an earlier error.
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    // Uses the saved number, since unlink may have changed errno.
    return SystemError(failure);
  }
  return {};
}

std::optional<SettingsRecord> ReadSettingsFile(const std::string& path) {
  // Non-blocking, so that a pipe in the file's place cannot hold up the window.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return std::nullopt;
  SettingsRecord record{};
  ReadUpTo(descriptor, record.data(), record.size());
  ::close(descriptor);
  return record;
}

}  // namespace tessivo
