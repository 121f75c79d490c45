#include "roll_raster.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "midi_rules.h"

namespace tessivo {
namespace {

constexpr std::array<Pixel, midi::kChannelCount> kChannelColours = {
    0xFF1F77B4, 0xFFFF7F0E, 0xFF2CA02C, 0xFFD62728, 0xFF9467BD, 0xFF8C564B, 0xFFE377C2, 0xFF7F7F7F,
    0xFFBCBD22, 0xFF303030, 0xFF17BECF, 0xFF393B79, 0xFFAD494A, 0xFF637939, 0xFFE7BA52, 0xFF7B4173};
constexpr int kOutlinePercent = 35;  // how much darker a wide note's edge is
constexpr int kOutlineFrom = 4;      // pixels a note needs each way to have an edge
constexpr int kTimeLineSpacing = 80;
// Pixels far outside the buffer are held this far outside: a note cut there keeps the width
// that decides its edge, so that a part of the roll drawn alone matches the whole.
constexpr int kOutsideMargin = 2 * kOutlineFrom;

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
  for (std::int64_t t = (geometry.FirstMicros() + step - 1) / step * step;
       t < geometry.LastMicros(); t += step) {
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
  std::array<Pixel, 16> fill{}, edge{};
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    fill[channel] = ChannelColour(channel);
    if (!(audible >> channel & 1)) {
      fill[channel] = Blend(fill[channel], RollColours::kWhiteKeyRow, 100 - kSilentColourPercent);
    }
    edge[channel] = Blend(fill[channel], 0xFF000000, kOutlinePercent);
  }
  // Zoomed out, many notes of a key fall on the same pixels: each drawn once is enough.
  struct Span {
    int x0 = -1, x1 = -1;
  };
  std::array<std::array<Span, 128>, 16> last{};

  // Each key's row, and each time's pixel by one multiplication: this runs for every note.
  std::array<int, 128> row_top{}, row_bottom{};
  for (int key = geometry.low_key; key <= geometry.high_key; ++key) {
    const double top = geometry.KeyTop(key);
    row_top[key] = static_cast<int>(std::lround(top));
    row_bottom[key] =
        std::max(row_top[key] + 1, static_cast<int>(std::lround(top + geometry.KeyHeight())));
  }
  const double pixels_per_micro = 1.0 / geometry.micros_per_pixel;
  const auto pixel = [&](std::int64_t micros) {
    const std::int64_t x =
        static_cast<std::int64_t>(static_cast<double>(micros) * pixels_per_micro) - geometry.origin;
    return static_cast<int>(
        std::clamp<std::int64_t>(x, -kOutsideMargin, out.width + kOutsideMargin));
  };

  // A hit just left of the view still shows the end of its tick.
  const auto from = geometry.FirstMicros() -
                    static_cast<std::int64_t>(kDrumTickWidth * geometry.micros_per_pixel);
  notes.ForEachIn(from, geometry.LastMicros(), [&](const RollNote& note) {
    if (note.key < geometry.low_key || note.key > geometry.high_key) return;
    const bool drum = (notes.Drums() >> note.channel & 1) != 0;
    const int y0 = row_top[note.key];
    const int y1 = row_bottom[note.key];
    const int x0 = pixel(note.start);
    const int x1 = drum ? x0 + kDrumTickWidth : std::max(x0 + 1, pixel(note.end));
    Span& drawn = last[note.channel][note.key];
    if (drawn.x0 == x0 && drawn.x1 == x1) return;
    drawn = {x0, x1};
    const Pixel colour = fill[note.channel];
    if (drum) {
      // A tick a little taller than its row, so that hits on thin rows still show.
      Fill(out, x0, y0 - 1, x1, y1 + 1, colour);
      return;
    }
    if (x1 - x0 < kOutlineFrom || y1 - y0 < kOutlineFrom) {
      Fill(out, x0, y0, x1, y1, colour);
      return;
    }
    Fill(out, x0, y0, x1, y0 + 1, edge[note.channel]);
    Fill(out, x0, y1 - 1, x1, y1, edge[note.channel]);
    Fill(out, x0, y0 + 1, x0 + 1, y1 - 1, edge[note.channel]);
    Fill(out, x1 - 1, y0 + 1, x1, y1 - 1, edge[note.channel]);
    Fill(out, x0 + 1, y0 + 1, x1 - 1, y1 - 1, colour);
  });
}

}  // namespace tessivo
