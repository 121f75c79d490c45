#pragma once
// What the user sets of how the built-in synthesizer sounds: kept in player.conf, applied by the
// player and the renderer alike (synth_settings.h). No FluidSynth here, so that whatever reads
// the player's configuration can hold it.

#include <algorithm>
#include <cmath>

namespace tessivo {

// What the user sets of how the synth sounds, in FluidSynth's own units. The defaults are
// FluidSynth's, so that a player nobody has set sounds as it always did.
struct SynthEffects {
  static constexpr double kMinReverbLevel = 0.0;
  static constexpr double kMaxReverbLevel = 1.0;
  static constexpr double kDefaultReverbLevel = 0.9;
  static constexpr double kMinChorusLevel = 0.0;
  static constexpr double kMaxChorusLevel = 10.0;
  static constexpr double kDefaultChorusLevel = 2.0;
  static constexpr double kMinGain = 0.0;
  static constexpr double kMaxGain = 10.0;
  static constexpr double kDefaultGain = 0.2;
  // Every voice is allocated when the synth starts: past a few thousand that is memory and
  // render time for notes no song holds at once.
  static constexpr int kMinPolyphony = 16;
  static constexpr int kMaxPolyphony = 4096;
  static constexpr int kDefaultPolyphony = 256;

  bool reverb = true;
  double reverb_level = kDefaultReverbLevel;
  bool chorus = true;
  double chorus_level = kDefaultChorusLevel;
  double gain = kDefaultGain;  // the synth's master gain, before the player's volume
  int polyphony = kDefaultPolyphony;

  friend bool operator==(const SynthEffects&, const SynthEffects&) = default;
};

// Every value within its range; a value that is no number (NaN) is the default.
inline SynthEffects Clamped(SynthEffects effects) {
  using E = SynthEffects;
  const auto within = [](double value, double low, double high, double fallback) {
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
  };
  effects.reverb_level =
      within(effects.reverb_level, E::kMinReverbLevel, E::kMaxReverbLevel, E::kDefaultReverbLevel);
  effects.chorus_level =
      within(effects.chorus_level, E::kMinChorusLevel, E::kMaxChorusLevel, E::kDefaultChorusLevel);
  effects.gain = within(effects.gain, E::kMinGain, E::kMaxGain, E::kDefaultGain);
  effects.polyphony = std::clamp(effects.polyphony, E::kMinPolyphony, E::kMaxPolyphony);
  return effects;
}

}  // namespace tessivo
