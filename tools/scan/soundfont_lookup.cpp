#include "soundfont_lookup.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "sounding_presets.h"

namespace tessivo::scan {
namespace {

class SynthLookup : public SoundingLookup {
 public:
  std::optional<SoundingPreset> Ask(std::span<const std::uint8_t> song_reset,
                                    const ChannelRequest& request) override {
    return presets.Ask(song_reset, request);
  }
  SoundingPresets presets;
};

}  // namespace

std::unique_ptr<SoundingLookup> OpenSoundFont(const std::string& path, std::string& error) {
  // The tool says itself what went wrong, and a fallback is an answer here, not news: the
  // synth's own messages stay quiet.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO}) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored) || ::access(path.c_str(), R_OK) != 0) {
    error = "the SoundFont " + path + " cannot be read";
    return nullptr;
  }
  auto lookup = std::make_unique<SynthLookup>();
  if (!lookup->presets.LoadSoundFont(path)) {
    error =
        "the SoundFont " + path + " cannot be loaded: it is not a SoundFont the synthesizer takes";
    return nullptr;
  }
  return lookup;
}

}  // namespace tessivo::scan
