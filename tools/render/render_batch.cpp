#include "render_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace tessivo::render {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Room for the temporary file's path.
constexpr std::size_t kPathBytes = 4096;

// What a song's process tells of its progress, in memory shared with it; one per job.
struct SharedProgress {
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
  // The temporary file it writes, for this process to remove should the song's process die.
  std::atomic<bool> has_temporary{false};
  char temporary[kPathBytes] = {};
};
// Atomics that are lock-free work across processes.
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The progress of every job, in memory shared with the processes forked after it is made.
class SharedSlots {
 public:
  explicit SharedSlots(std::size_t count) : count_(count) {
    void* memory =
        mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<SharedProgress*>(memory);
    for (std::size_t i = 0; i < count_; ++i) new (&slots_[i]) SharedProgress;
  }
  ~SharedSlots() { munmap(slots_, Bytes()); }
  SharedSlots(const SharedSlots&) = delete;
  SharedSlots& operator=(const SharedSlots&) = delete;

  SharedProgress& operator[](std::size_t i) { return slots_[i]; }

 private:
  std::size_t Bytes() const { return std::max<std::size_t>(1, count_) * sizeof(SharedProgress); }

  std::size_t count_;
  SharedProgress* slots_ = nullptr;
};

// A song's result as its process writes it to the pipe: this, then the error's bytes, then the
// notice's.
struct ResultHeader {
  std::int32_t outcome = 0;
  std::int32_t too_long = 0;
  std::int64_t frames = 0;
  std::int64_t song_frames = 0;
  std::uint64_t error_bytes = 0;
  std::uint64_t notice_bytes = 0;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The message is complete or nothing: a process that died halfway left no result.
bool DecodeResult(const std::string& message, RenderResult& result) {
  ResultHeader header;
  if (message.size() < sizeof header) return false;
  std::memcpy(&header, message.data(), sizeof header);
  if (header.error_bytes > message.size() || header.notice_bytes > message.size() ||
      message.size() != sizeof header + header.error_bytes + header.notice_bytes) {
    return false;
  }
  result.outcome = static_cast<RenderOutcome>(header.outcome);
  result.too_long = header.too_long != 0;
  result.frames = header.frames;
  result.song_frames = header.song_frames;
  result.error = message.substr(sizeof header, header.error_bytes);
  result.notice = message.substr(sizeof header + header.error_bytes);
  return true;
}

// The song's process: renders, writes the result and ends, with nothing of the parent's
// (stdio buffers, destructors) run again.
[[noreturn]] void RenderInChild(const PlannedSong& song, RenderSynth& synth,
                                SharedProgress& progress, int result_fd,
                                const std::atomic<bool>& stop, pid_t parent) {
  // Should the parent go, its SIGTERM stops the song as the user's would.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(1);
  RenderResult result;
  try {
    result = RenderSongWith(
        synth,
        {song.song,
         song.target,
         {},
         song.format,
         song.max_seconds,
         song.tempo_percent,
         song.transpose},
        [&](std::int64_t done, std::int64_t total) {
          progress.total.store(total, std::memory_order_relaxed);
          progress.done.store(done, std::memory_order_relaxed);
          return !stop.load();
        },
        [&](const std::string& temporary) {
          if (temporary.size() >= kPathBytes) return;
          std::memcpy(progress.temporary, temporary.c_str(), temporary.size() + 1);
          progress.has_temporary.store(true, std::memory_order_release);
        });
  } catch (const std::exception& error) {
    // Out of memory, say: this song fails and the batch goes on.
    result = {RenderOutcome::kFailed, "Cannot render \"" + song.song + "\": " + error.what() + ".",
              0, 0};
  }
  ResultHeader header;
  header.outcome = static_cast<std::int32_t>(result.outcome);
  header.too_long = result.too_long ? 1 : 0;
  header.frames = result.frames;
  header.song_frames = result.song_frames;
  header.error_bytes = result.error.size();
  header.notice_bytes = result.notice.size();
  const bool told = WriteAll(result_fd, &header, sizeof header) &&
                    WriteAll(result_fd, result.error.data(), result.error.size()) &&
                    WriteAll(result_fd, result.notice.data(), result.notice.size());
  _exit(told ? 0 : 1);
}

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) {
    return std::string("it ended by the signal ") + strsignal(WTERMSIG(status));
  }
  return "it ended with status " + std::to_string(WEXITSTATUS(status)) + " and no result";
}

struct Child {
  pid_t pid = -1;
  int fd = -1;  // the result's pipe
  std::size_t slot = 0;
  std::size_t index = 0;  // of the song
  Clock::time_point began;
  std::string message;
};

}  // namespace

bool AnyToRender(const std::vector<PlannedSong>& songs) {
  return std::any_of(songs.begin(), songs.end(),
                     [](const PlannedSong& song) { return song.error.empty() && !song.skipped; });
}

std::vector<std::string> SongsToPlan(const std::vector<PlannedSong>& songs) {
  std::vector<std::string> planned;
  for (const PlannedSong& song : songs) {
    if (!song.error.empty() || song.skipped) continue;
    if (planned.size() == kMostSongsPlanned) return {};
    planned.push_back(song.song);
  }
  return planned;
}

