#pragma once
// A thread of a list's own for what takes too long for one turn of the event loop: the entries
// of a big folder, sorted and made into lines, or the watch of such a folder. Only the newest
// read counts: one started before it is asked to stop and what it made is dropped. What a read
// makes reaches the GUI thread as a function to run there.

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tessivo {

class BackgroundRead : public QObject {
 public:
  // Runs on the GUI thread, when the read that made it is still the newest.
  using Finish = std::function<void()>;
  // Runs on the thread; gives up (with any Finish, which is dropped) when asked to stop.
  using Work = std::function<Finish(std::stop_token stop)>;

  explicit BackgroundRead(QObject* parent = nullptr);
  ~BackgroundRead() override;  // stops the read under way and waits for it

  // Starts `work`, in place of any read not yet finished.
  void Start(Work work);
  // Drops any read not yet finished.
  void Cancel();
  // From Start until its Finish has run, or Cancel.
  bool Busy() const { return busy_; }
  // Runs `chore` on the thread, after the read under way, and lets it go there: a way to free
  // a million lines without the GUI thread spending its time on it.
  void Later(std::function<void()> chore);

 private:
  void StartThread();
  void Run(std::stop_token stop);

  bool busy_ = false;
  std::uint64_t generation_ = 0;  // of the newest read, on the GUI thread

  std::mutex mutex_;
  std::condition_variable_any wake_;
  Work work_;                       // the read waiting to start
  std::uint64_t work_generation_ = 0;
  std::stop_source work_stop_;      // of the read under way or waiting
  std::deque<std::function<void()>> chores_;
  std::jthread thread_;  // last: stops and joins before the rest goes; none until needed
};

}  // namespace tessivo
