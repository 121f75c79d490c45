/*
 * Checks that ChaseMessages boils the events before a given tick down to the messages that put
 * each channel into the state the song had reached there. Every table row builds a one-track song,
 * ChaseAt reads it into events and cuts them at the row's tick, and Hex turns each chased message
 * into text, so a row compares both the bytes and their order. A separate test covers which sysex
 * messages count as resets, since a reset makes the chase drop what came before it.
 */
#include "chase.h"
#include "midi_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Track;

// A message as hex bytes ("B0 07 64"), sysex whole.
std::string Hex(const SongEvents& song, const SongEvent& event) {
  // Room for a space, two hex digits and the terminator. The separator depends on out being empty,
  // so the first byte gets none and the result compares equal to a plain literal.
  std::string out;
  char byte[4];
  const auto add = [&](unsigned value) {
    std::snprintf(byte, sizeof byte, out.empty() ? "%02X" : " %02X", value);
    out += byte;
  };
  if (event.kind == SongEventKind::kSysex) {
    // The bytes come back with their leading F0, so the expected strings start with it although
    // the constants below leave it out.
    for (std::uint8_t b : song.Sysex(event)) add(b);
    return out;
  }
  add(event.Status());
  add(event.Data1());
  // Program change (C) and channel pressure (D) carry a single data byte, so they print as two
  // bytes, such as "C2 05".
  const int kind = event.Status() >> 4;
  if (kind != 0xC && kind != 0xD) add(event.Data2());
  return out;
}

// Chases the events whose tick is less than end_tick. The scan stops at the first later event and
// so relies on the events being in tick order; an event exactly at end_tick belongs to what is
// played next and stays out.
std::vector<std::string> ChaseAt(const Track& track, std::size_t end_tick) {
  SongEvents song;
  EXPECT_EQ(BuildSongEvents(testing::Song(0, 480, {track}), song), SongReadResult::kRead);
  std::size_t end = 0;
  while (end < song.events.size() && song.events[end].tick < end_tick) ++end;
  std::vector<std::string> out;
  for (const SongEvent& event : ChaseMessages(song, end)) out.push_back(Hex(song, event));
  return out;
}

// Track::Sysex takes these without the F0 status, whereas IsResetSysex in the last test is given
// messages that include it.
const Bytes kGsReset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kXgOn = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
const Bytes kGsReverbMacro = {0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x04, 0x0B, 0xF7};

struct ChaseCase {
  const char* name;
  Track track;
  std::size_t until;  // chase the events before this tick
  std::vector<std::string> expected;
};

class Chase : public ::testing::TestWithParam<ChaseCase> {};

TEST_P(Chase, BringsEveryChannelToWhereTheSongLeftIt) {
  EXPECT_EQ(ChaseAt(GetParam().track, GetParam().until), GetParam().expected);
}

// Controllers are expected in ascending number, not song order: controller 1 comes out before 7
// although the song sets 7 first. Parameters are the exception, as a data entry means nothing
// without its selection: 99 and 98 go before each 6, and the selection the song left is sent again
// at the end. Controller 121 drops pedal and bend, keeps volume 90 (5A) and leaves the parameter
// selection at 7F 7F.
INSTANTIATE_TEST_SUITE_P(
    Table, Chase,
    ::testing::Values(
        ChaseCase{"BankGoesBeforeTheProgram",
                  Track().Program(0, 2, 5).Bank(10, 2, 8, 1).End(),
                  100,
                  {"B2 00 08", "B2 20 01", "C2 05"}},
        ChaseCase{"LastValueOfEachControllerHolds",
                  Track().Control(0, 0, 7, 100).Control(10, 0, 10, 30).Control(10, 0, 7, 50).End(),
                  100,
                  {"B0 07 32", "B0 0A 1E"}},
        ChaseCase{"EventsFromTheStartOnAreNotChased",
                  Track().Control(0, 0, 7, 100).Control(100, 0, 7, 20).Program(0, 0, 9).End(),
                  100,
                  {"B0 07 64"}},
        ChaseCase{"NotesAreNeverChased",
                  Track().NoteOn(0, 0, 60).NoteOff(10, 0, 60).NoteOn(10, 1, 62).End(),
                  100,
                  {}},
        ChaseCase{"ResetForgetsWhatCameBefore",
                  Track()
                      .Program(0, 0, 5)
                      .Control(0, 1, 7, 30)
                      .Sysex(10, kGsReset)
                      .Control(10, 0, 7, 80)
                      .End(),
                  100,
                  {"F0 41 10 42 12 40 00 7F 00 41 F7", "B0 07 50"}},
        ChaseCase{"OtherSysexIsKeptInSongOrder",
                  Track().Sysex(0, kXgOn).Sysex(10, kGsReverbMacro).Program(10, 0, 1).End(),
                  100,
                  {"F0 43 10 4C 00 00 7E 00 F7", "F0 41 10 42 12 40 01 30 04 0B F7", "C0 01"}},
        ChaseCase{"RegisteredParameterIsSetAndTheSelectionRestored",
                  // Pitch-bend range 12 semitones, then the selection cleared.
                  Track()
                      .Control(0, 0, 101, 0)
                      .Control(0, 0, 100, 0)
                      .Control(0, 0, 6, 12)
                      .Control(0, 0, 38, 0)
                      .Control(0, 0, 101, 127)
                      .Control(0, 0, 100, 127)
                      .End(),
                  100,
                  {"B0 65 00", "B0 64 00", "B0 06 0C", "B0 26 00", "B0 65 7F", "B0 64 7F"}},
        ChaseCase{"NonRegisteredParametersKeepEachTheirValue",
                  Track()
                      .Control(0, 3, 99, 1)
                      .Control(0, 3, 98, 8)
                      .Control(0, 3, 6, 70)
                      .Control(0, 3, 99, 1)
                      .Control(0, 3, 98, 9)
                      .Control(0, 3, 6, 60)
                      .Control(0, 3, 96, 0)
                      .End(),
                  100,
                  {"B3 63 01", "B3 62 08", "B3 06 46", "B3 63 01", "B3 62 09", "B3 06 3C",
                   "B3 60 00", "B3 63 01", "B3 62 09"}},
        ChaseCase{"ResetAllControllersKeepsVolumeAndForgetsPedalAndBend",
                  Track()
                      .Control(0, 0, 7, 90)
                      .Control(0, 0, 64, 127)
                      .Event(0, {0xE0, 0, 0x50})
                      .Control(10, 0, 121, 0)
                      .Control(10, 0, 1, 5)
                      .End(),
                  100,
                  {"B0 01 05", "B0 07 5A", "B0 65 7F", "B0 64 7F"}},
        ChaseCase{"PitchBendAndPressureLastValue",
                  Track()
                      .Event(0, {0xE5, 0x00, 0x40})
                      .Event(10, {0xE5, 0x7F, 0x7F})
                      .Event(0, {0xD5, 0x22})
                      .End(),
                  100,
                  {"E5 7F 7F", "D5 22"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The third byte is the device number (7F, 11 and 13 here), and the match has to ignore it.
TEST(Chase, ResetsAreKnownWhateverTheirDeviceNumber) {
  for (const Bytes& reset :
       {Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
        Bytes{0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
        Bytes{0xF0, 0x43, 0x13, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}}) {
    EXPECT_TRUE(midi::IsResetSysex(reset));
  }
  // Has the same GS header as the reset but writes to another address, so a match on the header
  // alone would fail here.
  EXPECT_FALSE(
      midi::IsResetSysex(Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x04, 0x0B, 0xF7}));
}

}  // namespace
}  // namespace tessivo