BatchResult RenderBatch(const std::vector<PlannedSong>& songs, RenderSynth* synth, int jobs,
                        BatchReport& report, const std::atomic<bool>& stop) {
  const Clock::time_point start = Clock::now();
  BatchResult result;
  std::vector<std::size_t> to_render;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    if (!songs[i].error.empty()) {
      report.Failed(songs[i].error);
      ++result.failed;
    } else if (songs[i].skipped) {
      ++result.skipped;
    } else {
      to_render.push_back(i);
    }
  }
  double finished_audio = 0;  // of the songs rendered, the files' lengths
  const std::size_t job_count =
      std::min(static_cast<std::size_t>(std::max(1, jobs)), to_render.size());
  SharedSlots slots(job_count);
  std::vector<std::size_t> free_slots;
  for (std::size_t i = job_count; i > 0; --i) free_slots.push_back(i - 1);
  std::vector<Child> running;  // in the order they started
  std::size_t next = 0;
  bool children_stopped = false;
  const pid_t parent = getpid();

  const auto snapshot = [&] {
    BatchSnapshot now;
    now.songs = songs.size();
    now.wall_seconds = Seconds(Clock::now() - start);
    now.finished = result.rendered + result.failed + result.skipped;
    now.audio_seconds = finished_audio;
    for (const Child& child : running) {
      const SharedProgress& progress = slots[child.slot];
      const std::int64_t done = progress.done.load(std::memory_order_relaxed);
      const std::int64_t total = progress.total.load(std::memory_order_relaxed);
      now.audio_seconds += static_cast<double>(done) / songs[child.index].format.sample_rate;
      if (now.current.empty()) {
        now.current = songs[child.index].song;
        now.current_fraction = total > 0 ? static_cast<double>(done) / total : 0;
      } else {
        ++now.others_rendering;
      }
    }
    return now;
  };

  const auto finish = [&](const Child& child, const RenderResult& rendered) {
    const PlannedSong& song = songs[child.index];
    switch (rendered.outcome) {
      case RenderOutcome::kRendered:
        ++result.rendered;
        finished_audio += static_cast<double>(rendered.frames) / song.format.sample_rate;
        report.Rendered(song, rendered, Seconds(Clock::now() - child.began));
        break;
      case RenderOutcome::kFailed:
      case RenderOutcome::kSoundFontFailed:
        ++result.failed;
        report.Failed(rendered.error + (rendered.too_long ? kTooLongHint : ""));
        break;
      case RenderOutcome::kCancelled:
        break;  // only a stop cancels, and it is reported on its own
    }
  };

  // Starts the next song's process; false when the system has no process to give now.
  const auto start_next = [&] {
    const std::size_t index = to_render[next];
    const std::size_t slot = free_slots.back();
    slots[slot].done = 0;
    slots[slot].total = 0;
    slots[slot].has_temporary = false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      RenderInChild(songs[index], *synth, slots[slot], fds[1], stop, parent);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return false;
    }
    free_slots.pop_back();
    running.push_back({pid, fds[0], slot, index, Clock::now(), {}});
    ++next;
    return true;
  };

  Clock::time_point next_report = Clock::now();
  while (next < to_render.size() || !running.empty()) {
    if (stop.load() && !children_stopped) {
      for (const Child& child : running) kill(child.pid, SIGTERM);
      children_stopped = true;
    }
    while (!stop.load() && next < to_render.size() && !free_slots.empty()) {
      if (start_next()) continue;
      if (!running.empty()) break;  // tried again when one of them ends
      const int error = errno;
      report.Failed("Cannot render \"" + songs[to_render[next]].song +
                    "\": no process can be started (" + std::strerror(error) + ").");
      ++result.failed;
      ++next;
    }
    if (stop.load() && running.empty()) break;

    std::vector<pollfd> waiting;
    for (const Child& child : running) waiting.push_back({child.fd, POLLIN, 0});
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_report - Clock::now());
    // A signal ends the wait at once (poll is never restarted).
    poll(waiting.data(), waiting.size(), static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (waiting[i].revents == 0) continue;
      Child& child = running[i];
      char buffer[4096];
      const ssize_t n = read(child.fd, buffer, sizeof buffer);
      if (n > 0) {
        child.message.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      close(child.fd);
      child.fd = -1;
      int status = 0;
      while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
      }
      RenderResult rendered;
      if (!DecodeResult(child.message, rendered)) {
        // Nothing half-written stays: a file already renamed into place has gone from there.
        SharedProgress& progress = slots[child.slot];
        if (progress.has_temporary.load(std::memory_order_acquire)) unlink(progress.temporary);
        rendered.outcome = RenderOutcome::kFailed;
        rendered.error =
            "Cannot render \"" + songs[child.index].song + "\": " + HowItEnded(status) + ".";
      }
      finish(child, rendered);
      free_slots.push_back(child.slot);
    }
    std::erase_if(running, [](const Child& child) { return child.fd < 0; });
    if (Clock::now() >= next_report) {
      if (!running.empty() || next < to_render.size()) report.Progress(snapshot());
      next_report = Clock::now() + std::chrono::milliseconds(kReportIntervalMs);
    }
  }

  result.stopped = stop.load();
  report.Finished(snapshot(), result);
  return result;
}

}  // namespace tessivo::render
