#include "stack_soundfont.h"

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
  return out;
}

}  // namespace tessivo
