#pragma once
// What each channel of a song asks the synthesizer for at a given point: the bank select, the
// program, whether the part is a drum part, and the bank selection the last reset chose. Fed
// the song's messages in order, it says when a channel must be selected anew, so that every
// program change, drum-part change and reset reaches the voice resolver.

#include <array>
#include <cstdint>
#include <span>

#include "midi_rules.h"
#include "voice_resolver.h"

namespace tessivo {

class ChannelVoices {
 public:
  // Channels to select anew, one bit each.
  using Channels = std::uint32_t;
  static constexpr Channels kAllChannels = 0xFFFF;

  // As a new song finds the synthesizer: after the player's GS mode set.
  ChannelVoices() { Reset(BankMode::kGs); }

  // Every channel back to bank 0, program 0; channel 10 the only drum part.
  void Reset(BankMode mode);

  // A control change: a bank select waits for the next program change.
  void ControlChange(int channel, int control, int value);
  // True: the channel must be selected anew.
  bool ProgramChange(int channel, int program);
  // A system-exclusive message without its F0 and F7: the channels a reset or a drum-part
  // change makes select anew.
  Channels Sysex(std::span<const std::uint8_t> message);

  VoiceRequest Request(int channel) const;
  BankMode Mode() const { return mode_; }

 private:
  struct Channel {
    int msb = 0;
    int lsb = 0;
    int program = 0;
    bool drum_part = false;  // by GS message, or as channel 10
  };
  BankMode mode_ = BankMode::kGs;
  std::array<Channel, midi::kChannelCount> channels_{};
};

// The bank selection a reset message (without F0 and F7) chooses; nothing for any other.
std::optional<BankMode> ResetMode(std::span<const std::uint8_t> message);

// Whether a channel counts as a drum part with this bank select: on channel 10 (unless a GS
// message made it a normal part), or with XG's drum or SFX kit bank, as the window names it.
bool IsDrumRequest(int channel, int msb, int lsb, bool channel_drum_part);

}  // namespace tessivo
