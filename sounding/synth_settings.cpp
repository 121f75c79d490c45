/*
 * Hands the user's effects to FluidSynth at two moments: as settings before a synth is created,
 * and as calls on a synth that already runs. Both functions clamp what they are given first, so a
 * value out of range or NaN does not reach FluidSynth. Reverb, chorus and polyphony appear in both
 * and have to be kept in step.
 */
#include "synth_settings.h"

#include <fluidsynth.h>

namespace tessivo {
namespace {

// Every effects unit of the synth at once.
constexpr int kAllFxGroups = -1;

}  // namespace

void ApplySynthSettings(fluid_settings_t* settings, int sample_rate, const SynthEffects& asked) {
  const SynthEffects effects = Clamped(asked);
  // The second byte of kNewSongGsModeSet, 0x10, is this same device id 16, so the two must change
  // together.
  fluid_settings_setint(settings, "synth.device-id", 16);
  fluid_settings_setstr(settings, "synth.midi-bank-select", "gs");
  fluid_settings_setnum(settings, "synth.sample-rate", sample_rate);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setint(settings, "synth.midi-channels", kSynthChannelCount);
  fluid_settings_setint(settings, "synth.reverb.active", effects.reverb ? 1 : 0);
  fluid_settings_setnum(settings, "synth.reverb.level", effects.reverb_level);
  fluid_settings_setint(settings, "synth.chorus.active", effects.chorus ? 1 : 0);
  fluid_settings_setnum(settings, "synth.chorus.level", effects.chorus_level);
  fluid_settings_setnum(settings, "synth.gain", effects.gain);
  fluid_settings_setint(settings, "synth.polyphony", effects.polyphony);
}

void ApplySynthEffects(fluid_synth_t* synth, const SynthEffects& asked) {
  const SynthEffects effects = Clamped(asked);
  fluid_synth_reverb_on(synth, kAllFxGroups, effects.reverb ? 1 : 0);
  fluid_synth_set_reverb_group_level(synth, kAllFxGroups, effects.reverb_level);
  fluid_synth_chorus_on(synth, kAllFxGroups, effects.chorus ? 1 : 0);
  fluid_synth_set_chorus_group_level(synth, kAllFxGroups, effects.chorus_level);
  fluid_synth_set_polyphony(synth, effects.polyphony);
}

}  // namespace tessivo
