#pragma once
// The presets of a SoundFont that a song has the built-in synthesizer select, worked out before
// it plays, and the pins that keep their samples in memory while it plays.
//
// The synth loads a preset's samples when a channel selects it and lets them go when no channel
// holds it any more (dynamic sample loading). Selected by a program change inside the output's
// render call, that would read the file there, and a reset (the song's own, or the player's at
// every start) selects every channel's default anew. A pinned preset's samples stay loaded
// whatever the channels select, so the render reads nothing.

#include <fluidsynth.h>

#include <compare>
#include <memory>
#include <map>
#include <set>
#include <vector>

#include "song_events.h"
#include "voice_resolver.h"

namespace tessivo {

struct PresetNumber {
  int bank = 0;
  int program = 0;
  friend auto operator<=>(const PresetNumber&, const PresetNumber&) = default;
};

// What a song selects, worked out by the player's voice resolver as the synth's channels will
// have it: the player's reset and the song's own, each program change, drum-part change and
// what the chase of a seek selects (a bank select since the channel's last program change,
// with that program).
class SongPresetPlanner {
 public:
  explicit SongPresetPlanner(std::shared_ptr<const VoiceResolver> resolver);

  // By the synth's SoundFont id: the presets of that SoundFont, sorted, each once.
  std::map<int, std::vector<PresetNumber>> PresetsOf(const SongEvents& song) const;

 private:
  std::shared_ptr<const VoiceResolver> resolver_;
};

// Pins in `synth`'s SoundFont `soundfont_id` what of `wanted` is not in `held`, then unpins what
// of `held` is not wanted, so that the presets two songs share are never let go in between;
// `held` then says what is pinned. A preset the SoundFont does not have is left out. Returns how
// many presets were let go. Each pin that loads holds the synth's lock while it reads the file,
// and every call into the synth waits for it (its rendering does not): the output's thread must
// keep out of the synth meanwhile.
std::size_t PinPresets(fluid_synth_t* synth, int soundfont_id,
                       const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& held);

}  // namespace tessivo
