#include "background_read.h"

#include <utility>

#include "thread_top.h"

namespace tessivo {

BackgroundRead::BackgroundRead(QObject* parent) : QObject(parent) {}

BackgroundRead::~BackgroundRead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    work_stop_.request_stop();
  }
  thread_.request_stop();
  thread_.join();
}

// Most lists never meet a folder too big for one turn: the thread starts with the first read.
void BackgroundRead::StartThread() {
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void BackgroundRead::Start(Work work) {
  busy_ = true;
  StartThread();
  const std::lock_guard lock(mutex_);
  work_stop_.request_stop();
  work_stop_ = std::stop_source();
  work_ = std::move(work);
  work_generation_ = ++generation_;
  wake_.notify_one();
}

void BackgroundRead::Cancel() {
  busy_ = false;
  const std::lock_guard lock(mutex_);
  ++generation_;
  work_stop_.request_stop();
  work_ = nullptr;
}

void BackgroundRead::Later(std::function<void()> chore) {
  StartThread();
  const std::lock_guard lock(mutex_);
  chores_.push_back(std::move(chore));
  wake_.notify_one();
}

void BackgroundRead::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, stop, [this] { return work_ != nullptr || !chores_.empty(); });
    if (stop.stop_requested()) return;
    if (work_ != nullptr) {
      Work work = std::exchange(work_, nullptr);
      const std::uint64_t generation = work_generation_;
      const std::stop_token work_stop = work_stop_.get_token();
      lock.unlock();
      Finish finish;
      // The top of the list's thread: a read that throws (memory ran out, say) leaves the list
      // as it was, no longer busy, and the thread goes on.
      if (!RunCatching("a list's background read", [&] { finish = work(work_stop); })) {
        finish = [] {};
      }
      work = nullptr;
      if (finish != nullptr && !work_stop.stop_requested()) {
        // Run on the GUI thread only while this read is still the newest there; what a read
        // that came too late made goes back to this thread to be let go.
        QMetaObject::invokeMethod(
            this,
            [this, generation, finish = std::move(finish)]() mutable {
              if (generation != generation_) {
                Later([dropped = std::move(finish)] {});
                return;
              }
              busy_ = false;
              std::exchange(finish, nullptr)();
            },
            Qt::QueuedConnection);
      }
      lock.lock();
      continue;
    }
    std::function<void()> chore = std::move(chores_.front());
    chores_.pop_front();
    lock.unlock();
    RunCatching("a list's background chore", chore);
    chore = nullptr;
    lock.lock();
  }
}

}  // namespace tessivo
