#pragma once
// The analysis of one song: the pass, its driver, the standard indicator and loading.

#include <cstdint>
#include <span>

#include "riff_midi.h"

namespace tessivo {

// Walks every track once and fills Song; empties and fills ListBox1.
void ScanEvents();

// Prepares the pass, runs it, adds the last text line and shows the standard.
void AnalyseSong();

// Shows a SongStandard code on Panel21; codes outside 0..5 change nothing.
void ShowStandard(std::int32_t code);

// The indicator of a failed analysis: one blank on silver; its tooltip says why.
void ShowFailedAnalysis();
// The same indicator for a file that could not be read at all.
void ShowUnreadableFile();

// Reads the file into MidiFileBuffer, analyses it and shows channel rows for segment 0.
// A file that cannot be read empties the rows, ListBox1 and the indicator. True when the
// file was read (whatever it held); the player does not need to look.
bool LoadSong(const char* path);

// The bytes that the last LoadSong read, if it read `path`; empty otherwise. They stay valid
// until the next LoadSong.
std::span<const std::uint8_t> LoadedSongBytes(const char* path);
// The INFO texts of the RIFF MIDI file the last LoadSong read, if it read `path` (empty ones
// for a bare song); null otherwise.
const RiffMidiInfo* LoadedSongWrapper(const char* path);

// Takes a file of `file_size` bytes just read to the start of MidiFileBuffer as the song: the
// Standard MIDI File inside a RIFF MIDI file is moved to the start, every byte past it (what
// the file and the song before it left) is zero, and SongSize is the song's size. Every byte
// past SongSize must have been zero before the file was read.
void PlaceSongFile(std::int32_t file_size);

// The Panel21 caption of a code, or nullptr outside 0..5.
const char* StandardCaption(std::int32_t code);

}  // namespace tessivo
