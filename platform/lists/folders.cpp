/*
 * Lists the visible entries of a folder and does the path work around it. A listing opens its
 * folder once; Read walks the entries, drops the hidden ones, finds out the kind of the rest and
 * keeps the names wanted, and TakeSortedNames hands them over in the order of ListedBefore. Read
 * picks up where it left off, so a caller repeats it until it answers true. ListSubfolders and
 * ListFiles do the whole folder in one call.
 */
#include "folders.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// This drops "." and ".." as well, which readdir hands out like other entries.
bool Hidden(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

void SortIgnoringCase(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), ListedBefore);
}

enum class EntryKind { kFolder, kFile, kOther };

// What an entry is, symbolic links followed, so that a link to a folder counts as a folder.
// The folder's own record of the entry says so for most entries: only a link, or an entry on
// a file system that does not record kinds, is looked up.
EntryKind KindOf(int folder, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_REG:
      return EntryKind::kFile;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat status {};
      // The flags of 0 make fstatat follow the link. A link whose target is gone fails here, so it
      // is listed neither as a folder nor as a file.
      if (::fstatat(folder, entry.d_name, &status, 0) != 0) return EntryKind::kOther;
      if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
      return S_ISREG(status.st_mode) ? EntryKind::kFile : EntryKind::kOther;
    }
    default:
      return EntryKind::kOther;
  }
}

// The shell patterns of a mask, the empty ones left out.
std::vector<std::string> MaskPatterns(std::string_view mask) {
  std::vector<std::string> patterns;
  while (!mask.empty()) {
    // With "*.mid;*.kar" the first round finds end = 5 and removes 6 characters. The second finds
    // no ';', so end becomes the size, 5, and the clamp below keeps remove_prefix from going past
    // the end.
    const std::size_t end = std::min(mask.find(';'), mask.size());
    if (end > 0) patterns.emplace_back(mask.substr(0, end));
    mask.remove_prefix(std::min(end + 1, mask.size()));
  }
  return patterns;
}

// Without patterns nothing matches, so an empty mask lists no files.
bool MatchesAny(const char* name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [name](const std::string& pattern) {
    return ::fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
  });
}

}  // namespace

std::string CurrentDirectory() {
  std::error_code error;
  fs::path path = fs::current_path(error);
  return error ? std::string() : path.string();
}

std::string ChangeDirectory(std::string_view folder) {
  const std::string path(folder);
  if (::chdir(path.c_str()) != 0) throw std::system_error(errno, std::generic_category(), path);
  return CurrentDirectory();
}

std::string AbsolutePath(std::string_view path) {
  fs::path absolute(path);
  if (absolute.is_relative()) absolute = fs::path(CurrentDirectory()) / absolute;
  // This works on the text alone, so the path need not exist. "/a/b/.." becomes "/a/", and the
  // loop below takes off the last separator but leaves a bare "/" alone.
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool ListedBefore(const std::string& a, const std::string& b) {
  const int order = strcasecmp(a.c_str(), b.c_str());
  return order != 0 ? order < 0 : a < b;
}

FolderListing::FolderListing(const std::string& folder, Kind kind, std::string_view mask)
    : entries_(::opendir(folder.c_str()), &::closedir),
      kind_(kind),
      patterns_(MaskPatterns(mask)) {}

// False means that the slice ran out or that a stop came. A folder of exactly `entries` entries
// answers false too, since its end shows only when the next readdir finds nothing. After the end,
// further calls answer true at once.
bool FolderListing::Read(std::size_t entries, std::stop_token stop) {
  if (!entries_) return true;
  const int folder_fd = ::dirfd(entries_.get());
  constexpr std::size_t kEntriesBetweenStopChecks = 4096;
  for (std::size_t read = 0; read < entries; ++read) {
    if (read % kEntriesBetweenStopChecks == 0 && stop.stop_requested()) return false;
    const dirent* entry = ::readdir(entries_.get());
    if (entry == nullptr) {
      entries_.reset();  // read to its end, or failed part way: what was read stands
      return true;
    }
    const char* name = entry->d_name;
    if (Hidden(name)) continue;
    const EntryKind kind = KindOf(folder_fd, *entry);
    if (kind_ == Kind::kFolders ? kind == EntryKind::kFolder
                                : kind == EntryKind::kFile && MatchesAny(name, patterns_)) {
      names_.emplace_back(name);
    }
  }
  return false;
}

std::vector<std::string> FolderListing::TakeSortedNames() {
  SortIgnoringCase(names_);
  return std::exchange(names_, {});
}

std::vector<std::string> ListSubfolders(const std::string& folder) {
  FolderListing listing(folder, FolderListing::Kind::kFolders);
  // As a size_t, -1 is the largest count there is, so this one call reads to the end.
  listing.Read(static_cast<std::size_t>(-1));
  return listing.TakeSortedNames();
}

bool MatchesMask(const std::string& name, std::string_view mask) {
  return MatchesAny(name.c_str(), MaskPatterns(mask));
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask) {
  FolderListing listing(folder, FolderListing::Kind::kFiles, mask);
  listing.Read(static_cast<std::size_t>(-1));
  return listing.TakeSortedNames();
}

}  // namespace tessivo
