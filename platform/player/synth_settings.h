#pragma once
// The settings every synth of the player is made with: the built-in synthesizer that plays a
// song and the one that renders it to an audio file, so that the two sound the same.

#include <fluidsynth.h>

namespace tessivo {

// The synth's own settings on `settings`, before new_fluid_synth: device id 16 (the songs' GS
// and XG messages are addressed to it), GS bank selection, the sample rate, no locked memory.
// Audio-output settings are the output's own business.
void ApplySynthSettings(fluid_settings_t* settings, int sample_rate);

}  // namespace tessivo
