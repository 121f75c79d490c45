#include "synth_voices.h"

#include "synth_output.h"
#include "synth_settings.h"
#include "variation_table.h"

namespace tessivo {

std::optional<ResolvedVoice> ResolveChannel(const VoiceResolver& resolver,
                                            const ChannelVoices& voices, int channel) {
  VoiceRequest request = voices.Request(channel);
  // The name a row shows for a bank variation; empty when it shows the catalogue's own.
  request.name = FindVariationName(MsbLsb(request.msb, request.lsb), request.program);
  return resolver.Resolve(request);
}

// As after a reset: nothing selected yet.
SynthVoices::SynthVoices(fluid_synth_t* synth, Changes changes)
    : synth_(synth), changes_(changes) {
  holding_.fill(Holding::kAtFirstNote);
}

void SynthVoices::SetResolver(std::shared_ptr<const VoiceResolver> resolver, Selection selection) {
  resolver_ = std::move(resolver);
  standard_kit_ = resolver_ ? resolver_->StandardKit() : std::nullopt;
  if (selection == Selection::kNow) {
    SelectAll();
    return;
  }
  for (int channel = 0; channel < midi::kChannelCount; ++channel) Unselect(channel);
}

// The channel and its shadow hold nothing, and read nothing.
void SynthVoices::Unselect(int channel) {
  selected_[channel].reset();
  unselected_[channel] = false;
  fluid_synth_unset_program(synth_, channel);
  from_standard_[channel].reset();
  SelectShadow(channel);
}

void SynthVoices::Select(int channel) {
  holding_[channel] = Holding::kSelection;
  if (!resolver_) {
    Unselect(channel);
    return;
  }
  selected_[channel] = ResolveChannel(*resolver_, voices_, channel);
  Take(channel);
}

// Resolved now, from what the channel asks for now: a bank select before the first note counts
// only with a program change after it, as it would with the preset selected at once.
void SynthVoices::SelectAtFirstNote(int channel) {
  Unselect(channel);
  holding_[channel] = Holding::kAtFirstNote;
  if (resolver_) selected_[channel] = ResolveChannel(*resolver_, voices_, channel);
}

void SynthVoices::Reselect(int channel) {
  if (holding_[channel] == Holding::kAtFirstNote) {
    SelectAtFirstNote(channel);
  } else {
    Select(channel);
  }
}

void SynthVoices::Change(int channel) {
  if (changes_ == Changes::kAtNextNote) {
    SelectAtFirstNote(channel);
  } else {
    Reselect(channel);
  }
}

void SynthVoices::Take(int channel) {
  holding_[channel] = Holding::kSelection;
  if (const std::optional<ResolvedVoice>& voice = selected_[channel]) {
    // A channel the synth has switched off (its mono mode takes the channels after a basic
    // channel) takes no preset: it is selected again when a mode message switches it back on.
    unselected_[channel] = fluid_synth_program_select(synth_, channel, voice->soundfont_id,
                                                      voice->bank, voice->program) != FLUID_OK;
    from_standard_[channel] = resolver_->FromStandardKit(*voice);
  } else {
    unselected_[channel] = false;
    fluid_synth_unset_program(synth_, channel);
    from_standard_[channel].reset();
  }
  SelectShadow(channel);
}

// The shadow holds the Standard kit only while the channel's kit lacks keys: a preset held by
// a channel keeps its samples loaded. A reset selects the synth's defaults on every channel,
// the shadows too, so a shadow not needed is always let go.
void SynthVoices::SelectShadow(int channel) {
  const int shadow = channel + kShadowChannelOffset;
  if (from_standard_[channel].any() && standard_kit_) {
    fluid_synth_set_channel_type(synth_, shadow, CHANNEL_TYPE_DRUM);
    if (fluid_synth_program_select(synth_, shadow, standard_kit_->soundfont_id, standard_kit_->bank,
                                   standard_kit_->program) == FLUID_OK) {
      return;
    }
  }
  from_standard_[channel].reset();  // the channel's notes stay on it
  fluid_synth_unset_program(synth_, shadow);
}

void SynthVoices::SelectAll() {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) Reselect(channel);
}

void SynthVoices::AwaitFirstNotes() {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) SelectAtFirstNote(channel);
}

