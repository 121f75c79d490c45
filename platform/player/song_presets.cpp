#include "song_presets.h"

#include <algorithm>

#include "channel_voices.h"
#include "midi_rules.h"
#include "synth_voices.h"

namespace tessivo {

SongPresetPlanner::SongPresetPlanner(std::shared_ptr<const VoiceResolver> resolver)
    : resolver_(std::move(resolver)) {}

std::map<int, std::vector<PresetNumber>> SongPresetPlanner::PresetsOf(
    const SongEvents& song) const {
  std::map<int, std::set<PresetNumber>> found;
  if (!resolver_) return {};
  ChannelVoices voices;
  const auto select = [&](int channel) {
    VoiceRequest request = voices.Request(channel);
    request.name = ListedVoiceName(request);
    if (const auto voice = resolver_->Resolve(request)) {
      found[voice->soundfont_id].insert({voice->bank, voice->program});
    }
  };
  // Channel 10 selects the Standard kit at every reset, so the plan always holds the kit the
  // shadow channels play a kit's missing keys from (SynthVoices): nothing more to pin for them.
  for (int channel = 0; channel < midi::kChannelCount; ++channel) select(channel);
  for (const SongEvent& event : song.events) {
    if (event.kind == SongEventKind::kSysex) {
      const auto message = song.Sysex(event);
      if (message.size() <= 2) continue;
      const ChannelVoices::Channels reselect = voices.Sysex(message.subspan(1, message.size() - 2));
      for (int channel = 0; channel < midi::kChannelCount; ++channel) {
        if ((reselect >> channel & 1) != 0) select(channel);
      }
      continue;
    }
    if (event.kind != SongEventKind::kChannel) continue;
    const int channel = midi::ChannelOf(event.Status());
    const int control = event.Data1();
    switch (midi::Kind(event.Status())) {
      case midi::kProgramChange:
        voices.ProgramChange(channel, event.Data1());
        select(channel);
        break;
      case midi::kControlChange:
        // A seek's chase sends the bank with the program the channel had.
        if (control == midi::cc::kBankMsb || control == midi::cc::kBankLsb) {
          voices.ControlChange(channel, control, event.Data2());
          select(channel);
        }
        break;
      default:
        break;
    }
  }
  std::map<int, std::vector<PresetNumber>> plan;
  for (const auto& [soundfont, presets] : found) plan[soundfont] = {presets.begin(), presets.end()};
  return plan;
}

std::size_t PinPresets(fluid_synth_t* synth, int soundfont_id,
                       const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& held) {
  std::vector<PresetNumber> now;
  for (const PresetNumber& preset : wanted) {
    if (std::binary_search(held.begin(), held.end(), preset) ||
        fluid_synth_pin_preset(synth, soundfont_id, preset.bank, preset.program) == FLUID_OK) {
      now.push_back(preset);
    }
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  std::size_t let_go = 0;
  for (const PresetNumber& preset : held) {
    if (!std::binary_search(now.begin(), now.end(), preset)) {
      fluid_synth_unpin_preset(synth, soundfont_id, preset.bank, preset.program);
      ++let_go;
    }
  }
  held = std::move(now);
  return let_go;
}

}  // namespace tessivo
