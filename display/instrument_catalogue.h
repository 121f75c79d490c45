#pragma once
// The instrument catalogue: a melodic and a drum-kit name for every program number, each
// with the index of its picture in ImageList1.

#include <array>
#include <cstdint>

#include "midi_rules.h"

namespace tessivo {

using midi::kProgramCount;
inline constexpr int kPictureCount = 97;
inline constexpr int kInstrumentNameSize = 100;

struct InstrumentEntry {
  std::array<char, kInstrumentNameSize> Name;  // NUL-terminated, zero after the NUL
  std::uint8_t PictureIndex;                   // 0..96
};
static_assert(sizeof(InstrumentEntry) == 101);

// Indexed by program number 0..127; constant data, complete from program start.
extern const std::array<InstrumentEntry, kProgramCount> GmInstruments;
extern const std::array<InstrumentEntry, kProgramCount> DrumKits;

}  // namespace tessivo
