/*
 * Checks pixels against two fixed colour lists and picture numbers against the instrument tables.
 */
#include "picture_rules.h"

#include <algorithm>

#include "instrument_catalogue.h"

namespace tessivo::testing {

// The whole value is compared, alpha included, so only opaque pixels match.
bool IsPaletteColour(QRgb colour) {
  return std::ranges::find(kPalette, colour) != kPalette.end();
}

bool IsAccentColour(QRgb colour) {
  return std::ranges::find(kAccents, colour) != kAccents.end();
}

bool IsReferenced(int picture) {
  // Filled on the first call and kept; later calls only look up.
  static const std::array<bool, kPictureCount> referenced = [] {
    std::array<bool, kPictureCount> shown{};
    for (const auto* table : {&GmInstruments, &DrumKits}) {
      for (const InstrumentEntry& entry : *table) {
        if (entry.PictureIndex < kPictureCount) shown[entry.PictureIndex] = true;
      }
    }
    return shown;
  }();
  return picture >= 0 && picture < kPictureCount && referenced[picture];
}

}  // namespace tessivo::testing
