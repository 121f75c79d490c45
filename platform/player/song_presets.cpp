#include "song_presets.h"

#include <algorithm>
#include <array>
#include <optional>

#include "channel_voices.h"
#include "midi_rules.h"
#include "synth_voices.h"

namespace tessivo {

SongPresetPlanner::SongPresetPlanner(std::shared_ptr<const VoiceResolver> resolver,
                                     SynthVoices::Changes changes)
    : resolver_(std::move(resolver)), changes_(changes) {}

std::map<int, std::vector<PresetNumber>> SongPresetPlanner::PresetsOf(
    const SongEvents& song) const {
  std::map<int, std::vector<PresetNumber>> plan;
  for (const auto& [soundfont, presets] : PresetTimesOf(song)) {
    for (const auto& [preset, micros] : presets) plan[soundfont].push_back(preset);
  }
  return plan;
}

std::map<int, std::map<PresetNumber, std::int64_t>> SongPresetPlanner::PresetTimesOf(
    const SongEvents& song) const {
  std::map<int, std::map<PresetNumber, std::int64_t>> found;
  if (!resolver_) return {};
  const std::optional<ResolvedVoice> standard_kit = resolver_->StandardKit();
  ChannelVoices voices;
  std::int64_t now = 0;
  // As SynthVoices has it: after a reset (and at the start) a channel takes what it asks for at
  // its first note; from then on each selection at once.
  std::array<std::optional<ResolvedVoice>, midi::kChannelCount> waiting{};
  std::array<bool, midi::kChannelCount> waits{};
  // A program change since the reset: a seek's chase after a bank select sends the two.
  std::array<bool, midi::kChannelCount> had_program{};
  const auto resolve = [&](int channel) { return ResolveChannel(*resolver_, voices, channel); };
  const auto take = [&](const std::optional<ResolvedVoice>& voice) {
    if (!voice) return;
    // Events come in time order: the first time a preset is met is its earliest.
    found[voice->soundfont_id].try_emplace({voice->bank, voice->program}, now);
    // The shadow channel holds the Standard kit while the channel's kit lacks keys.
    if (standard_kit && resolver_->FromStandardKit(*voice).any()) {
      found[standard_kit->soundfont_id].try_emplace({standard_kit->bank, standard_kit->program},
                                                    now);
    }
  };
  const auto select = [&](int channel) {
    waits[channel] = false;
    take(resolve(channel));
  };
  const auto select_at_first_note = [&](int channel) {
    waits[channel] = true;
    waiting[channel] = resolve(channel);
  };
  // A program change or drum-part change, as the channel takes it.
  const auto change = [&](int channel) {
    if (waits[channel] || changes_ == SynthVoices::Changes::kAtNextNote) {
      select_at_first_note(channel);
    } else {
      select(channel);
    }
  };
  for (int channel = 0; channel < midi::kChannelCount; ++channel) select_at_first_note(channel);
  for (const SongEvent& event : song.events) {
    now = event.micros;
    if (event.kind == SongEventKind::kSysex) {
      const auto message = song.Sysex(event);
      if (message.size() <= 2) continue;
      const auto bytes = message.subspan(1, message.size() - 2);
      const bool reset = ResetMode(bytes).has_value();
      const ChannelVoices::Channels reselected = voices.Sysex(bytes);
      for (int channel = 0; channel < midi::kChannelCount; ++channel) {
        if ((reselected >> channel & 1) == 0) continue;
        if (reset) {
          had_program[channel] = false;
          select_at_first_note(channel);
        } else {
          change(channel);
        }
      }
      continue;
    }
    if (event.kind != SongEventKind::kChannel) continue;
    const int channel = midi::ChannelOf(event.Status());
    const int control = event.Data1();
    switch (midi::Kind(event.Status())) {
      case midi::kNoteOn:
        if (event.Data2() > 0 && waits[channel]) {
          waits[channel] = false;
          take(waiting[channel]);
        }
        break;
      case midi::kProgramChange:
        voices.ProgramChange(channel, event.Data1());
        had_program[channel] = true;
        change(channel);
        break;
      case midi::kControlChange:
        voices.ControlChange(channel, control, event.Data2());
        // A seek's chase sends the bank with the program the channel had, whose voice the
        // channel may take at its first note after the seek; with no program since the reset,
        // the chase sends none and the reset's choice stands.
        if ((control == midi::cc::kBankMsb || control == midi::cc::kBankLsb) &&
            had_program[channel]) {
          take(resolve(channel));
        }
        break;
      default:
        break;
    }
  }
  return found;
}

SplitPlan SplitAt(const std::map<int, std::map<PresetNumber, std::int64_t>>& plan,
                  std::int64_t until) {
  SplitPlan split;
  for (const auto& [soundfont, presets] : plan) {
    std::vector<PresetNumber>& first = split.first[soundfont];
    for (const auto& [preset, micros] : presets) {
      if (micros <= until) {
        first.push_back(preset);
      } else {
        split.later.push_back({micros, soundfont, preset});
      }
    }
  }
  std::sort(split.later.begin(), split.later.end());
  return split;
}

std::int64_t FirstNoteMicros(const SongEvents& song) {
  for (const SongEvent& event : song.events) {
    if (event.kind == SongEventKind::kChannel && midi::Kind(event.Status()) == midi::kNoteOn &&
        event.Data2() > 0) {
      return event.micros;
    }
  }
  return song.length_micros;
}

namespace {

// The samples the presets of `presets` play, sorted (with repeats).
std::vector<int> SamplesOf(const SoundFontLayout& layout,
                           const std::vector<PresetNumber>& presets) {
  std::vector<int> samples;
  for (const PresetNumber& preset : presets) {
    const std::vector<int> of = layout.SamplesOf(preset.bank, preset.program);
    samples.insert(samples.end(), of.begin(), of.end());
  }
  std::sort(samples.begin(), samples.end());
  return samples;
}

}  // namespace

std::size_t PinPresets(fluid_synth_t* synth, const LoadedSoundFont& soundfont,
                       const std::vector<PresetNumber>& wanted, std::vector<PresetNumber>& held,
                       const SoundFontLoad& reads) {
  std::vector<PresetNumber> now;
  // Without the layout the synth reads the samples itself.
  const SoundFontLayout* layout = soundfont.File() ? soundfont.File()->Layout() : nullptr;
  std::vector<int> loaded;  // by the presets pinned: the synth reads them no more
  if (layout != nullptr) loaded = SamplesOf(*layout, held);
  // One staging for every preset: its memory is made once, not again for each.
  StagedSamples staged;
  for (const PresetNumber& preset : wanted) {
    if (std::binary_search(held.begin(), held.end(), preset)) {
      now.push_back(preset);
      continue;
    }
    if (fluid_sfont_get_preset(soundfont.SoundFont(), preset.bank, preset.program) == nullptr) {
      continue;
    }
    if (layout != nullptr) {
      std::vector<int> samples = layout->SamplesOf(preset.bank, preset.program);
      std::erase_if(samples, [&](int sample) {
        return std::binary_search(loaded.begin(), loaded.end(), sample);
      });
      std::string problem;
      if (!staged.Read(*soundfont.File(), layout->BytesOf(samples), reads.Limits(), problem)) {
        continue;
      }
      loaded.insert(loaded.end(), samples.begin(), samples.end());
      std::sort(loaded.begin(), loaded.end());
    }
    SoundFontLoad from_memory = reads;
    from_memory.staged = &staged;
    const SoundFontReads scope(from_memory);
    if (fluid_synth_pin_preset(synth, soundfont.Id(), preset.bank, preset.program) == FLUID_OK) {
      now.push_back(preset);
    }
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  std::size_t let_go = 0;
  for (const PresetNumber& preset : held) {
    if (!std::binary_search(now.begin(), now.end(), preset)) {
      fluid_synth_unpin_preset(synth, soundfont.Id(), preset.bank, preset.program);
      ++let_go;
    }
  }
  held = std::move(now);
  return let_go;
}

}  // namespace tessivo
