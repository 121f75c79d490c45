/*
 * Update extrapolates song time from an anchor pair, which reports nudge or replace, and must be
 * called with a now that does not go back.
 */
#include "playhead_clock.h"

#include <algorithm>
#include <cstdlib>

namespace tessivo {

std::int64_t PlayheadClock::Update(std::int64_t reported, bool running, std::int64_t now) {
  if (!running) {
    running_ = false;
    last_report_ = shown_ = reported;
    return shown_;
  }
  if (!running_) {
    running_ = true;
    last_report_ = anchor_song_ = shown_ = reported;
    anchor_now_ = now;
    return shown_;
  }
  std::int64_t predicted = anchor_song_ + (now - anchor_now_);
  if (reported != last_report_) {
    last_report_ = reported;
    const std::int64_t error = reported - predicted;
    if (std::llabs(error) > kJumpMicros) {
      anchor_song_ = shown_ = reported;
      anchor_now_ = now;
      return shown_;
    }
    // A report 100,000 ahead moves the anchor by 20,000; later reports close the rest.
    anchor_song_ += static_cast<std::int64_t>(error * kCatchUp);
    predicted = anchor_song_ + (now - anchor_now_);
  }
  // A stalled device (starting, chasing a seek) holds the playhead close to its report.
  if (predicted > last_report_ + kMostAheadMicros) {
    anchor_song_ = last_report_ + kMostAheadMicros;
    anchor_now_ = now;
    predicted = anchor_song_;
  }
  // After a correction backwards the playhead waits here until the prediction passes it.
  shown_ = std::max(shown_, predicted);
  return shown_;
}

}  // namespace tessivo
