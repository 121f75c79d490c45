#include "channel_voices.h"

#include <algorithm>

#include "midi_rules.h"

namespace tessivo {
namespace {

using midi::GsPartChannel;
using midi::kDrumChannel;
using midi::sysex::kGsDataSet;
using midi::sysex::kGsModel;
using midi::sysex::kRoland;
using midi::sysex::kUniversalNonRealTime;
using midi::sysex::kXgModel;
using midi::sysex::kYamaha;
// A message is what it begins with: its value bytes and checksum follow.
using midi::sysex::StartsWith;
constexpr int kAny = midi::sysex::kAnyByte;

}  // namespace

std::optional<BankMode> ResetMode(std::span<const std::uint8_t> message) {
  // GS reset, and the GS "mode set" the player itself sends.
  if (StartsWith(message, {kRoland, kAny, kGsModel, kGsDataSet, 0x40, 0x00, 0x7F})) {
    return BankMode::kGs;
  }
  if (StartsWith(message, {kRoland, kAny, kGsModel, kGsDataSet, 0x00, 0x00, 0x7F})) {
    return BankMode::kGs;
  }
  // XG system on, and XG's reset of all parameters.
  if (StartsWith(message, {kYamaha, kAny, kXgModel, 0x00, 0x00, 0x7E}) ||
      StartsWith(message, {kYamaha, kAny, kXgModel, 0x00, 0x00, 0x7F})) {
    return BankMode::kXg;
  }
  // The TG300B's reset: a GS module in Yamaha's clothes.
  if (StartsWith(message, {kYamaha, 0x71, 0x7E, 0x09, 0x01})) return BankMode::kGs;
  if (StartsWith(message, {kUniversalNonRealTime, kAny, 0x09, 0x01})) return BankMode::kGm;
  if (StartsWith(message, {kUniversalNonRealTime, kAny, 0x09, 0x02})) return BankMode::kGs;
  if (StartsWith(message, {kUniversalNonRealTime, kAny, 0x09, 0x03})) return BankMode::kGm2;
  return std::nullopt;
}

bool IsDrumRequest(int channel, int msb, int lsb, bool channel_drum_part) {
  static_cast<void>(channel);
  const bool kit_bank = lsb == 0 && (msb == kXgSfxKitMsb || msb == kXgDrumKitMsb);
  return channel_drum_part || kit_bank;
}

void ChannelVoices::Reset(BankMode mode) {
  mode_ = mode;
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    channels_[channel] = Channel{.drum_part = channel == kDrumChannel};
  }
}

void ChannelVoices::ControlChange(int channel, int control, int value) {
  if (channel < 0 || channel >= midi::kChannelCount) return;
  if (control == midi::cc::kBankMsb) channels_[channel].msb = value;
  if (control == midi::cc::kBankLsb) channels_[channel].lsb = value;
}

bool ChannelVoices::ProgramChange(int channel, int program) {
  if (channel < 0 || channel >= midi::kChannelCount) return false;
  channels_[channel].program = program;
  return true;
}

ChannelVoices::Channels ChannelVoices::Sysex(std::span<const std::uint8_t> message) {
  if (const std::optional<BankMode> mode = ResetMode(message)) {
    Reset(*mode);
    return kAllChannels;
  }
  // GS "use for rhythm part": 40 1p 15, then 0 for a normal part, 1 or 2 for a drum map.
  if (StartsWith(message, {kRoland, kAny, kGsModel, kGsDataSet, 0x40, kAny, 0x15}) &&
      message.size() >= 8 && (message[5] & 0xF0) == 0x10) {
    const int channel = GsPartChannel(message[5] & 0x0F);
    channels_[channel].drum_part = message[7] != 0;
    return Channels{1} << channel;
  }
  return 0;
}

VoiceRequest ChannelVoices::Request(int channel) const {
  const Channel& state = channels_[std::clamp(channel, 0, midi::kChannelCount - 1)];
  return {.msb = state.msb,
          .lsb = state.lsb,
          .program = state.program,
          .drum = IsDrumRequest(channel, state.msb, state.lsb, state.drum_part),
          .mode = mode_};
}

}  // namespace tessivo
