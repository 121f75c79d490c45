/*
 * Answers both SoundFont calls in a build without FluidSynth: each puts the reason in `error` and
 * returns a null lookup or an empty list.
 */
#include "soundfont_lookup.h"

namespace tessivo::scan {

std::unique_ptr<SoundingLookup> OpenSoundFonts(const std::vector<std::string>&,
                                               std::string& error, std::string&) {
  error = "this build has no synthesizer to ask (FluidSynth was not found when it was built)";
  return nullptr;
}

std::vector<std::string> PlayerSoundFonts(std::string& error) {
  error = "this build has no synthesizer to ask (FluidSynth was not found when it was built)";
  return {};
}

}  // namespace tessivo::scan
