#pragma once
// RIFF MIDI files (.rmi): a Standard MIDI File in the "data" chunk of a RIFF "RMID" form.
// Whoever reads a song file looks through the wrapper first, so every reader sees the song.

#include <cstdint>
#include <span>
#include <vector>

namespace tessivo {

enum class SongWrapping {
  kNone,          // not a RIFF file: the bytes are the song (or not a song at all)
  kRiffMidi,      // a RIFF "RMID" form whose "data" chunk holds a Standard MIDI File
  kUnusableRiff,  // a RIFF file of another form, or without such a "data" chunk
};

struct UnwrappedSong {
  SongWrapping wrapping = SongWrapping::kNone;
  // The song's bytes, inside the file's. For kNone and kUnusableRiff, the whole file: a
  // reader then finds no "MThd" at its start and calls it "not a MIDI file" like any other.
  std::span<const std::uint8_t> song;
};

UnwrappedSong UnwrapRiffMidi(std::span<const std::uint8_t> file) noexcept;

// The same on bytes read into a vector, which keeps only the song.
void UnwrapRiffMidi(std::vector<std::uint8_t>& file);

// True when the bytes are a Standard MIDI File, bare or wrapped: they begin with "MThd".
bool IsMidiFile(std::span<const std::uint8_t> file) noexcept;

}  // namespace tessivo
