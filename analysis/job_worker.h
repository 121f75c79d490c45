#pragma once
// One thread that does the jobs posted to it, the newest first, so that slow work (building a
// song's events, a song card, a picture, a question to the synthesizer) never holds up the
// thread that asks for it. Jobs waiting beyond the capacity are dropped, the oldest first: with
// a capacity of 1 a new job supersedes the one that has not started. An exception a job throws
// (bad_alloc, say) is reported and the thread carries on with the next job.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#include "thread_top.h"

namespace tessivo {

template <typename Job>
class JobWorker {
 public:
  // Runs on the worker's thread; a long job looks at `stop` and gives up once it is asked to.
  using Work = std::function<void(Job& job, std::stop_token stop)>;
  // Runs on the worker's thread when `work` threw for `job` (as work left it); must not throw.
  using Failed = std::function<void(Job& job, const char* what)>;

  JobWorker(std::size_t capacity, Work work, Failed failed)
      : capacity_(capacity > 0 ? capacity : 1),
        work_(std::move(work)),
        failed_(std::move(failed)),
        thread_([this](std::stop_token stop) { Run(stop); }) {}
  ~JobWorker() { Stop(); }
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  void Post(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      if (waiting_.size() >= capacity_) waiting_.pop_front();
      waiting_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // As Post; a job equal to it that is waiting goes, so that it is done once, as the newest.
  void PostOnce(Job job) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      std::erase(waiting_, job);
      if (waiting_.size() >= capacity_) waiting_.pop_front();
      waiting_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // The jobs that have not started are dropped; the one at work goes on.
  void DropWaiting() {
    std::lock_guard lock(mutex_);
    waiting_.clear();
  }

  // Asks the job at work to stop, drops the waiting ones and waits for the thread to end; later
  // posts are dropped. The owner calls it (or lets the destructor do it) before anything the
  // work reaches goes away. Never from the worker's own thread.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      waiting_.clear();
    }
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }

 private:
  void Run(std::stop_token stop) {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait(lock, stop, [this] { return !waiting_.empty(); })) return;
        job = std::move(waiting_.back());
        waiting_.pop_back();
      }
      try {
        work_(job, stop);
      } catch (const std::exception& error) {
        Report(job, error);
      } catch (...) {
        Report(job, std::runtime_error("an unknown exception"));
      }
    }
  }

  void Report(Job& job, const std::exception& error) noexcept {
    if (failed_ && RunCatching("a background job's report", [&] { failed_(job, error.what()); })) {
      return;
    }
    ReportThreadFault("a background job", &error);
  }

  const std::size_t capacity_;
  const Work work_;
  const Failed failed_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<Job> waiting_;
  bool stopped_ = false;
  std::jthread thread_;  // last: it runs as soon as it is made and uses everything above
};

}  // namespace tessivo
