#include "sounding_presets.h"

#include <array>
#include <string>

#include "midi_rules.h"
#include "soundfont_file.h"
#include "synth_settings.h"

namespace tessivo {
namespace {

fluid_settings_t* NewPlayerSettings() {
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  ApplySynthSettings(settings, kPlayerSampleRate);
  // Only the presets asked about are read from the SoundFont, not every sample of it.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  return settings;
}

}  // namespace

SoundingPresets::SoundingPresets() : settings_(NewPlayerSettings()) {
  if (settings_ != nullptr) synth_ = new_fluid_synth(settings_);
  if (synth_ != nullptr) AddSoundFontLoader(synth_, settings_);
}

SoundingPresets::~SoundingPresets() {
  soundfont_.Unload();
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool SoundingPresets::LoadSoundFont(const std::string& path) {
  if (path == path_ && Loaded()) return true;
  answers_.clear();
  path_ = path;
  soundfont_.Unload();
  problem_ = synth_ == nullptr ? "cannot be loaded: the synthesizer cannot start" : "";
  if (synth_ == nullptr || path.empty()) return false;
  // Read as the player reads it, from the file the player has open: a FIFO or a hung mount
  // fails the load instead of this thread.
  soundfont_ = LoadedSoundFont(synth_, {.path = path}, problem_);
  if (!soundfont_.Loaded() && problem_.empty()) {
    problem_ = "cannot be loaded: it is not a SoundFont the synthesizer takes";
  }
  return soundfont_.Loaded();
}

std::optional<SoundingPreset> SoundingPresets::Ask(std::span<const std::uint8_t> song_reset,
                                                   const ChannelRequest& request) {
  if (!Loaded() || request.channel < 0 || request.channel >= midi::kChannelCount)
    return std::nullopt;
  Key key{std::string(song_reset.begin(), song_reset.end()), request.channel, request.msb,
          request.lsb, request.program};
  if (const auto known = answers_.find(key); known != answers_.end()) return known->second;
  if (answers_.size() >= kAnswerCapacity) answers_.clear();
  return answers_[std::move(key)] = AskSynth(song_reset, request);
}

std::optional<SoundingPreset> SoundingPresets::AskSynth(std::span<const std::uint8_t> song_reset,
                                                        const ChannelRequest& request) {
  // Every question starts from a new song, so that no answer depends on the one before.
  if (fluid_synth_sysex(synth_, kNewSongGsModeSet.data(), kNewSongGsModeSet.size(), nullptr,
                        nullptr, nullptr, 0) != FLUID_OK) {
    fluid_synth_system_reset(synth_);
  }
  // The synth switches its bank selection on the song's GS and XG resets as it does while
  // the song plays; a message it does not take for one changes nothing.
  if (!song_reset.empty()) {
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(song_reset.data()),
                      static_cast<int>(song_reset.size()), nullptr, nullptr, nullptr, 0);
  }
  const int channel = request.channel;
  if (request.msb != 0 || request.lsb != 0) {
    fluid_synth_cc(synth_, channel, midi::cc::kBankMsb, request.msb);
    fluid_synth_cc(synth_, channel, midi::cc::kBankLsb, request.lsb);
  }
  fluid_synth_program_change(synth_, channel, request.program);

  fluid_preset_t* preset = fluid_synth_get_channel_preset(synth_, channel);
  if (preset == nullptr) return std::nullopt;
  int soundfont = 0;
  int wanted_bank = 0;
  int wanted_program = 0;
  fluid_synth_get_program(synth_, channel, &soundfont, &wanted_bank, &wanted_program);
  SoundingPreset sounding;
  sounding.bank = fluid_preset_get_banknum(preset);
  sounding.program = fluid_preset_get_num(preset);
  const char* name = fluid_preset_get_name(preset);
  sounding.name = name != nullptr ? name : "";
  // A drum channel looks in the drum bank whatever bank it holds, and only there falls back;
  // a melodic one falls back to bank 0.
  if (sounding.bank == kDrumKitBank) wanted_bank = kDrumKitBank;
  sounding.fallback = sounding.bank != wanted_bank || sounding.program != wanted_program;
  return sounding;
}

int SoundingPresets::Polyphony() const {
  return synth_ != nullptr ? fluid_synth_get_polyphony(synth_) : 0;
}

int PlayerSynthPolyphony() {
  fluid_settings_t* settings = NewPlayerSettings();
  if (settings == nullptr) return 0;
  int voices = 0;
  fluid_settings_getint(settings, "synth.polyphony", &voices);
  delete_fluid_settings(settings);
  return voices;
}

}  // namespace tessivo
