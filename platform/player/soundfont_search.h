#pragma once
// Where a General MIDI SoundFont is found without configuration.

#include <string>
#include <vector>

namespace tessivo {

// The usual places, Debian's default first (the alternatives link to FluidR3 or TimGM6mb).
std::vector<std::string> SoundFontCandidates();

// The first candidate that is a readable regular file, or "" when there is none.
std::string FindSoundFont();

// Every SoundFont in the usual folders, for the user to choose from.
std::vector<std::string> ListSoundFonts();

}  // namespace tessivo
