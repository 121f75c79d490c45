#pragma once
// What a channel asks a synthesizer for and what the synthesizer answers with: the words the
// channel rows and the questions to the built-in synthesizer share.

#include <cstdint>
#include <string>

namespace tessivo {

// What the channel of a row asks for, as the analysis keeps it.
struct ChannelRequest {
  int channel = 0;  // 0..15
  // The channel's last bank select; 0/0 also when the song selects none.
  std::uint8_t msb = 0;
  std::uint8_t lsb = 0;
  std::uint8_t program = 0;  // in the segment the row shows
  bool drum = false;         // the row is named and drawn from the drum kits
  friend bool operator==(const ChannelRequest&, const ChannelRequest&) = default;
};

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
  std::string match = {};
  // Where its SoundFont comes from: empty for the player's stack, "beside the song", "embedded".
  std::string origin = {};
  // A drum kit lacking keys the stack's Standard kit has: those keys play from the Standard kit.
  bool keys_from_standard_kit = false;
  friend bool operator==(const SoundingPreset&, const SoundingPreset&) = default;
};

}  // namespace tessivo
