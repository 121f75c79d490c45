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
  char name[256];  // NUL-terminated, cut to fit
};

// Null with the reason in `error` when the SoundFont cannot be loaded.
void* tessivo_sounding_open(const char* path, char* error, std::size_t error_size);
void tessivo_sounding_ask(void* lookup, const std::uint8_t* song_reset, std::size_t reset_size,
                          const TessivoSoundingRequest* request, TessivoSoundingAnswer* answer);
void tessivo_sounding_close(void* lookup);
}

// The file name of the module, found beside the tool, or in the library folder of its prefix.
inline constexpr const char* kSoundingModuleName = "tessivo-scan-sounding.so";
