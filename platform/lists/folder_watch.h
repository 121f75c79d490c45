#pragma once
// Follows one folder on the file system for a list that shows it: a change of its entries, or
// the folder going away, reaches the list once things have settled, so that a copy of many
// files is one refresh and not one per file. The folder's parent is watched too: the folder
// shown is the working directory, and the system tells nothing of its own removal while it is.
//
// The watches are added on a thread: the system walks every entry it holds in memory for a
// folder when its first watch is added, a tenth of a second for a folder of a million files.

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "background_read.h"

namespace tessivo {

class FolderWatch {
 public:
  // How long the folder stays unchanged before the list is told.
  static constexpr int kSettleMilliseconds = 100;

  // `changed` runs on the GUI thread, as an event handler: an exception is shown and dropped.
  explicit FolderWatch(std::function<void()> changed);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // While one lives (on the GUI thread), no watch adds the system's watches: each adds them
  // once the last Hold goes. The window holds them until its first paint, so that they do not
  // hold it up. A change made meanwhile is told as ever: the folder's change times are taken
  // when Watch is called.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

  // Follows `folder` from now on instead of the one before; "" follows none. A folder that
  // cannot be watched (no watches left) is not followed.
  void Watch(const std::string& folder);

 private:
  struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
  };
  // The system's watches this object holds, by number and path; only the thread touches it.
  struct Added;

  void TakeEvents();
  void StartAdding(BackgroundRead::Work adding);

  Descriptor inotify_;  // first: closed after everything that uses it
  std::unique_ptr<QSocketNotifier> events_;
  QTimer settle_;
  std::vector<std::string> paths_;  // the folder and its parent
  std::vector<int> watches_;        // theirs, once added; events of any other are old news
  std::vector<int> early_;          // watches with events while the thread was adding
  std::function<void()> changed_;
  std::shared_ptr<Added> added_;
  std::optional<BackgroundRead::Work> held_;  // the adding that waits for the holds to go
  BackgroundRead adding_;                     // last: stops before the rest goes
};

// The nearest folder that is there: `path` itself, or the first of its parents; the root at
// the end.
std::string NearestExistingFolder(const std::string& path);

}  // namespace tessivo
