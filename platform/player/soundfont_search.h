#pragma once
// Where a General MIDI SoundFont is found without configuration. Paths found are canonical:
// a SoundFont reached through several links (Debian's default-GM alternatives) is one file.

#include <string>
#include <vector>

namespace tessivo {

// The usual places, Debian's default first (the alternatives link to FluidR3 or TimGM6mb).
std::vector<std::string> SoundFontCandidates();

// The canonical path of the first candidate that is a readable regular file, or "".
std::string FindSoundFont();
std::string FindSoundFontIn(const std::vector<std::string>& candidates);

// Debian's GS SoundFont (fluid-soundfont-gs): its variations and SFX kit on top of a GM one.
inline constexpr const char* kDebianGsSoundFont = "/usr/share/sounds/sf2/FluidR3_GS.sf2";

// The stack the player sounds with when none is chosen: the GS SoundFont over the General MIDI
// one where both are installed, else the General MIDI one; empty when there is none.
std::vector<std::string> DefaultSoundFontStack();
std::vector<std::string> DefaultSoundFontStackOf(const std::string& gm, const std::string& gs);

// Every SoundFont in the usual folders, once each, by canonical path, for the user to choose
// from.
std::vector<std::string> ListSoundFonts();
std::vector<std::string> ListSoundFontsIn(const std::vector<std::string>& folders);

// A SoundFont that can be loaded now: a readable regular file.
bool SoundFontReadable(const std::string& path);

// `path` with every link resolved, or `path` itself when it cannot be resolved.
std::string CanonicalSoundFontPath(const std::string& path);

}  // namespace tessivo
