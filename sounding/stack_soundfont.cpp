/*
 * Makes the lists of presets that the voice resolver works on. ReadStackSoundFont copies the names
 * and numbers out of a loaded SoundFont and adds the keys of its drum kits; StackResolverOf does
 * so for each SoundFont a synth holds and wraps the lists in a resolver.
 */
#include "stack_soundfont.h"

#include <fluidsynth.h>

#include "channel_request.h"
#include "soundfont_file.h"

namespace tessivo {

SoundFontStack StackOf(const std::vector<std::string>& paths) {
  SoundFontStack stack;
  for (const std::string& path : paths) stack.push_back({.path = path});
  return stack;
}

StackSoundFont ReadStackSoundFont(fluid_sfont_t* soundfont, int id, const StackEntry& entry) {
  StackSoundFont out{
      .id = id, .origin = entry.origin, .melodic_bank_offset = entry.melodic_bank_offset};
  if (soundfont == nullptr) return out;
  fluid_sfont_iteration_start(soundfont);
  while (fluid_preset_t* preset = fluid_sfont_iteration_next(soundfont)) {
    const char* name = fluid_preset_get_name(preset);
    out.presets.push_back({.bank = fluid_preset_get_banknum(preset),
                           .program = fluid_preset_get_num(preset),
                           .name = name != nullptr ? name : ""});
  }
  // The kits' keys, for the keys a kit lacks (played from the Standard kit).
  if (const std::shared_ptr<SoundFontFile> file = FileOf(soundfont)) {
    const std::shared_ptr<const std::vector<KitKeys>> kits = file->Kits({});
    for (StackPreset& preset : out.presets) {
      if (preset.bank != kDrumKitBank) continue;
      for (const KitKeys& kit : *kits) {
        // The first kit with the preset's program wins; a drum preset with no such kit keeps its
        // default keys.
        if (kit.program == preset.program) {
          preset.keys = kit.keys;
          break;
        }
      }
    }
  }
  return out;
}

std::shared_ptr<const VoiceResolver> StackResolverOf(fluid_synth_t* synth) {
  std::vector<StackSoundFont> stack;
  const int count = fluid_synth_sfcount(synth);
  for (int i = 0; i < count; ++i) {
    // Index 0 is the top of FluidSynth's stack, so the lists keep the synth's own order. The empty
    // entry passed below leaves origin and bank offset at their defaults.
    fluid_sfont_t* soundfont = fluid_synth_get_sfont(synth, i);
    if (soundfont != nullptr) {
      stack.push_back(ReadStackSoundFont(soundfont, fluid_sfont_get_id(soundfont), {}));
    }
  }
  return std::make_shared<const VoiceResolver>(std::move(stack));
}

}  // namespace tessivo
