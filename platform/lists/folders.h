#pragma once
// The file system as the lists see it: paths are the system's own bytes, never re-encoded,
// so every name that exists can be listed, selected and saved.

#include <dirent.h>

#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tessivo {

// The process's working directory, or empty when it has none (its folder was removed).
std::string CurrentDirectory();

// Makes `folder` the working directory and answers it as the system then names it.
// Throws std::system_error with the path and the system's message when it cannot.
std::string ChangeDirectory(std::string_view folder);

// `path` made absolute against the working directory, without "." or ".." parts and
// without a trailing separator (except for the root).
std::string AbsolutePath(std::string_view path);

// `folder`, a separator unless it already ends in one, `name`.
std::string JoinPath(std::string_view folder, std::string_view name);

bool IsFolder(const std::string& path);
bool Exists(const std::string& path);

// The order the lists sort names in: ignoring case, then byte by byte, so that names that
// differ only in case keep one order.
bool ListedBefore(const std::string& a, const std::string& b);

// Directory entries a list reads on the GUI thread before it leaves a folder to a thread of its
// own: a few milliseconds of reading.
inline constexpr std::size_t kEntriesReadAtOnce = 4096;

// The visible entries of one kind of a folder, read a slice at a time: a list reads the first
// slice at once and leaves the rest of a big folder to a thread. The folder is opened once.
class FolderListing {
 public:
  enum class Kind { kFolders, kFiles };

  // Files only when they match `mask` (see MatchesMask). A folder that cannot be opened
  // lists nothing.
  FolderListing(const std::string& folder, Kind kind, std::string_view mask = "*");

  // Reads up to `entries` more entries of the folder (of any kind, hidden ones too); true
  // once the folder has been read to its end (a read that fails part way ends it, keeping what
  // was read). A stop asked for ends the reading early, false.
  bool Read(std::size_t entries, std::stop_token stop = {});
  // The names read, sorted as the lists sort them; the listing is empty after.
  std::vector<std::string> TakeSortedNames();

 private:
  std::unique_ptr<DIR, int (*)(DIR*)> entries_;
  Kind kind_;
  std::vector<std::string> patterns_;
  std::vector<std::string> names_;
};

// Names of the visible subfolders of `folder`, sorted ignoring case; none when unreadable.
std::vector<std::string> ListSubfolders(const std::string& folder);

// True when a file name matches one of the mask's shell patterns, separated by ';' (as in
// "*.mid;*.kar"), ignoring case.
bool MatchesMask(const std::string& name, std::string_view mask);

// Names of the visible files of `folder` that match `mask`, sorted ignoring case; none when
// unreadable.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask);

}  // namespace tessivo
