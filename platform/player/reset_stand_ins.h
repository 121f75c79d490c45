#pragma once
// Presets without samples that FluidSynth's own resets select in place of the piano and the
// Standard kit: a GM, GS or XG reset of the song, and the player's GS mode set at every start,
// give every channel bank 0 program 0 (bank 128 on channel 10) from the top of the synth's
// SoundFonts, and with dynamic sample loading that would read those presets' samples in the
// render, or keep them pinned for every song. On top of the stack the stand-ins take those
// selections and hold nothing; the player's channels then take what they ask for themselves
// (SynthVoices), by SoundFont id, so the stand-ins never sound.

#include <fluidsynth.h>

namespace tessivo {

class ResetStandIns {
 public:
  ResetStandIns();
  ~ResetStandIns();
  ResetStandIns(const ResetStandIns&) = delete;
  ResetStandIns& operator=(const ResetStandIns&) = delete;

  // On top of `synth`'s SoundFonts, above any loaded since; only while no channel holds a
  // preset FluidSynth would choose again (every channel unset), since moving SoundFonts makes
  // it look every channel's program up anew. The same synth each time.
  void PutOnTop(fluid_synth_t* synth);
  // Out of the synth again; before the synth goes, which would free them otherwise.
  void Remove();

 private:
  fluid_sfont_t* soundfont_ = nullptr;
  fluid_preset_t* melodic_ = nullptr;
  fluid_preset_t* kit_ = nullptr;
  fluid_synth_t* synth_ = nullptr;  // the synth they are in
};

}  // namespace tessivo
