#pragma once
// What the built-in synthesizer really plays for a channel's request with a given stack of
// SoundFonts: the player's voice resolver over the presets of the stack, after a new song's
// reset and the song's own.

#include "fluid_handles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "channel_request.h"
#include "soundfont_file.h"
#include "stack_soundfont.h"
#include "voice_resolver.h"

namespace tessivo {

// One owner at a time; every call may take a while (loading), so the window keeps it off its
// own thread.
class SoundingPresets {
 public:
  SoundingPresets();
  ~SoundingPresets();
  SoundingPresets(const SoundingPresets&) = delete;
  SoundingPresets& operator=(const SoundingPresets&) = delete;

  // Loads the stack the answers are for, keeping the SoundFonts already loaded; true when at
  // least one of them loads. One that cannot be loaded is left out, and said in Problems.
  bool LoadStack(const SoundFontStack& stack);
  // A stack of one.
  bool LoadSoundFont(const std::string& path);
  const SoundFontStack& Stack() const { return stack_; }
  bool Loaded() const { return !resolver_.Stack().empty(); }
  // One line for each SoundFont of the stack that could not be loaded: its path, then why.
  const std::vector<std::string>& Problems() const { return problems_; }

  // The preset the player selects for the request after the reset a new song gets from the
  // player and then `song_reset` (a reset message without F0 and F7, or empty); `voice` is
  // the name the row shows. Nothing when no SoundFont is loaded, or the stack has no preset
  // to fall back to either.
  std::optional<SoundingPreset> Ask(std::span<const std::uint8_t> song_reset,
                                    const ChannelRequest& request, std::string_view voice = {});

  // How many voices the synth plays at once.
  int Polyphony() const;

 private:
  using Key = std::tuple<std::string, int, int, int, int, bool, std::string>;
  // Answers for the stack loaded; cleared when it is full, or another stack is loaded.
  static constexpr std::size_t kAnswerCapacity = 4096;

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  SoundFontStack stack_;
  // The presets of each SoundFont loaded, by path: read once, then the SoundFont let go, as
  // its preset tables and samples are not needed for the answers.
  std::map<std::string, StackSoundFont> listed_;
  std::vector<std::string> problems_;
  VoiceResolver resolver_;
  std::map<Key, std::optional<SoundingPreset>> answers_;
};

// What the window tells of a resolved voice.
SoundingPreset SoundingOf(const ResolvedVoice& voice);

// The request as the player's synth takes it.
VoiceRequest VoiceRequestOf(std::span<const std::uint8_t> song_reset,
                            const ChannelRequest& request, std::string_view voice);

// The polyphony of a synth made with the player's settings, without a SoundFont.
int PlayerSynthPolyphony();

}  // namespace tessivo
