#pragma once
// Paths handed to the window from outside its lists (the command line, a drop): a folder to
// show, or a song file to play. Each is checked before anything on the window moves.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessivo {

// A path that is neither a folder nor a MIDI file; the message names it, for the user.
class UnplayablePath : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SongPathKind { kFolder, kSongFile };

// What an absolute path names: a folder, or a regular file that the file list shows (a name
// that is not hidden and that its `mask` takes) whose bytes are a Standard MIDI File, bare or
// in a RIFF MIDI wrapper. Anything else throws UnplayablePath.
SongPathKind CheckSongPath(const std::string& path, std::string_view mask);

// The quick check of a path offered by a drag, before its bytes are read: a folder, or a file
// with a name the file list shows.
bool MaySongPath(const std::string& path, std::string_view mask);

}  // namespace tessivo
