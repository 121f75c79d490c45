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
#include <set>
#include <vector>

#include "song_events.h"

namespace tessivo {

struct PresetNumber {
  int bank = 0;
  int program = 0;
  friend auto operator<=>(const PresetNumber&, const PresetNumber&) = default;
};

// Asks FluidSynth itself what a song selects: a synth made as the player's is given the song's
// system-exclusive messages, bank selects and program changes in song order, over a copy of the
// SoundFont's preset list that has no samples, and says after each what its channels hold. So
// GS and XG bank selection, drum channels and every fallback for a missing bank or program come
// out as the player's synth has them.
class SongPresetPlanner {
 public:
  // Copies the numbers and names of the presets of `soundfont`, loaded in any synth; the planner
  // does not use it afterwards.
  explicit SongPresetPlanner(fluid_sfont_t* soundfont);
  ~SongPresetPlanner();
  SongPresetPlanner(const SongPresetPlanner&) = delete;
  SongPresetPlanner& operator=(const SongPresetPlanner&) = delete;

  // Every preset the player's synth selects for `song` played from its start or from anywhere a
  // seek goes: the player's reset and the song's own, each program change, and what the chase of
  // a seek selects (a bank select or a mode message since the channel's last program change, with
  // that program). Sorted, each once; empty when the planner could not be made.
  std::vector<PresetNumber> PresetsOf(const SongEvents& song);

 private:
  struct PresetList;

  void Select(int channel);
  void Note(int channel);

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_sfont_t* list_ = nullptr;
  std::set<PresetNumber> found_;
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
