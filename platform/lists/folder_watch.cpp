#include "folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "folders.h"
#include "handle_exception.h"

namespace tessivo {
namespace {

// What changes a folder's entries, and the folder itself going away.
constexpr std::uint32_t kChanges = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::int64_t Nanoseconds(const timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// When each folder's entries last changed, as the system records it; zero for one not there.
std::vector<std::int64_t> ChangeTimes(const std::vector<std::string>& folders) {
  std::vector<std::int64_t> times;
  for (const std::string& folder : folders) {
    struct stat status {};
    times.push_back(::stat(folder.c_str(), &status) == 0 ? Nanoseconds(status.st_mtim) : 0);
  }
  return times;
}

// Whether a change made from now on could leave a folder's change time as it is: the system
// stamps a change with a clock that advances a tick at a time (a few milliseconds), so a
// folder changed within the current tick shows the same time after one more change.
bool SameTickAsNow(const std::vector<std::int64_t>& times) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return std::any_of(times.begin(), times.end(),
                     [now = Nanoseconds(now)](std::int64_t time) { return time >= now; });
}

// The holds alive and the watches waiting for them to go; GUI thread only.
int holds = 0;
std::vector<FolderWatch*>& Waiting() {
  static std::vector<FolderWatch*> waiting;
  return waiting;
}

}  // namespace

FolderWatch::Hold::Hold() {
  ++holds;
}

FolderWatch::Hold::~Hold() {
  if (--holds > 0) return;
  std::vector<FolderWatch*> waiting;
  waiting.swap(Waiting());
  for (FolderWatch* watch : waiting) {
    if (!watch->held_) continue;
    BackgroundRead::Work adding = std::move(*watch->held_);
    watch->held_.reset();
    watch->adding_.Start(std::move(adding));
  }
}

struct FolderWatch::Added {
  std::map<int, std::string> watches;
};

FolderWatch::Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

FolderWatch::FolderWatch(std::function<void()> changed)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      changed_(std::move(changed)),
      added_(std::make_shared<Added>()) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  QObject::connect(&settle_, &QTimer::timeout, &settle_, [this] { RunHandler(changed_); });
  if (inotify_.fd >= 0) {
    events_ = std::make_unique<QSocketNotifier>(inotify_.fd, QSocketNotifier::Read);
    QObject::connect(events_.get(), &QSocketNotifier::activated, events_.get(),
                     [this] { TakeEvents(); });
  }
}

FolderWatch::~FolderWatch() {
  std::erase(Waiting(), this);
}

void FolderWatch::StartAdding(BackgroundRead::Work adding) {
  if (holds == 0) {
    adding_.Start(std::move(adding));
    return;
  }
  adding_.Cancel();  // a newer Watch: what one under way would add is put right by this one
  if (!held_) Waiting().push_back(this);
  held_ = std::move(adding);
}

void FolderWatch::Watch(const std::string& folder) {
  std::vector<std::string> wanted;
  if (!folder.empty()) {
    const std::filesystem::path path(folder);
    wanted.push_back(folder);
    if (path.has_relative_path()) wanted.push_back(path.parent_path().string());
  }
  if (wanted == paths_) return;
  settle_.stop();
  paths_ = wanted;
  watches_.clear();
  early_.clear();
  if (inotify_.fd < 0) return;
  // The thread makes the system's watches those of `wanted`, whatever it held before; a newer
  // Watch replaces one that has not started, and puts right what one under way did. A change
  // before the watches were there is told as well: the list was read before it. So is one
  // whose event came before the watch's number was known here, and one that the change times
  // cannot tell apart.
  std::vector<std::int64_t> before = ChangeTimes(wanted);
  const bool unsure = SameTickAsNow(before);
  StartAdding([fd = inotify_.fd, added = added_, wanted, before = std::move(before), unsure,
               this](std::stop_token) {
    for (auto it = added->watches.begin(); it != added->watches.end();) {
      if (std::find(wanted.begin(), wanted.end(), it->second) == wanted.end()) {
        ::inotify_rm_watch(fd, it->first);
        it = added->watches.erase(it);
      } else {
        ++it;
      }
    }
    auto numbers = std::make_shared<std::vector<int>>();
    for (const std::string& path : wanted) {
      const int watch = ::inotify_add_watch(fd, path.c_str(), kChanges);
      if (watch < 0) continue;
      added->watches[watch] = path;
      numbers->push_back(watch);
    }
    const bool moved = unsure || ChangeTimes(wanted) != before;
    return BackgroundRead::Finish([this, numbers, moved] {
      watches_ = *numbers;
      const bool told = std::any_of(watches_.begin(), watches_.end(), [this](int watch) {
        return std::find(early_.begin(), early_.end(), watch) != early_.end();
      });
      early_.clear();
      if (moved || told) settle_.start();
    });
  });
}

void FolderWatch::TakeEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  bool changed = false;
  for (ssize_t got; (got = ::read(inotify_.fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_IGNORED) == 0) {
        if (std::find(watches_.begin(), watches_.end(), event->wd) != watches_.end()) {
          changed = true;
        } else if (adding_.Busy() &&
                   std::find(early_.begin(), early_.end(), event->wd) == early_.end()) {
          early_.push_back(event->wd);
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (changed) settle_.start();
}

// With only /a left of /a/b/c the result is /a; an absolute path ends at / at the latest.
std::string NearestExistingFolder(const std::string& path) {
  std::filesystem::path folder(path);
  while (!IsFolder(folder.string()) && folder.has_relative_path()) folder = folder.parent_path();
  return folder.string();
}

}  // namespace tessivo
