#include "folders.h"

#include <fnmatch.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tessivo {
namespace {

namespace fs = std::filesystem;

bool Hidden(const std::string& name) {
  return !name.empty() && name.front() == '.';
}

void SortIgnoringCase(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
}

// Calls `take` with the name and status of each visible entry of `folder`.
template <class Take>
void ForEachEntry(const std::string& folder, Take take) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const fs::directory_entry& entry : entries) {
    std::string name = entry.path().filename().string();
    if (Hidden(name)) continue;
    // Follows symbolic links, so a link to a folder counts as a folder.
    std::error_code status_error;
    const fs::file_status status = fs::status(entry.path(), status_error);
    if (status_error) continue;
    take(std::move(name), status);
  }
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

std::vector<std::string> ListSubfolders(const std::string& folder) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](std::string name, const fs::file_status& status) {
    if (fs::is_directory(status)) names.push_back(std::move(name));
  });
  SortIgnoringCase(names);
  return names;
}

bool MatchesMask(const std::string& name, std::string_view mask) {
  while (!mask.empty()) {
    const std::size_t end = std::min(mask.find(';'), mask.size());
    const std::string pattern(mask.substr(0, end));
    if (!pattern.empty() && ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
      return true;
    mask.remove_prefix(std::min(end + 1, mask.size()));
  }
  return false;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  ForEachEntry(folder, [&](std::string name, const fs::file_status& status) {
    if (!fs::is_regular_file(status)) return;
    if (MatchesMask(name, mask)) names.push_back(std::move(name));
  });
  SortIgnoringCase(names);
  return names;
}

}  // namespace tessivo