void SynthVoices::Reset() {
  ResetSynth(synth_);
  for (Keys& notes : on_shadow_) notes.reset();
  voices_.Reset(BankMode::kGs);
  AwaitFirstNotes();
}

void SynthVoices::Note(int channel, int key, int velocity) {
  if (key >= midi::kKeyCount) return;  // no key: the synth would refuse it
  const int shadow = channel + kShadowChannelOffset;
  if (velocity > 0) {
    if (holding_[channel] == Holding::kAtFirstNote) Take(channel);
    // A key struck again on the other channel ends the note before, as on one channel.
    if (on_shadow_[channel][key] != from_standard_[channel][key]) {
      fluid_synth_noteoff(synth_, on_shadow_[channel][key] ? shadow : channel, key);
    }
    on_shadow_[channel][key] = from_standard_[channel][key];
    fluid_synth_noteon(synth_, on_shadow_[channel][key] ? shadow : channel, key, velocity);
    return;
  }
  fluid_synth_noteoff(synth_, on_shadow_[channel][key] ? shadow : channel, key);
  on_shadow_[channel][key] = false;
}

// Everything that shapes a note's sound reaches the shadow too, whether it holds the Standard
// kit now or later: the bank select and the mode messages stay the channel's own.
void SynthVoices::MirrorControl(int channel, int control, int value) {
  if (control == midi::cc::kBankMsb || control == midi::cc::kBankLsb ||
      control >= midi::cc::kFirstModeMessage) {
    return;
  }
  fluid_synth_cc(synth_, channel + kShadowChannelOffset, control, value);
  if (control == midi::cc::kAllNotesOff || control == midi::cc::kAllSoundOff) {
    on_shadow_[channel].reset();
  }
}

void SynthVoices::Send(const SongEvents& song, const SongEvent& event) {
  if (event.kind == SongEventKind::kSysex) {
    SendToSynth(synth_, song, event);
    const auto message = song.Sysex(event);
    if (message.size() <= 2) return;
    const auto bytes = message.subspan(1, message.size() - 2);
    const bool reset = ResetMode(bytes).has_value();
    const ChannelVoices::Channels reselect = voices_.Sysex(bytes);
    for (int channel = 0; channel < midi::kChannelCount; ++channel) {
      if ((reselect >> channel & 1) == 0) continue;
      // A drum-part change keeps the channel's holding: a reset's choice still waits.
      if (reset) {
        SelectAtFirstNote(channel);
      } else {
        Change(channel);
      }
    }
    return;
  }
  if (event.kind != SongEventKind::kChannel) return;
  const int channel = midi::ChannelOf(event.Status());
  const int shadow = channel + kShadowChannelOffset;
  switch (midi::Kind(event.Status())) {
    case midi::kNoteOn:
      Note(channel, event.Data1(), event.Data2());
      return;
    case midi::kNoteOff:
      Note(channel, event.Data1(), 0);
      return;
    case midi::kKeyPressure:
      if (event.Data1() < midi::kKeyCount && on_shadow_[channel][event.Data1()]) {
        fluid_synth_key_pressure(synth_, shadow, event.Data1(), event.Data2());
      } else {
        SendToSynth(synth_, song, event);
      }
      return;
    case midi::kControlChange:
      voices_.ControlChange(channel, event.Data1(), event.Data2());
      SendToSynth(synth_, song, event);
      MirrorControl(channel, event.Data1(), event.Data2());
      if (event.Data1() >= midi::cc::kFirstModeMessage) {
        for (int other = 0; other < midi::kChannelCount; ++other) {
          if (unselected_[other]) Select(other);
        }
      }
      return;
    case midi::kProgramChange:
      if (voices_.ProgramChange(channel, event.Data1())) Change(channel);
      return;
    case midi::kChannelPressure:
      SendToSynth(synth_, song, event);
      fluid_synth_channel_pressure(synth_, shadow, event.Data1());
      return;
    case midi::kPitchBend:
      SendToSynth(synth_, song, event);
      fluid_synth_pitch_bend(synth_, shadow, event.Data1() | event.Data2() << 7);
      return;
    default:
      SendToSynth(synth_, song, event);
      return;
  }
}

}  // namespace tessivo
