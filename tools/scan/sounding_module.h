#pragma once
// The plain-C face of the SoundFont lookup, which tessivo-scan loads as a module of its own
// only when --soundfont is given: without it, the tool starts without the synthesizer and
// the sixty libraries it brings.

#include <cstddef>
#include <cstdint>

extern "C" {

struct TessivoSoundingRequest {
  int channel;  // 0..15
  std::uint8_t msb, lsb, program;
  int drum;
};

struct TessivoSoundingAnswer {
  int found;  // 0: the SoundFont has nothing for it (silence)
  int bank;
  int program;
  int fallback;
  char name[256];    // NUL-terminated, cut to fit
  char match[64];    // how it was found, in words; empty: as asked
  char origin[64];   // where its SoundFont comes from; empty: the stack
  int keys_from_standard_kit;  // a kit whose missing keys play from the Standard kit
};

// A stack of `count` SoundFonts, the first on top. Null with the reason in `error` when none
// of them can be loaded; otherwise what could not be loaded, one line each, in `problems`.
void* tessivo_sounding_open(const char* const* paths, std::size_t count, char* error,
                            std::size_t error_size, char* problems, std::size_t problems_size);
// The song the next questions are about (NUL-terminated path): the SoundFonts beside it go on
// top of the stack; what of them cannot be loaded is told in `problems`.
void tessivo_sounding_song(void* lookup, const char* song_path, char* problems,
                           std::size_t problems_size);
// `voice`: the name the row shows, NUL-terminated.
void tessivo_sounding_ask(void* lookup, const std::uint8_t* song_reset, std::size_t reset_size,
                          const TessivoSoundingRequest* request, const char* voice,
                          TessivoSoundingAnswer* answer);
void tessivo_sounding_close(void* lookup);
// The SoundFonts the player sounds with, top first, each handed to `each`: the stack chosen in
// the player, else the default stack; none when there is none. Absent from a build without the
// player.
void tessivo_sounding_player_stack(void (*each)(void* context, const char* path), void* context);
}

// The file name of the module, found beside the tool, or in the library folder of its prefix.
inline constexpr const char* kSoundingModuleName = "tessivo-scan-sounding.so";
