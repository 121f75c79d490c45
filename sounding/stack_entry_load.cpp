/*
 * Loads one entry of a stack into a synth, either straight from its file or, for an embedded bank,
 * from a copy first read into memory. The result holds that memory together with the SoundFont
 * loaded from it.
 */
#include "stack_entry_load.h"

namespace tessivo {

StackEntryLoad LoadStackEntry(fluid_synth_t* synth, const StackEntry& entry,
                              const SoundFontLoad& reads, std::string& problem,
                              LoadedSoundFont::Channels channels) {
  StackEntryLoad load;
  problem.clear();
  // Only the path is replaced below; the caller's limits stay as they are.
  SoundFontLoad file = reads;
  if (entry.origin == SoundFontOrigin::kEmbedded) {
    load.bank = EmbeddedBankFile::Read(entry.path, reads.Limits(), problem);
    if (!load.bank) return load;
    // FluidSynth's DLS loader opens the file itself; from memory that never blocks.
    if (load.bank->Format() == EmbeddedBankFormat::kDls) {
      load.soundfont = LoadedSoundFont::FromMemory(synth, load.bank->Path(), channels);
      // This way of loading is given no `problem` to fill, so the words are set here.
      if (!load.soundfont.Loaded()) problem = "is not a DLS collection the synthesizer reads";
      return load;
    }
    file.path = load.bank->Path();
  } else {
    file.path = entry.path;
  }
  load.soundfont = LoadedSoundFont(synth, file, problem, channels);
  if (!load.soundfont.Loaded() && problem.empty() && load.bank) {
    problem = "is not a SoundFont the synthesizer reads";
  }
  return load;
}

std::string StackEntryName(const StackEntry& entry) {
  return entry.origin == SoundFontOrigin::kEmbedded
             ? "The SoundFont embedded in \"" + entry.path + "\""
             : "The SoundFont \"" + entry.path + "\"";
}

}  // namespace tessivo
