#pragma once
// How many times a folder is opened to read its entries, as the kernel tells it through inotify:
// a test's way to see how often the lists read a folder, whatever they read it with.

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace tessivo::testing {

class FolderReads {
 public:
  explicit FolderReads(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes are watched too: the kernel merges an event into an unread one just like it, and
    // an open, a close and an open again are three events.
    if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
  }
  ~FolderReads() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderReads(const FolderReads&) = delete;
  FolderReads& operator=(const FolderReads&) = delete;

  bool Watching() const { return watch_ >= 0; }

  // The opens of the folder itself (not of what is in it) since the last call.
  int Take() {
    int opens = 0;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0 && event->len == 0) ++opens;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
  int watch_ = -1;
};

}  // namespace tessivo::testing
