#pragma once
// Renders the planned songs, several at once, each on a worker thread with a synth of its own;
// the calling thread alone reports, so that lines never mix.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "render_options.h"
#include "song_render.h"

namespace tessivo::render {

// What the report needs to know of the songs while they render.
struct BatchSnapshot {
  std::size_t songs = 0;
  std::size_t finished = 0;  // rendered or failed
  std::string current;       // the song rendering longest, "" when none is
  double current_fraction = 0;
  std::size_t others_rendering = 0;
  double audio_seconds = 0;  // rendered so far, every song together, the files' releases too
  double wall_seconds = 0;
};

struct BatchResult {
  std::size_t rendered = 0;
  std::size_t failed = 0;
  bool stopped = false;  // `stop` was raised: the songs still rendering were dropped
};

class BatchReport {
 public:
  virtual ~BatchReport() = default;
  virtual void Progress(const BatchSnapshot& snapshot) = 0;
  virtual void Rendered(const PlannedSong& song, const RenderResult& result, double seconds) = 0;
  virtual void Failed(const std::string& error) = 0;
  virtual void Finished(const BatchSnapshot& snapshot, const BatchResult& result) = 0;
};

// Between two progress reports.
inline constexpr int kReportIntervalMs = 200;

// Renders with `jobs` workers (at most one per song); stops at once, leaving no file of a song
// not finished, when `stop` becomes true. A SoundFont that cannot be loaded fails every
// song still waiting, with one message.
BatchResult RenderBatch(const std::vector<PlannedSong>& songs, const std::string& soundfont,
                        int jobs, BatchReport& report, const std::atomic<bool>& stop);

}  // namespace tessivo::render
