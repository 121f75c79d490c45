/*
 * Reports changes in a folder once they have settled. Each directoryChanged signal restarts a
 * single-shot timer, so a burst of changes ends in one callback, kSettleMilliseconds after the
 * last. Watch replaces the watched paths and drops a callback still pending for the old ones.
 */
#include "folder_watch.h"

#include <QFile>

#include <filesystem>

#include "folders.h"
#include "handle_exception.h"

namespace tessivo {

FolderWatch::FolderWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
                   [this] { settle_.start(); });
  QObject::connect(&settle_, &QTimer::timeout, &settle_, [this] { RunHandler(changed_); });
}

void FolderWatch::Watch(const std::string& folder) {
  QStringList wanted;
  if (!folder.empty()) {
    const std::filesystem::path path(folder);
    wanted.append(QFile::decodeName(QByteArray::fromStdString(folder)));
    // The parent is watched too, so that removal or renaming of the folder itself is noticed; /
    // has no parent to add.
    if (path.has_relative_path()) {
      wanted.append(QFile::decodeName(QByteArray::fromStdString(path.parent_path().string())));
    }
  }
  if (wanted == paths_) return;
  if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
    watcher_.removePaths(watched);
  }
  settle_.stop();
  paths_ = wanted;
  if (!paths_.isEmpty()) watcher_.addPaths(paths_);
}

// With only /a left of /a/b/c the result is /a; an absolute path ends at / at the latest.
std::string NearestExistingFolder(const std::string& path) {
  std::filesystem::path folder(path);
  while (!IsFolder(folder.string()) && folder.has_relative_path()) folder = folder.parent_path();
  return folder.string();
}

}  // namespace tessivo
