#pragma once
// The built-in synthesizer, with a SoundFont, as tessivo-scan asks it what each row plays.

#include <memory>
#include <string>

#include "scan_report.h"

namespace tessivo::scan {

// Null, with the reason in `error`, when the SoundFont cannot be loaded or this build has
// no synthesizer.
std::unique_ptr<SoundingLookup> OpenSoundFont(const std::string& path, std::string& error);

}  // namespace tessivo::scan
