/*
 * Extrapolates song time from an anchor, a song time paired with a clock time, at the current
 * tempo. While stopped, Update passes the report through; while running, tempo changes, reports
 * and stalls move the anchor, and the position is predicted from it.
 */
#include "playhead_clock.h"

#include <algorithm>
#include <cstdlib>

namespace tessivo {

namespace {

std::int64_t SongSince(std::int64_t elapsed, int tempo_percent) {
  return elapsed * tempo_percent / 100;
}

}  // namespace

std::int64_t PlayheadClock::Update(std::int64_t reported, bool running, std::int64_t now,
                                   int tempo_percent) {
  if (!running) {
    running_ = false;
    last_report_ = shown_ = reported;
    return shown_;
  }
  if (!running_) {
    running_ = true;
    last_report_ = anchor_song_ = shown_ = reported;
    anchor_now_ = now;
    tempo_percent_ = tempo_percent;
    return shown_;
  }
  // A new tempo runs from where the clock stands.
  if (tempo_percent != tempo_percent_) {
    // The time already run is folded in at the old tempo; otherwise one second run at 100% would
    // become two on a change to 200%.
    anchor_song_ += SongSince(now - anchor_now_, tempo_percent_);
    anchor_now_ = now;
    tempo_percent_ = tempo_percent;
  }
  std::int64_t predicted = anchor_song_ + SongSince(now - anchor_now_, tempo_percent_);
  if (reported != last_report_) {
    last_report_ = reported;
    const std::int64_t error = reported - predicted;
    if (std::llabs(error) > kJumpMicros) {
      anchor_song_ = shown_ = reported;
      anchor_now_ = now;
      return shown_;
    }
    // A report 100,000 ahead of the prediction moves the clock on by 20,000.
    anchor_song_ += static_cast<std::int64_t>(error * kCatchUp);
    predicted = anchor_song_ + SongSince(now - anchor_now_, tempo_percent_);
  }
  // A stalled device (starting, chasing a seek) holds the playhead close to its report.
  if (predicted > last_report_ + kMostAheadMicros) {
    anchor_song_ = last_report_ + kMostAheadMicros;
    anchor_now_ = now;
    predicted = anchor_song_;
  }
  // After a correction backwards the playhead stands still until the prediction passes it again.
  shown_ = std::max(shown_, predicted);
  return shown_;
}

}  // namespace tessivo
