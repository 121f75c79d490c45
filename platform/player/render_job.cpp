/*
 * Runs RenderSong on its own thread and passes progress, cancellation and the final result between
 * it and the callers through atomics.
 */
#include "render_job.h"

#include <exception>
#include <utility>

namespace tessivo {

RenderJob::RenderJob(RenderRequest request) : request_(std::move(request)) {
  thread_ = std::thread([this] {
    // The top of the render's thread: a failure (memory ran out, say) is the render's result.
    try {
      result_ = RenderSong(request_, [this](std::int64_t done, std::int64_t total) {
        total_.store(total, std::memory_order_relaxed);
        done_.store(done, std::memory_order_relaxed);
        return !cancel_.load(std::memory_order_relaxed);
      });
    } catch (const std::exception& error) {
      result_ = {.outcome = RenderOutcome::kFailed,
                 .error = request_.target + ": the render stopped: " + error.what()};
    }
    // Stored after result_ is written, with release order: whoever sees true through Finished or
    // Wait also sees the complete result.
    finished_.store(true, std::memory_order_release);
    finished_.notify_all();
  });
}

// The thread uses the members, so it must be joined before they go.
RenderJob::~RenderJob() {
  Cancel();
  thread_.join();
}

double RenderJob::Progress() const {
  if (Finished()) return 1.0;
  const std::int64_t total = total_.load(std::memory_order_relaxed);
  const std::int64_t done = done_.load(std::memory_order_relaxed);
  // The total is 0 until the first report, which counts as no progress.
  return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
}

void RenderJob::Wait() {
  finished_.wait(false, std::memory_order_acquire);
}

}  // namespace tessivo
