#pragma once
// Renders the planned songs, several at once, each in a process of its own forked from this one
// once the SoundFont is loaded: every song starts from the same untouched synth, so a song gives
// the same bytes whatever else renders, and the SoundFont's samples are in memory once for all
// of them (the processes share those pages, which none of them writes). The calling process
// alone reports, so that lines never mix.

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
  std::size_t finished = 0;  // rendered, failed or skipped
  std::string current;       // the song rendering longest, "" when none is
  double current_fraction = 0;
  std::size_t others_rendering = 0;
  double audio_seconds = 0;  // rendered so far, every song together, the files' releases too
  double wall_seconds = 0;
};

struct BatchResult {
  std::size_t rendered = 0;
  std::size_t failed = 0;
  std::size_t skipped = 0;  // their audio files were there already
  bool stopped = false;     // `stop` was raised: the songs still rendering were dropped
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

// What a message of a song refused for its length adds.
inline constexpr const char* kTooLongHint = " Raise the limit with --max-length.";

// Whether any of `songs` is to be rendered, and so needs the synth.
bool AnyToRender(const std::vector<PlannedSong>& songs);

// A batch of at most this many songs to render has only the samples its songs select read
// before the forks, each song read and worked out first (milliseconds each); a larger one has
// the whole stack's read, which then costs less than reading every song twice.
inline constexpr std::size_t kMostSongsPlanned = 64;

// The songs whose presets are read before the forks (RenderSynth::ReadSamplesFor): those of
// `songs` to be rendered, or none, for every preset of the stack, when there are more than
// kMostSongsPlanned.
std::vector<std::string> SongsToPlan(const std::vector<PlannedSong>& songs);

// Renders with `jobs` processes at once (at most one per song), each from a copy of `synth`
// (null only when AnyToRender is false); stops at once, leaving no file of a song not
// finished, when `stop` becomes true. The processes end the same way on SIGTERM, which they
// are sent should this process die.
BatchResult RenderBatch(const std::vector<PlannedSong>& songs, RenderSynth* synth, int jobs,
                        BatchReport& report, const std::atomic<bool>& stop);

}  // namespace tessivo::render
