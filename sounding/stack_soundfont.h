#pragma once
// The SoundFonts a song is heard with, top first, and what the voice resolver knows of each
// once a synth has loaded it.

#include "fluid_handles.h"

#include <memory>
#include <string>
#include <vector>

#include "voice_resolver.h"

namespace tessivo {

struct StackEntry {
  std::string path;
  SoundFontOrigin origin = SoundFontOrigin::kStack;
  int melodic_bank_offset = 0;
  friend auto operator<=>(const StackEntry&, const StackEntry&) = default;
};
using SoundFontStack = std::vector<StackEntry>;

// A stack of plain SoundFont files, `paths` top first.
SoundFontStack StackOf(const std::vector<std::string>& paths);

// The presets of `soundfont`, loaded in a synth as `id`, for the resolver.
StackSoundFont ReadStackSoundFont(fluid_sfont_t* soundfont, int id, const StackEntry& entry);

// A resolver over every SoundFont loaded in `synth`, in the synth's own order (the last loaded
// on top), as plain stack entries.
std::shared_ptr<const VoiceResolver> StackResolverOf(fluid_synth_t* synth);

}  // namespace tessivo
