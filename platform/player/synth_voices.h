#pragma once
// The voices a synth's channels hold, chosen by the player's voice resolver: every program
// change, drum-part change and reset of the song selects on the synth the preset the resolver
// picks from the stack (fluid_synth_program_select with its SoundFont and bank), in place of
// FluidSynth's own choice, which knows only the bank number and bank 0 behind it.
//
// After a reset or at a song's start, the synth's channel takes the voice the channel asks for
// at its first note, and every program change from then on at once: a song that never plays
// the piano or the Standard kit that a reset gives every channel leaves their samples unread
// and unheld, and so does a program change no note plays (SongPresetPlanner plans the same).
// FluidSynth's own reset selects ResetStandIns meanwhile, where they are loaded.
//
// A key the selected drum kit lacks and the Standard kit has plays from the Standard kit, as on
// GS and XG modules: channel c + kShadowChannelOffset holds the Standard kit while c's kit lacks
// keys, takes every controller c takes (but the bank select and the mode messages), and plays
// those keys' notes.

#include <fluidsynth.h>

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <span>

#include "channel_voices.h"
#include "midi_rules.h"
#include "song_events.h"
#include "voice_resolver.h"

namespace tessivo {

// What `channel` of `voices` asks for, as `resolver` picks it from the stack; a bank variation
// is looked for under the name its row shows.
std::optional<ResolvedVoice> ResolveChannel(const VoiceResolver& resolver,
                                            const ChannelVoices& voices, int channel);

class SynthVoices {
 public:
  // What a program change or drum-part change does once the channel has played: select at
  // once, or wait, as after a reset, for the channel's next note. It sounds only in the notes
  // that follow, so either sounds the same; the player's render, held short of a note whose
  // preset is not in yet (RenderHold), need not wait for a preset a song selects long before
  // it plays it.
  enum class Changes { kAtOnce, kAtNextNote };
  explicit SynthVoices(fluid_synth_t* synth, Changes changes = Changes::kAtOnce);
  Changes ChangesTaken() const { return changes_; }

  // The stack to select from (none: every channel is silent); every channel is selected anew
  // from it now (one waiting for its first note, then), or, reading nothing yet, holds
  // nothing until SelectAll or the next reset. Only while nothing else is in the synth's
  // channels (the render held).
  enum class Selection { kNow, kLater };
  void SetResolver(std::shared_ptr<const VoiceResolver> resolver,
                   Selection selection = Selection::kNow);
  // Every channel selects what it asks for now; one waiting for its first note, then.
  void SelectAll();
  const std::shared_ptr<const VoiceResolver>& Resolver() const { return resolver_; }

  // Sends one event of the song to the synth.
  void Send(const SongEvents& song, const SongEvent& event);
  // The synth as a new song finds it: the player's GS mode set, every channel reset and
  // selected anew at its first note.
  void Reset();
  // A song follows with no reset (the notes before ring on): every channel takes what it asks
  // for at its first note of that song; what it held goes now.
  void AwaitFirstNotes();

  // What channel c asks for now.
  VoiceRequest Request(int channel) const { return voices_.Request(channel); }
  // Whether the synth has switched channel c off, and took no preset for it.
  bool Refused(int channel) const { return unselected_[channel]; }
  // What channel c plays; nothing when the stack had nothing for it.
  const std::optional<ResolvedVoice>& Selected(int channel) const { return selected_[channel]; }
  // Whether the synth's channel c waits for its first note to take Selected(c).
  bool WaitsForNote(int channel) const { return holding_[channel] == Holding::kAtFirstNote; }
  // The keys of channel c that play from the Standard kit on its shadow channel.
  const std::bitset<midi::kKeyCount>& FromStandardKit(int channel) const {
    return from_standard_[channel];
  }

 private:
  using Keys = std::bitset<midi::kKeyCount>;
  // What the synth's channel holds of Selected(): it, or nothing until the channel's next note.
  enum class Holding : std::uint8_t { kSelection, kAtFirstNote };
  void Select(int channel);
  // What the channel asks for, taken at its first note (Take).
  void SelectAtFirstNote(int channel);
  void Take(int channel);
  // Select or SelectAtFirstNote, as the channel holds now.
  void Reselect(int channel);
  // A program change's or drum-part change's new selection, as changes_ has it.
  void Change(int channel);
  void SelectShadow(int channel);
  void Unselect(int channel);
  // A note's message goes to the shadow channel when its note-on went there.
  void Note(int channel, int key, int velocity);
  void MirrorControl(int channel, int control, int value);

  fluid_synth_t* const synth_;
  const Changes changes_;
  std::shared_ptr<const VoiceResolver> resolver_;
  ChannelVoices voices_;
  std::array<std::optional<ResolvedVoice>, midi::kChannelCount> selected_{};
  std::array<Holding, midi::kChannelCount> holding_;
  std::array<bool, midi::kChannelCount> unselected_{};  // the synth refused the selection
  std::optional<ResolvedVoice> standard_kit_;           // of the resolver's stack
  std::array<Keys, midi::kChannelCount> from_standard_{};
  std::array<Keys, midi::kChannelCount> on_shadow_{};  // notes on since their note-on there
  std::array<bool, midi::kChannelCount> shadow_selected_{};
};

}  // namespace tessivo
