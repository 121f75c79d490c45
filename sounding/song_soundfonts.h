#pragma once
// The SoundFonts a song brings with it, on top of the player's stack for that song: the bank a
// RIFF MIDI file carries (its entry is the song's path, with origin kEmbedded), over one beside
// the song file (NAME.sf2 or NAME.sf3 next to NAME.mid, or the only SoundFont in the song's
// folder).

#include <string>

#include "stack_soundfont.h"

namespace tessivo {

// Top first; empty when the song brings none. Looks at names and at the song file's chunk
// headers only: whether a bank or file is a SoundFont that loads is for the load to find out,
// and say.
SoundFontStack SongSoundFonts(const std::string& song_path);

// Whether the two paths name one file.
bool SameFile(const std::string& a, const std::string& b);

// The song's SoundFonts over the player's stack.
SoundFontStack StackForSong(const std::string& song_path, const std::vector<std::string>& stack);

}  // namespace tessivo
