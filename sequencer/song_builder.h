#pragma once
// Builds the event lists of large songs on a thread of its own, so that opening one never
// holds up the window; the newest request replaces any that has not started.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "song_events.h"

namespace tessivo {

class SongBuilder {
 public:
  using Done = std::function<void(std::shared_ptr<const SongEvents>)>;

  SongBuilder();
  ~SongBuilder();  // waits for a build in progress
  SongBuilder(const SongBuilder&) = delete;
  SongBuilder& operator=(const SongBuilder&) = delete;

  // `done` runs on the builder's thread once the list is built.
  void Build(std::vector<std::uint8_t> file, Done done);

 private:
  struct Job {
    std::vector<std::uint8_t> file;
    Done done;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Job> next_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tessivo
