#pragma once
// The SoundFont of one entry of a stack loaded into a synth that has the loader of
// soundfont_file.h: a SoundFont file, or the bank a song's file carries.

#include <fluidsynth.h>

#include <memory>
#include <string>

#include "embedded_bank_file.h"
#include "soundfont_file.h"
#include "stack_soundfont.h"

namespace tessivo {

struct StackEntryLoad {
  // The embedded bank's memory, for an entry of a song's bank; declared first, so that it goes
  // after the SoundFont loaded from it.
  std::shared_ptr<const EmbeddedBankFile> bank;
  LoadedSoundFont soundfont;
};

// `reads` gives the limits (its path aside). Not loaded, with `problem` said in words after the
// SoundFont's name ("did not answer within 10 s"), when it cannot be; empty when a file was
// read to its end and is no SoundFont (each caller says that in its own words).
StackEntryLoad LoadStackEntry(fluid_synth_t* synth, const StackEntry& entry,
                              const SoundFontLoad& reads, std::string& problem,
                              LoadedSoundFont::Channels channels);

// How the user is told which SoundFont an entry is: "The SoundFont \"path\"", "The SoundFont
// embedded in \"song\"".
std::string StackEntryName(const StackEntry& entry);

}  // namespace tessivo
