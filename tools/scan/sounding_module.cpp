// The SoundFont lookup as a module: FluidSynth set up as the player's, asked per row.
#include "sounding_module.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "song_soundfonts.h"
#include "sounding_presets.h"

namespace {

// Copies at most size - 1 bytes and always ends them with NUL: a 300-byte name going into a
// 256-byte field keeps its first 255 bytes. A size of 0 writes nothing, since there is no room
// even for the NUL.
void CopyText(const std::string& text, char* out, std::size_t size) {
  if (size == 0) return;
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The player's stack, and the answers for the song asked about.
struct Lookup {
  // The paths given at open, kept unchanged as the base from which each song's stack is built.
  std::vector<std::string> stack;
  tessivo::SoundingPresets presets = {};
};

}  // namespace

extern "C" {

void* tessivo_sounding_open(const char* const* paths, std::size_t count, char* error,
                            std::size_t error_size, char* problems, std::size_t problems_size) {
  // The tool says itself what went wrong, and a fallback is an answer here, not news: the
  // synth's own messages stay quiet.
  for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO}) {
    // This setting holds for the whole process, not for one synth. FLUID_PANIC is not in the list,
    // so its handler stays as it was.
    fluid_set_log_function(level, nullptr, nullptr);
  }
  std::vector<std::string> files(paths, paths + count);
  auto* presets = new Lookup{.stack = files};
  const bool loaded = presets->presets.LoadStack(tessivo::StackOf(files));
  std::string said;
  for (const std::string& problem : presets->presets.Problems()) {
    said += "the SoundFont " + problem + "\n";
  }
  CopyText(said, problems, problems_size);
  // Failure fills both buffers: `problems` keeps its lines, while `error` gets the same text
  // without the last newline. With no problem recorded, as there is nothing to quote, a fixed
  // sentence is used; that also keeps substr away from size() - 1 on an empty string.
  if (!loaded) {
    delete presets;
    CopyText(said.empty() ? std::string("no SoundFont to load") : said.substr(0, said.size() - 1),
             error, error_size);
    return nullptr;
  }
  return presets;
}

void tessivo_sounding_song(void* lookup, const char* song_path, char* problems,
                           std::size_t problems_size) {
  auto* presets = static_cast<Lookup*>(lookup);
  std::string said;
  // Starts again from the stack given at open, so the SoundFonts found for one song are not passed
  // on to the next.
  if (presets->presets.LoadStack(tessivo::StackForSong(song_path, presets->stack))) {
    for (const std::string& problem : presets->presets.Problems()) {
      said += "the SoundFont " + problem + "\n";
    }
  }
  CopyText(said, problems, problems_size);
}

void tessivo_sounding_ask(void* lookup, const std::uint8_t* song_reset, std::size_t reset_size,
                          const TessivoSoundingRequest* request, const char* voice,
                          TessivoSoundingAnswer* answer) {
  auto* presets = &static_cast<Lookup*>(lookup)->presets;
  tessivo::ChannelRequest asked;
  asked.channel = request->channel;
  asked.msb = request->msb;
  asked.lsb = request->lsb;
  asked.program = request->program;
  asked.drum = request->drum != 0;
  const auto preset = presets->Ask(std::span<const std::uint8_t>(song_reset, reset_size), asked,
                                   voice != nullptr ? voice : "");
  *answer = {};
  // The answer was cleared just above, so leaving here reports found = 0 with empty strings.
  if (!preset) return;
  answer->found = 1;
  answer->bank = preset->bank;
  answer->program = preset->program;
  answer->fallback = preset->fallback ? 1 : 0;
  CopyText(preset->name, answer->name, sizeof answer->name);
  CopyText(preset->match, answer->match, sizeof answer->match);
  CopyText(preset->origin, answer->origin, sizeof answer->origin);
  answer->keys_from_standard_kit = preset->keys_from_standard_kit ? 1 : 0;
}

// Ends what tessivo_sounding_open began; the handle must not be used afterwards. Null is accepted,
// as delete ignores it.
void tessivo_sounding_close(void* lookup) {
  delete static_cast<Lookup*>(lookup);
}
}
