/*
 * Checks which jobs a JobWorker runs, in what order, and how it meets exceptions and a stop, and
 * that RunLoopCarryingOn restarts a loop that throws. The worker tests first occupy the thread
 * with a job that waits and queue others behind it, so that the outcome does not hang on thread
 * timing. Recorder gathers what ran and what failed under one mutex, and its latch tells the test
 * when the expected number of jobs has ended.
 */
#include "job_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace tessivo::testing {
namespace {

constexpr int kHold = -1;      // waits until the test lets it go, so that others queue up
constexpr int kBadAlloc = -2;  // throws as an allocation that fails does
constexpr int kNotStd = -3;    // throws something outside the std::exception family
// Spins until its stop token is set, then is recorded as done like an ordinary job.
constexpr int kUntilStop = -4;

// A worker whose jobs are numbers; what it did and what it reported, in order.
class Recorder {
 public:
  // expected_jobs counts the jobs that will really run, failed ones included and dropped ones left
  // out. Too high and WaitForAll never returns; too low and the latch is counted below zero, which
  // is undefined behaviour.
  explicit Recorder(std::size_t capacity, int expected_jobs)
      : finished_(expected_jobs),
        worker_(
            capacity, [this](int& job, std::stop_token stop) { Work(job, stop); },
            [this](int& job, const char* what) {
              std::lock_guard lock(mutex_);
              failures_.push_back(std::to_string(job) + ": " + what);
              finished_.count_down();
            }) {}

  JobWorker<int>& Worker() { return worker_; }
  // A promise gives out its future once, so one Recorder can be held and waited for only once.
  void WaitUntilHeld() { held_.get_future().wait(); }
  void Release() { release_.set_value(); }
  void WaitForAll() { finished_.wait(); }
  std::vector<int> Done() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  std::vector<std::string> Failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  bool SawStop() const { return saw_stop_; }

 private:
  // A job that throws leaves before the count_down at the end, and the failure callback counts it
  // instead, so each job that runs is counted once.
  void Work(int job, std::stop_token stop) {
    if (job == kHold) {
      held_.set_value();
      release_.get_future().wait();
    }
    if (job == kBadAlloc) throw std::bad_alloc();
    if (job == kNotStd) throw 42;
    if (job == kUntilStop) {
      held_.set_value();
      while (!stop.stop_requested()) std::this_thread::yield();
      saw_stop_ = true;
    }
    std::lock_guard lock(mutex_);
    // Recorded before the latch is counted down, so that a test past WaitForAll finds the list
    // complete.
    done_.push_back(job);
    finished_.count_down();
  }

  std::mutex mutex_;
  std::vector<int> done_;
  std::vector<std::string> failures_;
  std::promise<void> held_, release_;
  std::latch finished_;
  std::atomic<bool> saw_stop_ = false;
  JobWorker<int> worker_;  // last, as its owners have it
};

TEST(JobWorker, DoesTheNewestFirstAndDropsTheOldestBeyondItsCapacity) {
  Recorder recorder(3, 4);
  recorder.Worker().Post(kHold);
  recorder.WaitUntilHeld();
  // kHold is already at work and fills no place: 4 pushes out 1 and 5 pushes out 2, which leaves
  // 3, 4 and 5 to run from the newest.
  for (int job = 1; job <= 5; ++job) recorder.Worker().Post(job);
  recorder.Release();
  recorder.WaitForAll();
  EXPECT_EQ(recorder.Done(), (std::vector<int>{kHold, 5, 4, 3}));
}

TEST(JobWorker, ACapacityOfOneLetsTheLatestJobSupersedeTheWaitingOne) {
  Recorder recorder(1, 2);
  recorder.Worker().Post(kHold);
  recorder.WaitUntilHeld();
  recorder.Worker().Post(1);
  recorder.Worker().Post(2);
  recorder.Release();
  recorder.WaitForAll();
  EXPECT_EQ(recorder.Done(), (std::vector<int>{kHold, 2}));
}

TEST(JobWorker, PostOnceMovesAWaitingEqualJobToTheNewestAndDropWaitingDropsThemAll) {
  Recorder recorder(8, 3);
  recorder.Worker().Post(kHold);
  recorder.WaitUntilHeld();
  recorder.Worker().Post(1);
  recorder.Worker().Post(2);
  // The waiting 1, 2 becomes 2, 1, so that 1 runs first, and only once.
  recorder.Worker().PostOnce(1);
  recorder.Release();
  recorder.WaitForAll();
  EXPECT_EQ(recorder.Done(), (std::vector<int>{kHold, 1, 2}));

  Recorder dropping(8, 2);
  dropping.Worker().Post(kHold);
  dropping.WaitUntilHeld();
  dropping.Worker().Post(1);
  dropping.Worker().DropWaiting();
  dropping.Worker().Post(2);
  dropping.Release();
  dropping.WaitForAll();
  EXPECT_EQ(dropping.Done(), (std::vector<int>{kHold, 2}));
}

TEST(JobWorker, AnExceptionInAJobIsReportedAndTheThreadCarriesOn) {
  // Three jobs end in Done and two in Failures.
  Recorder recorder(8, 5);
  recorder.Worker().Post(kHold);
  recorder.WaitUntilHeld();
  // Taken newest first: 7, then the two that throw, then 6.
  recorder.Worker().Post(6);
  recorder.Worker().Post(kNotStd);
  recorder.Worker().Post(kBadAlloc);
  recorder.Worker().Post(7);
  recorder.Release();
  recorder.WaitForAll();
  EXPECT_EQ(recorder.Done(), (std::vector<int>{kHold, 7, 6}));
  EXPECT_EQ(recorder.Failures(),
            (std::vector<std::string>{"-2: std::bad_alloc", "-3: an unknown exception"}));
}

TEST(JobWorker, StopAsksTheJobAtWorkToStopDropsTheWaitingOnesAndRefusesNewOnes) {
  Recorder recorder(8, 1);
  recorder.Worker().Post(kUntilStop);
  recorder.WaitUntilHeld();
  recorder.Worker().Post(1);
  recorder.Worker().Post(2);
  recorder.Worker().Stop();
  // Nothing waits before this check: it holds only if Stop returns after the job at work has
  // ended.
  EXPECT_TRUE(recorder.SawStop());
  recorder.Worker().Post(3);
  recorder.Worker().Stop();  // a second stop is harmless
  EXPECT_EQ(recorder.Done(), (std::vector<int>{kUntilStop}));
}

// A device's thread that met bad_alloc in its loop ended the program; it now reports the fault
// and starts its loop again, which keeps its state in its object.
TEST(ThreadTop, ALoopThatThrowsIsReportedAndStartedAgainUntilItReturns) {
  int runs = 0;
  ::testing::internal::CaptureStderr();
  std::thread thread([&] {
    RunLoopCarryingOn("the test's thread", [&] {
      ++runs;
      if (runs == 1) throw std::bad_alloc();
      if (runs == 2) throw 7;
    });
  });
  // The join makes the plain int safe to read here and means both reports are written before the
  // capture ends.
  thread.join();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(runs, 3);
  EXPECT_NE(reported.find("the test's thread: std::bad_alloc"), std::string::npos) << reported;
  EXPECT_NE(reported.find("the test's thread: an unknown exception"), std::string::npos)
      << reported;
}

}  // namespace
}  // namespace tessivo::testing
