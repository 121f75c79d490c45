/*
 * Recognises the system-exclusive messages that matter to drum parts and keeps a bit mask of the
 * channels that are drums. Resets and part messages act at once, while a bank select only waits
 * for the next program change on its channel. The mask is therefore right only if messages arrive
 * in song order.
 */
#include "midi_rules.h"

namespace tessivo::midi {
namespace {

constexpr std::uint8_t kXgSfxKitBank = 126;
constexpr std::uint8_t kXgDrumKitBank = 127;
constexpr std::uint8_t kGm2DrumBank = 120;
constexpr std::uint8_t kGm2MelodicBank = 121;

using sysex::kAnyByte;
using sysex::kGsDataSet;
using sysex::kGsModel;
using sysex::kRoland;
using sysex::kUniversalNonRealTime;
using sysex::kXgModel;
using sysex::kYamaha;
constexpr std::uint8_t kGm2SystemOn = 0x03;

}  // namespace

namespace sysex {

bool StartsWith(std::span<const std::uint8_t> message, std::initializer_list<int> pattern) {
  if (message.size() < pattern.size()) return false;
  std::size_t i = 0;
  for (const int expected : pattern) {
    // Patterns are ints so that kAnyByte, -1, can never equal a real byte.
    if (expected != kAnyByte && message[i] != expected) return false;
    ++i;
  }
  return true;
}

bool Is(std::span<const std::uint8_t> message, std::initializer_list<int> pattern) {
  return message.size() == pattern.size() && StartsWith(message, pattern);
}

}  // namespace sysex

// Part 0 gives channel 9, part 1 gives 0, part 9 gives 8, and parts 10 to 15 give their own
// number.
int GsPartChannel(int part) {
  if (part == 0) return kDrumChannel;
  return part <= 9 ? part - 1 : part;
}

// The channel must be 0 to 15 to have a bit in the mask.
void DrumParts::SetDrum(int channel, bool drum) {
  const auto bit = static_cast<std::uint16_t>(1 << channel);
  drums_ = drum ? (drums_ | bit) : (drums_ & ~bit);
}

void DrumParts::FollowSysex(std::span<const std::uint8_t> m) {
  if (IsResetSysex(m)) {
    drums_ = kFirstDrums;
    // Bank selects still waiting are forgotten; the old MSBs may stay, as they are read only while
    // their bit is set.
    bank_selected_ = 0;
    const bool xg = m.size() > 1 && m[1] == kYamaha;
    const bool gm2 = m.size() > 4 && m[1] == kUniversalNonRealTime && m[4] == kGm2SystemOn;
    // A GS reset ends up as kGm, like the plain GM ones.
    mode_ = xg ? Mode::kXg : gm2 ? Mode::kGm2 : Mode::kGm;
    return;
  }
  // GS "use for rhythm part": F0 41 dev 42 12 40 1p 15 vv sum F7; 0 is a normal part.
  if (m.size() == 11 &&
      sysex::StartsWith(m, {0xF0, kRoland, kAnyByte, kGsModel, kGsDataSet, 0x40, kAnyByte, 0x15}) &&
      (m[6] & 0xF0) == 0x10) {
    // The low nibble is the part: address 40 10 15 with value 1 makes channel 9 a drum part.
    SetDrum(GsPartChannel(m[6] & 0x0F), m[8] != 0);
    return;
  }
  // XG part mode: F0 43 1n 4C 08 part 07 mode F7; 0 is a normal part. Parts are channels, as
  // the player's synthesizer has them.
  if (m.size() == 9 &&
      sysex::StartsWith(m, {0xF0, kYamaha, kAnyByte, kXgModel, 0x08, kAnyByte, 0x07}) &&
      (m[2] & 0xF0) == 0x10 && m[5] < kChannelCount) {
    // The part byte can exceed 15, so the test above keeps it within the mask.
    SetDrum(m[5], m[7] != 0);
  }
}

void DrumParts::FollowChannel(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const int channel = ChannelOf(status);
  const auto bit = static_cast<std::uint16_t>(1 << channel);
  if (Kind(status) == kControlChange && data1 == cc::kBankMsb) {
    bank_msb_[channel] = data2;
    bank_selected_ |= bit;
    return;
  }
  // The bank counts with the program change that follows it.
  if (Kind(status) != kProgramChange || (bank_selected_ & bit) == 0) return;
  // The select is used up, so a later program change without a new bank leaves the part as it is.
  bank_selected_ &= ~bit;
  const std::uint8_t bank = bank_msb_[channel];
  // B3 00 7F followed by C3 00 makes channel 3 a drum part. Outside XG mode an ordinary bank such
  // as 0 changes nothing, so channel 9 stays drums.
  if (bank == kXgDrumKitBank || bank == kXgSfxKitBank || bank == kGm2DrumBank) {
    SetDrum(channel, true);
  } else if (bank == kGm2MelodicBank || mode_ == Mode::kXg) {
    SetDrum(channel, false);
  }
}

bool IsResetSysex(std::span<const std::uint8_t> message) {
  constexpr int x = kAnyByte;                                      // any device number
  // Lengths must match exactly, so a longer message with the same start is no reset. In the 00 00
  // 7F pattern x also stands for the value and the checksum.
  return sysex::Is(message, {0xF0, 0x7E, x, 0x09, 0x01, 0xF7}) ||  // GM system on
         sysex::Is(message, {0xF0, 0x7E, x, 0x09, 0x02, 0xF7}) ||  // GM system off
         sysex::Is(message, {0xF0, 0x7E, x, 0x09, 0x03, 0xF7}) ||  // GM2 system on
         sysex::Is(message, {0xF0, 0x41, x, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}) ||
         sysex::Is(message, {0xF0, 0x41, x, 0x42, 0x12, 0x00, 0x00, 0x7F, x, x, 0xF7}) ||
         sysex::Is(message, {0xF0, 0x43, x, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}) ||
         sysex::Is(message, {0xF0, 0x43, x, 0x4C, 0x00, 0x00, 0x7F, 0x00, 0xF7}) ||
         sysex::Is(message, {0xF0, 0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7});
}

}  // namespace tessivo::midi
