/*
 * Keeps the drive roots and the last folder used on each in one table that all callers share. The
 * table is filled from the mounted volumes on first use; RefreshDrives replaces the roots but
 * keeps the remembered folders, while SetDrives forgets them too. Paths are assigned to drives by
 * comparing whole components. The table has no lock, so its callers must share one thread.
 */
#include "drives.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <algorithm>
#include <cctype>
#include <map>

#include "folders.h"

namespace tessivo {
namespace {

constexpr std::string_view kRoot = "/";
// Where desktops mount removable media.
constexpr std::string_view kMediaFolders[] = {"/media/", "/run/media/", "/mnt/"};

std::vector<std::string> ReadMountedDrives() {
  std::vector<std::string> roots{std::string(kRoot)};
  roots.push_back(QFile::encodeName(QDir::homePath()).toStdString());
  std::vector<std::string> media;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    std::string root = QFile::encodeName(volume.rootPath()).toStdString();
    for (std::string_view prefix : kMediaFolders) {
      if (root.starts_with(prefix)) media.push_back(root);
    }
  }
  std::sort(media.begin(), media.end());
  roots.insert(roots.end(), media.begin(), media.end());
  return roots;
}

// Leading part of a path, by whole components.
bool Holds(std::string_view root, std::string_view path) {
  if (!path.starts_with(root)) return false;
  // /media/disk holds /media/disk/a but not /media/disk2, where the next character is 2. A root
  // ending in a slash, such as /, already stops at a component boundary.
  return root.size() == path.size() || root.back() == '/' || path[root.size()] == '/';
}

struct DriveTable {
  std::vector<std::string> roots;
  std::map<std::string, std::string> folders;  // drive root -> its current folder
};

DriveTable& Table() {
  static DriveTable table{ReadMountedDrives(), {}};
  return table;
}

void Normalise(std::vector<std::string>& roots) {
  for (std::string& root : roots) root = AbsolutePath(root);
  // Taking / out wherever it stands and putting it back in front makes it first and present:
  // /mnt/a, /, /mnt/a ends as /, /mnt/a.
  roots.erase(std::remove(roots.begin(), roots.end(), std::string(kRoot)), roots.end());
  roots.insert(roots.begin(), std::string(kRoot));
  // Keep the first of duplicates, in order.
  std::vector<std::string> unique;
  for (std::string& root : roots) {
    if (std::find(unique.begin(), unique.end(), root) == unique.end()) unique.push_back(root);
  }
  roots = std::move(unique);
}

}  // namespace

// The reference is to the table's own vector, so iterators and references to its elements do not
// outlive a RefreshDrives or SetDrives.
const std::vector<std::string>& Drives() {
  return Table().roots;
}

void RefreshDrives() {
  std::vector<std::string> roots = ReadMountedDrives();
  Normalise(roots);
  Table().roots = std::move(roots);
}

void SetDrives(std::vector<std::string> roots) {
  Normalise(roots);
  Table().roots = std::move(roots);
  Table().folders.clear();
}

std::string DriveOf(std::string_view path) {
  std::string best(kRoot);
  for (const std::string& root : Drives()) {
    // The longest match wins whatever the list's order: with / and /media/disk listed,
    // /media/disk/a belongs to /media/disk. A path no root holds falls back to /.
    if (Holds(root, path) && root.size() > best.size()) best = root;
  }
  return best;
}

std::string DriveOfLetter(char letter, std::string_view preferred) {
  if (letter == 0) return {};
  if (!preferred.empty() && SameLetter(DriveLetter(preferred), letter))
    return std::string(preferred);
  for (const std::string& root : Drives()) {
    if (SameLetter(DriveLetter(root), letter)) return root;
  }
  return {};
}

char DriveLetter(std::string_view root) {
  return root.empty() ? '\0' : root.front();
}

bool SameLetter(char a, char b) {
  // The casts matter because toupper is undefined for negative values, which a plain char above
  // 127 can be.
  return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

std::string DriveFolder(const std::string& root) {
  auto found = Table().folders.find(root);
  // Existence is checked at each use and the entry is kept, so a folder that comes back is used
  // again.
  if (found != Table().folders.end() && IsFolder(found->second)) return found->second;
  return root;
}

void RememberFolder(const std::string& folder) {
  Table().folders[DriveOf(folder)] = folder;
}

}  // namespace tessivo
