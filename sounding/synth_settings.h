#pragma once
// The settings every synth of the player is made with: the built-in synthesizer that plays a
// song, the one that renders it to an audio file and the one the window asks what a channel
// plays, so that they all sound and answer the same.

#include "fluid_handles.h"

#include <array>

#include "midi_rules.h"
#include "synth_effects.h"

namespace tessivo {

// The synth's own settings on `settings`, before new_fluid_synth: device id 16 (the songs' GS
// and XG messages are addressed to it), GS bank selection, the sample rate, no locked memory,
// a shadow channel behind each of the song's channels (kShadowChannelOffset), and the user's
// effects, gain and polyphony. Audio-output settings are the output's own business.
void ApplySynthSettings(fluid_settings_t* settings, int sample_rate,
                        const SynthEffects& effects = {});

// The effects and the polyphony on a running synth, heard from its next block on. The gain is
// left to the synth's output, which keeps it together with the player's volume.
void ApplySynthEffects(fluid_synth_t* synth, const SynthEffects& effects);

// Channel c + kShadowChannelOffset of the synth holds the Standard kit for drum channel c, and
// plays the keys c's kit lacks.
inline constexpr int kShadowChannelOffset = midi::kChannelCount;
inline constexpr int kSynthChannelCount = 2 * midi::kChannelCount;

// The sample rate of the built-in synthesizer.
inline constexpr int kPlayerSampleRate = 44'100;

// The GS "mode set" to device 16, without its F0 and F7, as the synth takes sysex: what every
// song finds first. It selects GS bank selection and resets every channel, undoing an XG or GM
// mode a song before left behind.
inline constexpr std::array<char, 9> kNewSongGsModeSet = {0x41, 0x10, 0x42, 0x12, 0x40,
                                                          0x00, 0x7F, 0x00, 0x41};

}  // namespace tessivo
