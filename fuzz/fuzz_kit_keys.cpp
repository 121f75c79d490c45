// libFuzzer target: the reader of a SoundFont's drum kits' key ranges. Any bytes, as the body
// of a preset data list, give at most one kit per preset header, within the zone limit.

#include <cstdint>
#include <span>

#include "kit_keys.h"
#include "song_input.h"
#include "soundfont_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessivo;
  const std::vector<KitKeys> kits = ReadKitKeys(std::span(data, size));
  fuzz::Check(kits.size() <= size / sf2::kPresetHeaderBytes);
  for (const KitKeys& kit : kits) fuzz::Check(kit.program >= 0 && kit.program <= 0xFFFF);
  return 0;
}
