/*
 * Checks two rules on MIDI bytes: which channel a GS part address stands for, and how a sysex
 * message is matched against a pattern with a wildcard.
 */
#include "midi_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace tessivo {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GsPartChannel, TheRhythmPartComesFirstAndEveryPartHasAChannelOfItsOwn) {
  // Address nibble -> channel: 0 is part 10, then parts 1-9, then parts 11-16.
  constexpr std::array<int, midi::kChannelCount> kChannels = {9, 0, 1,  2,  3,  4,  5,  6,
                                                              7, 8, 10, 11, 12, 13, 14, 15};
  // Collects the channels given out; sixteen different ones from sixteen nibbles mean that no two
  // parts share a channel.
  std::set<int> seen;
  // Nibble 0 gives channel 9, nibbles 1 to 9 give one less than themselves, and from 10 on nibble
  // and channel are equal.
  for (int part = 0; part < midi::kChannelCount; ++part) {
    EXPECT_EQ(midi::GsPartChannel(part), kChannels[part]) << "part nibble " << part;
    seen.insert(midi::GsPartChannel(part));
  }
  EXPECT_EQ(seen.size(), std::size_t{midi::kChannelCount});
}

TEST(SysexPattern, AnyByteMatchesEveryValueAndTheLengthDecidesIsAgainstStartsWith) {
  constexpr int x = midi::sysex::kAnyByte;
  struct Case {
    Bytes message;
    bool is;
    bool starts_with;
  };
  // The pattern has five bytes. Is wants exactly that length, StartsWith at least that, so a
  // message cut before F7 fails both.
  const Case cases[] = {
      {{0xF0, 0x41, 0x10, 0x42, 0xF7}, true, true},
      {{0xF0, 0x41, 0x7F, 0x42, 0xF7}, true, true},         // another device number
      {{0xF0, 0x41, 0x10, 0x42, 0xF7, 0x00}, false, true},  // longer
      {{0xF0, 0x41, 0x10, 0x42}, false, false},             // shorter
      {{0xF0, 0x43, 0x10, 0x42, 0xF7}, false, false},       // another maker
      {{}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(midi::sysex::Is(c.message, {0xF0, midi::sysex::kRoland, x, 0x42, 0xF7}), c.is);
    EXPECT_EQ(midi::sysex::StartsWith(c.message, {0xF0, midi::sysex::kRoland, x, 0x42, 0xF7}),
              c.starts_with);
  }
}

}  // namespace
}  // namespace tessivo
