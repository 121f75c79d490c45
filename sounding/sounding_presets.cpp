/*
 * Finds out which preset a channel request ends on without playing anything. LoadStack loads each
 * new SoundFont of the stack into a synth, copies out its list of presets, lets it go and builds a
 * resolver from the lists. Ask then runs requests through that resolver and remembers the answers.
 * They hold only for the current stack, so LoadStack must come first, and it clears them whenever
 * it builds the resolver anew.
 */
#include "sounding_presets.h"

#include <fluidsynth.h>
#include <set>
#include <string>

#include "channel_voices.h"
#include "midi_rules.h"
#include "soundfont_file.h"
#include "stack_entry_load.h"
#include "synth_settings.h"

namespace tessivo {
namespace {

fluid_settings_t* NewPlayerSettings() {
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  ApplySynthSettings(settings, kPlayerSampleRate);
  // Only the presets' names and numbers are wanted, not their samples.
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  return settings;
}

}  // namespace

SoundingPreset SoundingOf(const ResolvedVoice& voice) {
  return {.bank = voice.bank,
          .program = voice.program,
          .name = std::string(voice.name),
          .fallback = voice.fallback,
          .match = std::string(VoiceMatchWords(voice.match)),
          .origin = std::string(SoundFontOriginWords(voice.origin))};
}

VoiceRequest VoiceRequestOf(std::span<const std::uint8_t> song_reset, const ChannelRequest& request,
                            std::string_view voice) {
  // Every song starts from the player's GS mode set; the song's own reset may change that.
  const BankMode mode = ResetMode(song_reset).value_or(BankMode::kGs);
  return {.msb = request.msb,
          .lsb = request.lsb,
          .program = request.program,
          .drum = request.drum || IsDrumRequest(request.channel, request.msb, request.lsb, false),
          .mode = mode,
          .name = voice};
}

SoundingPresets::SoundingPresets() : settings_(NewPlayerSettings()) {
  if (settings_ != nullptr) synth_ = new_fluid_synth(settings_);
  if (synth_ != nullptr) AddSoundFontLoader(synth_, settings_);
}

// FluidSynth wants the settings to outlive the synth made from them, so the synth goes first.
SoundingPresets::~SoundingPresets() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool SoundingPresets::LoadSoundFont(const std::string& path) {
  if (path.empty()) return LoadStack({});
  return LoadStack(StackOf({path}));
}

bool SoundingPresets::LoadStack(const SoundFontStack& stack) {
  // The shortcut holds only when something was loaded: the same stack is tried again if none of
  // its SoundFonts could be, as a file may have become readable since.
  if (stack == stack_ && Loaded()) return true;
  answers_.clear();
  problems_.clear();
  stack_ = stack;
  resolver_ = VoiceResolver();
  if (synth_ == nullptr) return false;
  std::set<std::string> wanted;
  for (const StackEntry& entry : stack) wanted.insert(entry.path);
  // Lists of paths that left the stack are dropped, so `listed_` never outgrows the stack; a path
  // that comes back later is read from its file again.
  std::erase_if(listed_, [&](const auto& listed) { return wanted.count(listed.first) == 0; });
  std::vector<StackSoundFont> soundfonts;
  for (const StackEntry& entry : stack) {
    auto known = listed_.find(entry.path);
    if (known == listed_.end()) {
      // Read as the player reads it, from the file the player has open: a FIFO or a hung
      // mount fails the load instead of this thread. No channel selects a preset of it, so
      // that none reads samples.
      std::string problem;
      const StackEntryLoad load =
          LoadStackEntry(synth_, entry, {}, problem, LoadedSoundFont::Channels::kSelectLater);
      if (!load.soundfont.Loaded()) {
        problems_.push_back(
            (entry.origin == SoundFontOrigin::kEmbedded ? "embedded in " : "") + entry.path + " " +
            (problem.empty() ? std::string("cannot be loaded: it is not a SoundFont the "
                                           "synthesizer takes")
                             : problem));
        continue;
      }
      // `load` goes out of scope at the end of this block, and the SoundFont with it, so its
      // presets are listed now.
      known = listed_
                  .emplace(entry.path, ReadStackSoundFont(load.soundfont.SoundFont(),
                                                          load.soundfont.Id(), entry))
                  .first;
    }
    // A copy, as the list is kept by path alone: the same path can return with another origin or
    // bank offset, which must come from the entry in hand.
    StackSoundFont listed = known->second;
    listed.origin = entry.origin;
    listed.melodic_bank_offset = entry.melodic_bank_offset;
    soundfonts.push_back(std::move(listed));
  }
  resolver_ = VoiceResolver(std::move(soundfonts));
  return Loaded();
}

std::optional<SoundingPreset> SoundingPresets::Ask(std::span<const std::uint8_t> song_reset,
                                                   const ChannelRequest& request,
                                                   std::string_view voice) {
  if (!Loaded() || request.channel < 0 || request.channel >= midi::kChannelCount) {
    return std::nullopt;
  }
  // The key owns its strings, since it outlives the span and the view passed in.
  Key key{std::string(song_reset.begin(), song_reset.end()),
          request.channel,
          request.msb,
          request.lsb,
          request.program,
          request.drum,
          std::string(voice)};
  if (const auto known = answers_.find(key); known != answers_.end()) return known->second;
  if (answers_.size() >= kAnswerCapacity) answers_.clear();
  std::optional<SoundingPreset> answer;
  if (const auto resolved = resolver_.Resolve(VoiceRequestOf(song_reset, request, voice))) {
    answer = SoundingOf(*resolved);
    answer->keys_from_standard_kit = resolver_.FromStandardKit(*resolved).any();
  }
  // A request without an answer is stored too, so that asking again does not run the resolver a
  // second time.
  return answers_[std::move(key)] = answer;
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
