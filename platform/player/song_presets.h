#pragma once
// The presets of a SoundFont that a song has the built-in synthesizer select, worked out before
// it plays, and the pins that keep their samples in memory while it plays.
//
// The synth loads a preset's samples when a channel selects it and lets them go when no channel
// holds it any more (dynamic sample loading). Selected by a program change inside the output's
// render call, that would read the file there; a reset (the song's own, or the player's at
// every start) leaves each channel's default (the piano, the Standard kit) to be taken at the
// channel's first note, so a default is planned only where a note plays it. A pinned preset's
// samples stay loaded whatever the channels select, so the render reads nothing.

#include <fluidsynth.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "song_events.h"
#include "soundfont_file.h"
#include "synth_voices.h"
#include "voice_resolver.h"

namespace tessivo {

struct PresetNumber {
  int bank = 0;
  int program = 0;
  friend auto operator<=>(const PresetNumber&, const PresetNumber&) = default;
};

// What a song selects, worked out by the player's voice resolver as the synth's channels will
// have it (SynthVoices): what the player's reset and the song's own leave a channel with, from
// its first note on; each program change, drum-part change (from the channel's next note, where
// it takes them there), the Standard kit of the shadow channel where a kit lacks keys, and what
// the chase of a seek selects (a bank select since the channel's last program change, with
// that program).
class SongPresetPlanner {
 public:
  // Planned for channels that take program changes as `changes` says (SynthVoices).
  explicit SongPresetPlanner(std::shared_ptr<const VoiceResolver> resolver,
                             SynthVoices::Changes changes = SynthVoices::Changes::kAtOnce);

  // By the synth's SoundFont id: the presets of that SoundFont, sorted, each once.
  std::map<int, std::vector<PresetNumber>> PresetsOf(const SongEvents& song) const;
  // The same, each with the song time a channel first takes it at: a note of the channel, or
  // a program change the channel takes at once.
  std::map<int, std::map<PresetNumber, std::int64_t>> PresetTimesOf(const SongEvents& song) const;

 private:
  std::shared_ptr<const VoiceResolver> resolver_;
  SynthVoices::Changes changes_;
};

// A preset of the plan and when the song first selects it.
struct TimedPreset {
  std::int64_t micros = 0;
  int soundfont_id = 0;
  PresetNumber preset;
  friend auto operator<=>(const TimedPreset&, const TimedPreset&) = default;
};

// The plan split at `until` (song time): what is selected by then, by SoundFont, and the rest
// in the order the song selects it.
struct SplitPlan {
  std::map<int, std::vector<PresetNumber>> first;
  std::vector<TimedPreset> later;
};
SplitPlan SplitAt(const std::map<int, std::map<PresetNumber, std::int64_t>>& plan,
                  std::int64_t until);

// When the song's first note sounds (song time); its length when it has none.
std::int64_t FirstNoteMicros(const SongEvents& song);

// Pins in `soundfont` (loaded into `synth`) what of `wanted` is not in `held`, then unpins what
// of `held` is not wanted, so that the presets two songs share are never let go in between;
// `held` then says what is pinned. A preset the SoundFont does not have is left out, and so is
// one whose samples could not be read. Returns how many presets were let go.
//
// Each preset's samples that no preset held has loaded are read first, on this thread, as
// `reads` says; the pin then takes them from memory. The synth holds its lock while it loads
// them, and every call into it waits (its rendering does not): it reads no file meanwhile.
std::size_t PinPresets(fluid_synth_t* synth, const LoadedSoundFont& soundfont,
                       const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& held,
                       const SoundFontLoad& reads);

}  // namespace tessivo
