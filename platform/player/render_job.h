#pragma once
// A song rendering to an audio file on a thread of its own, for a window that must never wait
// for it: the progress and the end are read from any thread, and Cancel returns at once.

#include <atomic>
#include <cstdint>
#include <thread>

#include "song_render.h"

namespace tessivo {

class RenderJob {
 public:
  explicit RenderJob(RenderRequest request);  // starts at once
  ~RenderJob();                               // cancels a render still going and waits for it
  RenderJob(const RenderJob&) = delete;
  RenderJob& operator=(const RenderJob&) = delete;

  const RenderRequest& Request() const { return request_; }
  // How much of the song is rendered, 0 to 1.
  double Progress() const;
  void Cancel() { cancel_ = true; }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // Once Finished.
  const RenderResult& Result() const { return result_; }
  // Blocks until Finished; for tests and tools, never on a window's thread.
  void Wait();

 private:
  const RenderRequest request_;
  std::atomic<std::int64_t> done_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  RenderResult result_;
  std::thread thread_;
};

}  // namespace tessivo
