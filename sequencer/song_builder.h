#pragma once
// Builds the event lists of large songs on a thread of its own, so that opening one never
// holds up the window; the newest request replaces any that has not started.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job_worker.h"
#include "song_events.h"

namespace tessivo {

class SongBuilder {
 public:
  // The list built; null when it could not be (memory ran out, say).
  using Done = std::function<void(std::shared_ptr<const SongEvents>)>;

  SongBuilder();
  ~SongBuilder() = default;  // waits for a build in progress
  SongBuilder(const SongBuilder&) = delete;
  SongBuilder& operator=(const SongBuilder&) = delete;

  // `done` runs on the builder's thread once the list is built, or could not be; `path` names
  // its file.
  void Build(std::vector<std::uint8_t> file, Done done, std::string path = {});

 private:
  struct Job {
    std::vector<std::uint8_t> file;
    Done done;
    std::string path;
  };

  JobWorker<Job> worker_;
};

}  // namespace tessivo
