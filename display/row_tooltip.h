#pragma once
// The tooltip of a channel row: what the channel asks for and what really sounds.

#include <string>
#include <string_view>

#include "channel_rows.h"

namespace tessivo {

// SoundFont bank 128 holds the drum kits.
inline constexpr int kDrumKitBank = 128;

// The preset a synthesizer selected for a channel's request.
struct SoundingPreset {
  int bank = 0;  // SoundFont bank
  int program = 0;
  std::string name;
  // What sounds is not the voice the row names: neither the bank and program asked for nor a
  // preset found by the voice's name.
  bool fallback = false;
  // How it was found, in words: empty for the bank and program asked for, else "found by
  // name", "capital tone", "Standard kit", ...
  std::string match;
  // Where its SoundFont comes from: empty for the player's stack, "beside the song", "embedded".
  std::string origin;
  friend bool operator==(const SoundingPreset&, const SoundingPreset&) = default;
};

// What the window knows of what a row's channel sounds like.
struct RowSounding {
  enum class State {
    kUnknown,        // no output to ask
    kExternalPort,   // an ALSA port: the synthesizer connected to it decides
    kSynthStarting,  // the built-in synthesizer has no SoundFont yet
    kNoSoundFont,    // the SoundFont cannot be loaded
    kAsking,         // the answer is on its way
    kSilent,         // the SoundFont has nothing for the request, not even a fallback
    kPreset,         // `preset` sounds
  };
  State state = State::kUnknown;
  std::string output;  // the port, or the SoundFont's file name
  SoundingPreset preset;
};

// Several lines: the row's text, the request, what sounds and where. UTF-8.
std::string RowToolTip(const ChannelRequest& request, std::string_view row_text,
                       const RowSounding& sounding);

}  // namespace tessivo
