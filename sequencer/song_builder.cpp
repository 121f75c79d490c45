/*
 * Runs one worker thread fed from a single slot, so a new request overwrites a waiting one, whose
 * callback then never runs.
 */
#include "song_builder.h"

#include <utility>

namespace tessivo {

SongBuilder::SongBuilder() : thread_(&SongBuilder::Run, this) {}

SongBuilder::~SongBuilder() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    // A waiting job is dropped; a running one still finishes and calls back before join returns.
    next_.reset();
  }
  ready_.notify_one();
  thread_.join();
}

void SongBuilder::Build(std::vector<std::uint8_t> file, Done done) {
  {
    std::lock_guard lock(mutex_);
    next_ = Job{std::move(file), std::move(done)};
  }
  ready_.notify_one();
}

void SongBuilder::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return quit_ || next_.has_value(); });
      if (quit_) return;
      job = std::move(*next_);
      next_.reset();
    }
    // Built outside the lock, so Build can leave a new job meanwhile.
    auto song = std::make_shared<SongEvents>();
    BuildSongEvents(job.file, *song);
    job.done(std::move(song));
  }
}

}  // namespace tessivo
