/*
 * Works out which stretch of a song a pixel area shows, and gives the timeline and the keyboard
 * their steps and labels. Each change of song, size, zoom or place ends in Clamp, so the geometry
 * a caller reads stays within the song. The free functions keep no state: the timeline picks a
 * step first and then labels its marks with that same step.
 */
#include "roll_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace tessivo {

int RollGeometry::KeyAt(double y) const {
  // Rows count down from high_key: with keys 36 to 84 and rows 10 pixels high, y = 25 is row 2,
  // key 82. The height must be above 0.
  const int row = static_cast<int>(std::floor(y / KeyHeight()));
  return std::clamp(high_key - row, low_key, high_key);
}

void RollViewport::SetSong(std::int64_t length_micros, int low_key, int high_key) {
  length_ = std::max<std::int64_t>(length_micros, 0);
  if (low_key < 0 || high_key < low_key) {
    low_key = 60 - kFewestKeys / 2;  // no notes: the middle of the keyboard
    high_key = low_key + kFewestKeys - 1;
  }
  low_key = std::max(0, low_key - kKeyMargin);
  high_key = std::min(127, high_key + kKeyMargin);
  // Adds a key above, then one below, until there are enough; at 127 or 0 the other side takes the
  // rest. Notes from 60 to 64 are 58 to 66 with the margin and end as 51 to 74.
  while (high_key - low_key + 1 < kFewestKeys) {
    if (high_key < 127) ++high_key;
    if (high_key - low_key + 1 < kFewestKeys && low_key > 0) --low_key;
  }
  geometry_.low_key = low_key;
  geometry_.high_key = high_key;
  geometry_.origin = 0;
  geometry_.micros_per_pixel = kStartMicrosPerPixel;
  Clamp();
}

void RollViewport::Resize(int width, int height) {
  geometry_.width = std::max(width, 0);
  geometry_.height = std::max(height, 0);
  Clamp();
}

double RollViewport::CoarsestMicrosPerPixel() const {
  if (geometry_.width <= 0) return kStartMicrosPerPixel;
  // The lower bound keeps this from falling below the finest zoom for a short song, which
  // std::clamp in Clamp relies on.
  return std::max(kFinestMicrosPerPixel, static_cast<double>(length_) / geometry_.width);
}

void RollViewport::ZoomAt(double x, double factor) {
  if (factor <= 0) return;
  const std::int64_t anchor = geometry_.MicrosAt(x);
  geometry_.micros_per_pixel /= factor;
  // The zoom must be bounded before the origin is worked out from it, or the time under x would
  // slip at either limit. From origin 0 at 20,000 micros a pixel, x = 100 is 2 s; a factor of 1.25
  // gives 16,000, and the origin becomes 125 - 100 = 25.
  Clamp();
  geometry_.origin = std::llround(static_cast<double>(anchor) / geometry_.micros_per_pixel - x);
  Clamp();
}

void RollViewport::ScrollByPixels(double dx) {
  geometry_.origin += std::llround(dx);
  Clamp();
}

void RollViewport::ScrollTo(std::int64_t micros) {
  geometry_.origin = std::llround(static_cast<double>(micros) / geometry_.micros_per_pixel);
  Clamp();
}

bool RollViewport::Follow(std::int64_t previous, std::int64_t now) {
  const RollGeometry& g = geometry_;
  const std::int64_t first = g.FirstMicros();
  const std::int64_t span = g.LastMicros() - first;
  if (span <= 0) return false;
  const bool was_in_view = previous >= first && previous <= g.LastMicros();
  const std::int64_t until = first + static_cast<std::int64_t>(span * kFollowUntil);
  if (!was_in_view || (now >= first && now < until)) return false;
  const std::int64_t before = g.origin;
  ScrollTo(now - static_cast<std::int64_t>(span * kFollowFrom));
  // Near the song's end Clamp may leave the origin where it was, and then nothing has moved.
  return g.origin != before;
}

// No zoom shows more than the whole song; its end can come to the right edge, no further.
void RollViewport::Clamp() {
  geometry_.micros_per_pixel =
      std::clamp(geometry_.micros_per_pixel, kFinestMicrosPerPixel, CoarsestMicrosPerPixel());
  // Measured with the zoom just bounded, so the order matters. A song narrower than the view gets
  // an upper limit of 0 and stays at the left.
  const std::int64_t song_pixels =
      std::llround(static_cast<double>(length_) / geometry_.micros_per_pixel);
  geometry_.origin = std::clamp<std::int64_t>(
      geometry_.origin, 0, std::max<std::int64_t>(song_pixels - geometry_.width, 0));
}

std::int64_t TimelineStep(double micros_per_pixel, int min_pixels) {
  static constexpr std::array<std::int64_t, 21> kSteps = {
      10'000,        20'000,        50'000,       100'000,     200'000,     500'000,
      1'000'000,     2'000'000,     5'000'000,    10'000'000,  15'000'000,  30'000'000,
      60'000'000,    120'000'000,   300'000'000,  600'000'000, 900'000'000, 1'200'000'000,
      1'800'000'000, 3'600'000'000, 7'200'000'000};
  for (const std::int64_t step : kSteps) {
    // At 20,000 micros a pixel and 70 pixels, 1 s is only 50 pixels wide, so 2 s is chosen.
    if (static_cast<double>(step) / micros_per_pixel >= min_pixels) return step;
  }
  return kSteps.back();
}

std::string TimelineLabel(std::int64_t micros, std::int64_t step) {
  const bool negative = micros < 0;
  if (negative) micros = -micros;
  // Digits are cut off, not rounded: 65,250,000 micros is 6525 centis, "1:05", with ".25" at a 50
  // ms step and ".2" at a 500 ms one.
  const std::int64_t centis = micros / 10'000;
  const std::int64_t seconds = centis / 100;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  std::string label = negative ? "-" : "";
  label += text;
  if (step < 100'000) {
    std::snprintf(text, sizeof text, ".%02lld", static_cast<long long>(centis % 100));
    label += text;
  } else if (step < 1'000'000) {
    std::snprintf(text, sizeof text, ".%lld", static_cast<long long>(centis % 100 / 10));
    label += text;
  }
  return label;
}

std::string KeyLabel(int key) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  return std::string(kNames[key % 12]) + std::to_string(key / 12 - 1);
}

bool IsBlackKey(int key) {
  switch (key % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

}  // namespace tessivo
