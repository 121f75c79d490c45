/*
 * Turns the figures of a running batch into text and writes it to a stdio stream. The free
 * functions each build one line without its newline and keep no state; StreamReport picks by its
 * style which of them to print. What its methods share is whether a progress line is on the
 * screen: Progress draws that line without ending it, so a message that follows has to clear it
 * first.
 */
#include "progress_report.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tessivo::render {
namespace {

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Gives "" when either time is zero or negative, so nothing is divided by zero and the callers
// leave out the speed with its comma. 120 s of audio in 1.5 s gives "80x real time".
std::string Speed(double audio_seconds, double wall_seconds) {
  if (wall_seconds <= 0 || audio_seconds <= 0) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%.0fx real time", audio_seconds / wall_seconds);
  return text;
}

}  // namespace

std::string ProgressLine(const BatchSnapshot& snapshot, std::size_t width) {
  std::string line =
      "[" + std::to_string(snapshot.finished) + "/" + std::to_string(snapshot.songs) + "]";
  std::string tail;
  if (snapshot.others_rendering > 0)
    tail += ", +" + std::to_string(snapshot.others_rendering) + " more";
  if (const std::string speed = Speed(snapshot.audio_seconds, snapshot.wall_seconds);
      !speed.empty()) {
    tail += ", " + speed;
  }
  if (!snapshot.current.empty()) {
    // Rounded down, so that 0.999 shows as 99% and not as done.
    const int percent = static_cast<int>(std::floor(snapshot.current_fraction * 100));
    line += " " + std::to_string(std::clamp(percent, 0, 100)) + "% ";
    std::string name = BaseName(snapshot.current);
    // The name gives way first, so that the counts and the speed stay in sight.
    const std::size_t room =
        width > line.size() + tail.size() ? width - line.size() - tail.size() : 0;
    // At width 79, "[3/10] 45% " takes 11 and ", +2 more, 87x real time" 24, which leaves 44: a
    // longer name is cut to 41 and the dots. With room for 3 or fewer no letter would fit before
    // the dots, so the name goes altogether.
    if (name.size() > room) name = room > 3 ? name.substr(0, room - 3) + "..." : std::string();
    line += name;
  }
  line += tail;
  // Takes effect when the counts and the tail alone exceed the width, where dropping the name was
  // not enough.
  if (line.size() > width) line.resize(width);
  return line;
}

std::string RenderedLine(const PlannedSong& song, const RenderResult& result, double seconds) {
  const double audio = static_cast<double>(result.frames) / song.format.sample_rate;
  char wall[32];
  std::snprintf(wall, sizeof wall, "%.1f s", seconds);
  std::string line =
      song.song + " -> " + song.target + ": " + FormatAudioLength(audio) + " of audio in " + wall;
  if (const std::string speed = Speed(audio, seconds); !speed.empty()) line += ", " + speed;
  return line;
}

std::string SummaryLine(const BatchSnapshot& snapshot, const BatchResult& result) {
  std::string line = "Rendered " + std::to_string(result.rendered) + " of " +
                     std::to_string(snapshot.songs) + (snapshot.songs == 1 ? " song" : " songs");
  if (result.skipped > 0) line += ", " + std::to_string(result.skipped) + " skipped (done before)";
  if (result.failed > 0) line += ", " + std::to_string(result.failed) + " not rendered";
  line += ": " + FormatAudioLength(snapshot.audio_seconds) + " of audio";
  char wall[32];
  std::snprintf(wall, sizeof wall, " in %.1f s", snapshot.wall_seconds);
  line += wall;
  if (const std::string speed = Speed(snapshot.audio_seconds, snapshot.wall_seconds);
      !speed.empty()) {
    line += ", " + speed;
  }
  return line;
}

// The lower bound of 20 also keeps width_ - 1 in Progress from wrapping round, as it would from 0.
StreamReport::StreamReport(std::FILE* out, Style style, std::size_t width)
    : out_(out), style_(style), width_(width < 20 ? 20 : width) {}

void StreamReport::ClearLine() {
  // Without a progress line no escape sequence is written, so the other styles' output stays plain
  // text.
  if (!line_shown_) return;
  std::fputs("\r\033[K", out_);
  line_shown_ = false;
}

void StreamReport::Progress(const BatchSnapshot& snapshot) {
  if (style_ != Style::kLine) return;
  // One column is left free: a line that fills the terminal would wrap at its last character.
  std::fprintf(out_, "\r%s\033[K", ProgressLine(snapshot, width_ - 1).c_str());
  // The line ends without a newline, so a buffered stream could hold it back until much later.
  std::fflush(out_);
  line_shown_ = true;
}

void StreamReport::Rendered(const PlannedSong& song, const RenderResult& result, double seconds) {
  // What the song was rendered without is said in every style, as an error is.
  if (!result.notice.empty()) {
    ClearLine();
    std::fprintf(out_, "tessivo-render: %s\n", result.notice.c_str());
  }
  if (style_ != Style::kPerFile) return;
  std::fprintf(out_, "%s\n", RenderedLine(song, result, seconds).c_str());
  std::fflush(out_);
}

void StreamReport::Failed(const std::string& error) {
  ClearLine();
  std::fprintf(out_, "tessivo-render: %s\n", error.c_str());
  std::fflush(out_);
}

void StreamReport::Finished(const BatchSnapshot& snapshot, const BatchResult& result) {
  // Cleared before the style and the stop are looked at, so that a stopped batch leaves no stale
  // percentage behind.
  ClearLine();
  if (style_ == Style::kQuiet || result.stopped) return;
  std::fprintf(out_, "%s\n", SummaryLine(snapshot, result).c_str());
  std::fflush(out_);
}

}  // namespace tessivo::render
