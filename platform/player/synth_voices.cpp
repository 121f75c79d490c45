#include "synth_voices.h"

#include "synth_output.h"
#include "variation_table.h"

namespace tessivo {

std::string_view ListedVoiceName(const VoiceRequest& request) {
  return FindVariationName(MsbLsb(request.msb, request.lsb), request.program);
}

SynthVoices::SynthVoices(fluid_synth_t* synth) : synth_(synth) {}

void SynthVoices::SetResolver(std::shared_ptr<const VoiceResolver> resolver, Selection selection) {
  resolver_ = std::move(resolver);
  if (selection == Selection::kNow) {
    SelectAll();
    return;
  }
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    selected_[channel].reset();
    unselected_[channel] = false;
    fluid_synth_unset_program(synth_, channel);
  }
}

void SynthVoices::Select(int channel) {
  if (!resolver_) {
    // No stack to choose from: the channel holds nothing, and reads nothing.
    selected_[channel].reset();
    unselected_[channel] = false;
    fluid_synth_unset_program(synth_, channel);
    return;
  }
  VoiceRequest request = voices_.Request(channel);
  request.name = ListedVoiceName(request);
  selected_[channel] = resolver_->Resolve(request);
  if (const std::optional<ResolvedVoice>& voice = selected_[channel]) {
    // A channel the synth has switched off (its mono mode takes the channels after a basic
    // channel) takes no preset: it is selected again when a mode message switches it back on.
    unselected_[channel] = fluid_synth_program_select(synth_, channel, voice->soundfont_id,
                                                      voice->bank, voice->program) != FLUID_OK;
  } else {
    unselected_[channel] = false;
    fluid_synth_unset_program(synth_, channel);
  }
}

void SynthVoices::SelectAll() {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) Select(channel);
}

void SynthVoices::Reset() {
  ResetSynth(synth_);
  voices_.Reset(BankMode::kGs);
  SelectAll();
}

void SynthVoices::Send(const SongEvents& song, const SongEvent& event) {
  if (event.kind == SongEventKind::kSysex) {
    SendToSynth(synth_, song, event);
    const auto message = song.Sysex(event);
    if (message.size() <= 2) return;
    const ChannelVoices::Channels reselect = voices_.Sysex(message.subspan(1, message.size() - 2));
    for (int channel = 0; channel < midi::kChannelCount; ++channel) {
      if ((reselect >> channel & 1) != 0) Select(channel);
    }
    return;
  }
  if (event.kind != SongEventKind::kChannel) return;
  const int channel = midi::ChannelOf(event.Status());
  switch (midi::Kind(event.Status())) {
    case midi::kControlChange:
      voices_.ControlChange(channel, event.Data1(), event.Data2());
      SendToSynth(synth_, song, event);
      if (event.Data1() >= midi::cc::kFirstModeMessage) {
        for (int other = 0; other < midi::kChannelCount; ++other) {
          if (unselected_[other]) Select(other);
        }
      }
      return;
    case midi::kProgramChange:
      if (voices_.ProgramChange(channel, event.Data1())) Select(channel);
      return;
    default:
      SendToSynth(synth_, song, event);
      return;
  }
}

}  // namespace tessivo
