#include "render_batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tessivo::render {
namespace {

using Clock = std::chrono::steady_clock;

enum class SongState { kWaiting, kRendering, kDone };

// What a worker tells of its song while it renders; read by the reporting thread.
struct SongProgress {
  std::atomic<SongState> state{SongState::kWaiting};
  std::atomic<std::int64_t> done{0};
  std::atomic<std::int64_t> total{0};
};

struct Finish {
  std::size_t index = 0;
  RenderResult result;
  double seconds = 0;
};

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

BatchResult RenderBatch(const std::vector<PlannedSong>& songs, const std::string& soundfont,
                        int jobs, BatchReport& report, const std::atomic<bool>& stop) {
  const Clock::time_point start = Clock::now();
  BatchResult result;
  std::vector<SongProgress> progress(songs.size());
  // Of each song rendered, its file's length; written by its worker before the song is kDone.
  std::vector<double> file_seconds(songs.size(), 0.0);
  std::vector<std::size_t> to_render;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    if (songs[i].error.empty()) {
      to_render.push_back(i);
    } else {
      progress[i].state = SongState::kDone;
      report.Failed(songs[i].error);
      ++result.failed;
    }
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> soundfont_failed{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Finish> finished;  // guarded by `mutex`
  std::size_t workers_running = 0;

  const auto keep_going = [&] { return !stop.load() && !soundfont_failed.load(); };
  const auto work = [&] {
    for (;;) {
      const std::size_t slot = next++;
      if (slot >= to_render.size() || !keep_going()) break;
      const std::size_t index = to_render[slot];
      const PlannedSong& song = songs[index];
      SongProgress& mine = progress[index];
      mine.state = SongState::kRendering;
      const Clock::time_point began = Clock::now();
      RenderResult rendered;
      try {
        rendered = RenderSong({song.song, song.target, soundfont, song.format},
                              [&](std::int64_t done, std::int64_t total) {
                                mine.total.store(total, std::memory_order_relaxed);
                                mine.done.store(done, std::memory_order_relaxed);
                                return keep_going();
                              });
      } catch (const std::exception& error) {
        // Out of memory, say: this song fails and the batch goes on.
        rendered = {RenderOutcome::kFailed,
                    "Cannot render \"" + song.song + "\": " + error.what() + ".", 0, 0};
      }
      if (rendered.outcome == RenderOutcome::kSoundFontFailed) soundfont_failed = true;
      if (rendered.outcome == RenderOutcome::kRendered) {
        file_seconds[index] = static_cast<double>(rendered.frames) / song.format.sample_rate;
      }
      mine.state = SongState::kDone;  // after file_seconds: whoever sees kDone sees the length
      std::lock_guard lock(mutex);
      finished.push_back({index, std::move(rendered), Seconds(Clock::now() - began)});
      wake.notify_one();
    }
    std::lock_guard lock(mutex);
    --workers_running;
    wake.notify_one();
  };

  const auto worker_count = static_cast<std::size_t>(std::max(1, jobs));
  std::vector<std::thread> workers;
  // Counted before any starts: a worker that finishes at once lowers workers_running meanwhile.
  const std::size_t starting = std::min(worker_count, to_render.size());
  {
    std::lock_guard lock(mutex);
    workers_running = starting;
  }
  for (std::size_t i = 0; i < starting; ++i) workers.emplace_back(work);

  const auto snapshot = [&] {
    BatchSnapshot now;
    now.songs = songs.size();
    now.wall_seconds = Seconds(Clock::now() - start);
    for (std::size_t i = 0; i < songs.size(); ++i) {
      const SongProgress& song = progress[i];
      const SongState state = song.state.load();
      if (state == SongState::kDone) ++now.finished;
      if (state == SongState::kDone) now.audio_seconds += file_seconds[i];
      if (state != SongState::kRendering) continue;
      now.audio_seconds += static_cast<double>(song.done.load(std::memory_order_relaxed)) /
                           songs[i].format.sample_rate;
      if (now.current.empty()) {
        now.current = songs[i].song;
        const std::int64_t total = song.total.load(std::memory_order_relaxed);
        now.current_fraction =
            total > 0 ? static_cast<double>(song.done.load(std::memory_order_relaxed)) / total : 0;
      } else {
        ++now.others_rendering;
      }
    }
    return now;
  };

  bool soundfont_reported = false;
  for (;;) {
    std::deque<Finish> news;
    bool all_done = false;
    {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, std::chrono::milliseconds(kReportIntervalMs),
                    [&] { return !finished.empty() || workers_running == 0; });
      news.swap(finished);
      all_done = workers_running == 0;
    }
    for (Finish& done : news) {
      switch (done.result.outcome) {
        case RenderOutcome::kRendered:
          ++result.rendered;
          report.Rendered(songs[done.index], done.result, done.seconds);
          break;
        case RenderOutcome::kSoundFontFailed:
          ++result.failed;
          if (!soundfont_reported) report.Failed(done.result.error);
          soundfont_reported = true;
          break;
        case RenderOutcome::kFailed:
          ++result.failed;
          report.Failed(done.result.error);
          break;
        case RenderOutcome::kCancelled:
          // Only a stop or a SoundFont failure cancels; each is reported on its own.
          if (soundfont_failed) ++result.failed;
          break;
      }
    }
    if (all_done) break;
    report.Progress(snapshot());
  }
  for (std::thread& worker : workers) worker.join();

  if (stop.load()) {
    result.stopped = true;
  } else if (soundfont_failed) {
    // The songs no worker took: not one of them can be rendered with this SoundFont.
    result.failed = songs.size() - result.rendered;
  }
  report.Finished(snapshot(), result);
  return result;
}

}  // namespace tessivo::render
