#include "picture_rules.h"

#include <algorithm>

namespace tessivo::testing {

bool IsPaletteColour(QRgb colour) {
  return std::ranges::find(kPalette, colour) != kPalette.end();
}

bool IsAccentColour(QRgb colour) {
  return std::ranges::find(kAccents, colour) != kAccents.end();
}

bool IsReferenced(int picture) {
  return std::ranges::find(kUnreferencedPictures, picture) == kUnreferencedPictures.end();
}

}  // namespace tessivo::testing
