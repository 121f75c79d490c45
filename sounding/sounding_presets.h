#pragma once
// What the built-in synthesizer really plays for a channel's request with a given SoundFont:
// a FluidSynth synth set up as the player's, given a new song's reset and the song's own,
// then the channel's bank select and program change, and asked what it selected.

#include <fluidsynth.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>

#include "channel_rows.h"
#include "row_tooltip.h"
#include "soundfont_file.h"

namespace tessivo {

// One owner at a time; every call may take a while (loading, sample data), so the window
// keeps it off its own thread.
class SoundingPresets {
 public:
  SoundingPresets();
  ~SoundingPresets();
  SoundingPresets(const SoundingPresets&) = delete;
  SoundingPresets& operator=(const SoundingPresets&) = delete;

  // Loads the SoundFont the answers are for, unless it is the one loaded; false when it
  // cannot be loaded, and until another one is.
  bool LoadSoundFont(const std::string& path);
  const std::string& SoundFontPath() const { return path_; }
  bool Loaded() const { return soundfont_.Loaded(); }
  // Why the last SoundFont asked for is not loaded, in words after its path; "" when it is.
  const std::string& Problem() const { return problem_; }

  // The preset the synth selects for the request after the reset a new song gets from the
  // player and then `song_reset` (a reset message without F0 and F7, or empty). A bank of
  // 0/0 is not sent: the analysis keeps it also for a channel that selects none. Nothing
  // when no SoundFont is loaded, or the SoundFont has no preset to fall back to either.
  std::optional<SoundingPreset> Ask(std::span<const std::uint8_t> song_reset,
                                    const ChannelRequest& request);

  // How many voices the synth plays at once.
  int Polyphony() const;

 private:
  using Key = std::tuple<std::string, int, int, int, int>;
  // Answers for the SoundFont loaded; cleared when it is full, or another one is loaded.
  static constexpr std::size_t kAnswerCapacity = 4096;

  std::optional<SoundingPreset> AskSynth(std::span<const std::uint8_t> song_reset,
                                         const ChannelRequest& request);

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  LoadedSoundFont soundfont_;
  std::string path_;
  std::string problem_;
  std::map<Key, std::optional<SoundingPreset>> answers_;
};

// The polyphony of a synth made with the player's settings, without a SoundFont.
int PlayerSynthPolyphony();

}  // namespace tessivo
