/*
 * Turns note-ons into one fading level per channel. Follow walks a cursor through the time-ordered
 * events and stores each peak with the wall time it was struck; Level works out the decay from the
 * two on demand. Song time picks the notes, wall time fades them.
 */
#include "channel_meters.h"

#include <algorithm>
#include <cmath>

namespace tessivo {
namespace {

constexpr double kQuiet = 0.01;

// The events at the playhead itself have not been heard yet.
std::size_t FirstAt(const SongEvents& song, std::int64_t micros) {
  const auto at = std::lower_bound(
      song.events.begin(), song.events.end(), micros,
      [](const SongEvent& event, std::int64_t time) { return event.micros < time; });
  return static_cast<std::size_t>(at - song.events.begin());
}

}  // namespace

void ChannelMeters::Follow(const SongEvents& song, std::int64_t playhead, std::int64_t wall_micros,
                           ChannelSet audible) {
  if (song_ != &song || playhead < playhead_ || playhead - playhead_ > kLongestStepMicros) {
    // A seek within the same song keeps the peaks, so lit meters fade on.
    if (song_ != &song) Reset();
    song_ = &song;
    cursor_ = FirstAt(song, playhead);
    playhead_ = playhead;
    return;
  }
  for (; cursor_ < song.events.size() && song.events[cursor_].micros <= playhead; ++cursor_) {
    const SongEvent& event = song.events[cursor_];
    if (event.kind != SongEventKind::kChannel || event.Status() >> 4 != 0x9 || event.Data2() == 0)
      continue;
    const int channel = event.Status() & 0x0F;
    if (!(audible >> channel & 1)) continue;
    const double level = event.Data2() / 127.0;
    // A softer note leaves a louder one alone: velocity 64 (0.504) straight after 127 changes
    // nothing, but 150 ms later, when 127 has halved to 0.5, it takes over.
    if (level >= Level(channel, wall_micros)) {
      peak_[channel] = level;
      peak_at_[channel] = wall_micros;
    }
  }
  playhead_ = playhead;
}

double ChannelMeters::Level(int channel, std::int64_t wall_micros) const {
  if (channel < 0 || channel >= midi::kChannelCount || peak_[channel] <= 0) return 0;
  const double age =
      static_cast<double>(std::max<std::int64_t>(wall_micros - peak_at_[channel], 0));
  const double level = peak_[channel] * std::exp2(-age / kHalfLifeMicros);
  // The cut-off lets Active turn false: a full meter reads 0 after about one second.
  return level < kQuiet ? 0 : level;
}

bool ChannelMeters::Active(std::int64_t wall_micros) const {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    if (Level(channel, wall_micros) > 0) return true;
  }
  return false;
}

void ChannelMeters::Reset() {
  song_ = nullptr;
  cursor_ = 0;
  playhead_ = 0;
  peak_.fill(0);
  peak_at_.fill(0);
}

}  // namespace tessivo
