#pragma once
// Follows one folder on the file system for a list that shows it: a change of its entries, or
// the folder going away, reaches the list once things have settled, so that a copy of many
// files is one refresh and not one per file. The folder's parent is watched too: the folder
// shown is the working directory, and the system tells nothing of its own removal while it is.

#include <QFileSystemWatcher>
#include <QTimer>

#include <functional>
#include <string>

namespace tessivo {

class FolderWatch {
 public:
  // How long the folder stays unchanged before the list is told.
  static constexpr int kSettleMilliseconds = 100;

  // `changed` runs on the GUI thread, as an event handler: an exception is shown and dropped.
  explicit FolderWatch(std::function<void()> changed);

  // Follows `folder` from now on instead of the one before; "" follows none. A folder that
  // cannot be watched (no inotify watches left, a name outside the locale) is not followed.
  void Watch(const std::string& folder);

 private:
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QStringList paths_;  // the folder and its parent
  std::function<void()> changed_;
};

// The nearest folder that is there: `path` itself, or the first of its parents; the root at
// the end.
std::string NearestExistingFolder(const std::string& path);

}  // namespace tessivo
