#pragma once
// Draws the piano roll's notes into a plain pixel buffer: the key rows and time grid behind,
// each note a bar in its channel's colour, a drum hit a short tick. Direct pixel writes, so
// that the whole of a two-million-note song draws within a frame or two.

#include <cstddef>
#include <cstdint>

#include "roll_notes.h"
#include "roll_view.h"

namespace tessivo {

// 0xAARRGGBB, as a 32-bit image stores it.
using Pixel = std::uint32_t;

struct PixelBuffer {
  Pixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // pixels from one row to the next

  Pixel& At(int x, int y) const { return pixels[y * stride + x]; }
};

struct RollColours {
  static constexpr Pixel kWhiteKeyRow = 0xFFF7F7F7;
  static constexpr Pixel kBlackKeyRow = 0xFFE9E9EC;
  static constexpr Pixel kOctaveLine = 0xFFC8C8CE;  // under every C
  static constexpr Pixel kTimeLine = 0xFFDCDCE2;
};

inline constexpr int kDrumTickWidth = 2;
// How much of a channel that does not sound is left in its notes' colour.
inline constexpr int kSilentColourPercent = 25;

// The colour of a channel's notes, meter and marks.
Pixel ChannelColour(int channel);
// `colour` taken `percent` of the way to `towards`.
Pixel Blend(Pixel colour, Pixel towards, int percent);

// Fills `out` (the size of the geometry's notes area) with the stretch the geometry shows;
// notes of channels outside `audible` are drawn faint.
void RasterRoll(const RollNotes& notes, const RollGeometry& geometry, ChannelSet audible,
                const PixelBuffer& out);

}  // namespace tessivo
