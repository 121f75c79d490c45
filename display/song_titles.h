#pragma once
// The title and artist a RIFF MIDI file gives itself in its INFO list, as the window's last
// LoadSong read them, in UTF-8: what the desktop's media controls and the song view name the
// song by, before its track name. The described window caption and text do not show them.

#include <string>

namespace tessivo {

struct SongTitles {
  std::string title;   // empty when the file names none
  std::string artist;  // empty when the file names none
};

// In the encoding the file names for them (IENC), else in the one the window decided for the
// song's text; nothing when the last LoadSong did not read `path`.
SongTitles LoadedSongTitles(const std::string& path);

}  // namespace tessivo
