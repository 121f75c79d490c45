/*
 * Sets FluidSynth options on a settings object that the caller owns; of them only the sample rate
 * varies by caller.
 */
#include "synth_settings.h"

namespace tessivo {

void ApplySynthSettings(fluid_settings_t* settings, int sample_rate) {
  fluid_settings_setint(settings, "synth.device-id", 16);
  fluid_settings_setstr(settings, "synth.midi-bank-select", "gs");
  fluid_settings_setnum(settings, "synth.sample-rate", sample_rate);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
}

}  // namespace tessivo
