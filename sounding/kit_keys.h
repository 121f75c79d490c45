#pragma once
// The keys each drum kit of a SoundFont sounds, read from its own preset and instrument zones:
// FluidSynth tells a preset's name and number, not which keys it has, and a kit lacking a key
// the song plays is silent there where a GS or XG module plays the Standard kit's sound.
//
// A key sounds when a zone of the preset covers it (its key range, or its global zone's when it
// has none) and a zone of that zone's instrument covers it too: FluidSynth plays a note from
// every instrument zone inside both ranges.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "midi_rules.h"

namespace tessivo {

struct KitKeys {
  int program = 0;  // of the drum bank
  std::bitset<midi::kKeyCount> keys = {};
  friend bool operator==(const KitKeys&, const KitKeys&) = default;
};

// A SoundFont's preset data larger than this is not read for its kits' keys.
inline constexpr std::size_t kKitKeysDataLimit = 16 << 20;
// Zones looked at in all, at most: a malformed file can point every preset at every zone.
inline constexpr std::size_t kKitKeysZoneLimit = 1 << 20;

// The kits of the drum bank in the body of a SoundFont's "pdta" list (after its type), in the
// file's order. A kit whose zones point outside their tables is left out (its keys are not
// known), as is every kit once the zones looked at reach kKitKeysZoneLimit.
std::vector<KitKeys> ReadKitKeys(std::span<const std::uint8_t> pdta);

}  // namespace tessivo
