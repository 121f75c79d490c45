#pragma once
// What tessivo-render tells while it works, on standard error: on a terminal one line that is
// redrawn (songs done, the percentage of the current one, the speed), elsewhere one line per
// finished file; either way a summary at the end; quiet, only the errors.

#include <cstdio>
#include <string>

#include "render_batch.h"

namespace tessivo::render {

// The redrawn line, at most `width` characters: "[3/10] 45% song.mid, +2 more, 87x real time".
std::string ProgressLine(const BatchSnapshot& snapshot, std::size_t width);
// The line for a finished file: "song.mid -> song.wav: 3:05.2 of audio in 2.1 s, 87x real time".
std::string RenderedLine(const PlannedSong& song, const RenderResult& result, double seconds);
// The last line, but when quiet or stopped: "Rendered 8 of 10 songs, 1 skipped (done before),
// 1 not rendered: 20:05.2 of audio in 14.1 s, 85x real time".
std::string SummaryLine(const BatchSnapshot& snapshot, const BatchResult& result);

class StreamReport final : public BatchReport {
 public:
  enum class Style { kLine, kPerFile, kQuiet };

  // `width` is the terminal's, for the redrawn line.
  StreamReport(std::FILE* out, Style style, std::size_t width = 80);

  void Progress(const BatchSnapshot& snapshot) override;
  void Rendered(const PlannedSong& song, const RenderResult& result, double seconds) override;
  void Failed(const std::string& error) override;
  void Finished(const BatchSnapshot& snapshot, const BatchResult& result) override;

 private:
  void ClearLine();

  std::FILE* const out_;
  const Style style_;
  const std::size_t width_;
  bool line_shown_ = false;
};

}  // namespace tessivo::render
