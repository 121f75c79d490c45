// The SoundFont lookup as a module: FluidSynth set up as the player's, asked per row.
#include "sounding_module.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "sounding_presets.h"

namespace {

void CopyText(const std::string& text, char* out, std::size_t size) {
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

extern "C" {

void* tessivo_sounding_open(const char* path, char* error, std::size_t error_size) {
  // The tool says itself what went wrong, and a fallback is an answer here, not news: the
  // synth's own messages stay quiet.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO}) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
  const std::string file = path;
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(file, ignored) || ::access(path, R_OK) != 0) {
    CopyText("the SoundFont " + file + " cannot be read", error, error_size);
    return nullptr;
  }
  auto* presets = new tessivo::SoundingPresets();
  if (!presets->LoadSoundFont(file)) {
    // A file that did not answer says so, rather than passing for a file of another kind.
    CopyText("the SoundFont " + file + " " + presets->Problem(), error, error_size);
    delete presets;
    return nullptr;
  }
  return presets;
}

void tessivo_sounding_ask(void* lookup, const std::uint8_t* song_reset, std::size_t reset_size,
                          const TessivoSoundingRequest* request, TessivoSoundingAnswer* answer) {
  auto* presets = static_cast<tessivo::SoundingPresets*>(lookup);
  tessivo::ChannelRequest asked;
  asked.channel = request->channel;
  asked.msb = request->msb;
  asked.lsb = request->lsb;
  asked.program = request->program;
  asked.drum = request->drum != 0;
  const auto preset = presets->Ask(std::span<const std::uint8_t>(song_reset, reset_size), asked);
  *answer = {};
  if (!preset) return;
  answer->found = 1;
  answer->bank = preset->bank;
  answer->program = preset->program;
  answer->fallback = preset->fallback ? 1 : 0;
  CopyText(preset->name, answer->name, sizeof answer->name);
}

void tessivo_sounding_close(void* lookup) {
  delete static_cast<tessivo::SoundingPresets*>(lookup);
}
}
