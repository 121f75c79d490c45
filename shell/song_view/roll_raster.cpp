#include "roll_raster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessivo {
namespace {

constexpr std::array<Pixel, 16> kChannelColours = {
    0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD, 0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F,
    0xFFBCBD22, 0xFF303030, 0xFF17BECF, 0xFF393B79, 0xFFAD494A, 0xFF637939, 0xFFE7BA52, 0xFF7B4173};
constexpr int kOutlinePercent = 35;  // how much darker a wide note's edge is
constexpr int kOutlineFrom = 4;      // pixels a note needs each way to have an edge
constexpr int kTimeLineSpacing = 80;

void Fill(const PixelBuffer& out, int x0, int y0, int x1, int y1, Pixel colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, out.width);
  y1 = std::min(y1, out.height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = y0; y < y1; ++y) std::fill(&out.At(x0, y), &out.At(x0, y) + (x1 - x0), colour);
}

void Background(const RollGeometry& geometry, const PixelBuffer& out) {
  for (int y = 0; y < out.height; ++y) {
    const int key = geometry.KeyAt(y + 0.5);
    Pixel row = IsBlackKey(key) ? RollColours::kBlackKeyRow : RollColours::kWhiteKeyRow;
    // The last pixel row of each C marks the octave.
    if (key % 12 == 0 && geometry.KeyAt(y + 1.5) != key) row = RollColours::kOctaveLine;
    std::fill(&out.At(0, y), &out.At(0, y) + out.width, row);
  }
  const std::int64_t step = TimelineStep(geometry.micros_per_pixel, kTimeLineSpacing);
  for (std::int64_t t = (geometry.first_micros + step - 1) / step * step; t < geometry.LastMicros();
       t += step) {
    const int x = static_cast<int>(std::floor(geometry.X(t)));
    if (x < 0 || x >= out.width) continue;
    for (int y = 0; y < out.height; ++y) {
      if (out.At(x, y) != RollColours::kOctaveLine) out.At(x, y) = RollColours::kTimeLine;
    }
  }
}

}  // namespace

Pixel ChannelColour(int channel) {
  return kChannelColours[static_cast<std::size_t>(channel) & 0x0F];
}

Pixel Blend(Pixel colour, Pixel towards, int percent) {
  Pixel out = 0xFF000000;
  for (int shift : {0, 8, 16}) {
    const int from = static_cast<int>(colour >> shift & 0xFF);
    const int to = static_cast<int>(towards >> shift & 0xFF);
    out |= static_cast<Pixel>(from + (to - from) * percent / 100) << shift;
  }
  return out;
}

void RasterRoll(const RollNotes& notes, const RollGeometry& geometry, ChannelSet audible,
                const PixelBuffer& out) {
  if (out.width <= 0 || out.height <= 0) return;
  Background(geometry, out);
  const double key_height = geometry.KeyHeight();
  // A hit just left of the view still shows the end of its tick.
  const auto from =
      geometry.first_micros - static_cast<std::int64_t>(kDrumTickWidth * geometry.micros_per_pixel);
  notes.ForEachIn(from, geometry.LastMicros(), [&](const RollNote& note) {
    if (note.key < geometry.low_key || note.key > geometry.high_key) return;
    const bool drum = (notes.Drums() >> note.channel & 1) != 0;
    const double top = geometry.KeyTop(note.key);
    int y0 = static_cast<int>(std::lround(top));
    int y1 = std::max(y0 + 1, static_cast<int>(std::lround(top + key_height)));
    const int x0 = static_cast<int>(std::floor(geometry.X(note.start)));
    int x1 = std::max(x0 + 1, static_cast<int>(std::floor(geometry.X(note.end))));
    Pixel colour = ChannelColour(note.channel);
    if (!(audible >> note.channel & 1)) {
      colour = Blend(colour, RollColours::kWhiteKeyRow, 100 - kSilentColourPercent);
    }
    if (drum) {
      // A tick a little taller than its row, so that hits on thin rows still show.
      x1 = x0 + kDrumTickWidth;
      --y0;
      ++y1;
      Fill(out, x0, y0, x1, y1, colour);
      return;
    }
    if (x1 - x0 >= kOutlineFrom && y1 - y0 >= kOutlineFrom) {
      Fill(out, x0, y0, x1, y1, Blend(colour, 0xFF000000, kOutlinePercent));
      Fill(out, x0 + 1, y0 + 1, x1 - 1, y1 - 1, colour);
    } else {
      Fill(out, x0, y0, x1, y1, colour);
    }
  });
}

}  // namespace tessivo
