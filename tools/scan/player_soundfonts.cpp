// The player's own SoundFonts for tessivo-scan --sounding, in the synthesizer module: read from
// player.conf by its one owner, which brings Qt Core, loaded only when the tool asks a synth.
#include <algorithm>
#include <string>
#include <vector>

#include "player_choice.h"
#include "soundfont_search.h"
#include "sounding_module.h"

extern "C" void tessivo_sounding_player_stack(void (*each)(void* context, const char* path),
                                              void* context) {
  std::vector<std::string> stack =
      tessivo::ReadPlayerChoice(tessivo::PlayerChoicePath()).soundfonts;
  // As the player does: a chosen stack none of which is there gives way to the default one.
  if (std::none_of(stack.begin(), stack.end(), tessivo::SoundFontReadable)) {
    stack = tessivo::DefaultSoundFontStack();
  }
  for (const std::string& path : stack) each(context, path.c_str());
}
