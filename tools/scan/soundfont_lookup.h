#pragma once
// The built-in synthesizer, with a SoundFont, as tessivo-scan asks it what each row plays.

#include <memory>
#include <string>
#include <vector>

#include "scan_report.h"

namespace tessivo::scan {

// A stack of SoundFonts, the first on top. Null, with the reason in `error`, when none of them
// can be loaded or this build has no synthesizer; those that could not be loaded are told in
// `problems`, one line each.
std::unique_ptr<SoundingLookup> OpenSoundFonts(const std::vector<std::string>& paths,
                                               std::string& error, std::string& problems);

// The SoundFonts the player sounds with, top first: the stack chosen in the player, else the
// default stack (the GS SoundFont over the General MIDI one). Empty with the reason in `error`
// when there are none or this build cannot tell.
std::vector<std::string> PlayerSoundFonts(std::string& error);

}  // namespace tessivo::scan
