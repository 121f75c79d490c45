/*
 * Sets up the global Song by hand, calls ShowChannels and checks what reaches the recording rows
 * and the indicator. Channels that play notes and have a program in the current segment are packed
 * into rows from the top, in channel order. Some banks also change the song's standard and with it
 * the indicator. The argument decides about old rows: 1 empties them all first, while 0 rewrites
 * only as many rows as there are channels to show.
 */
#include "show_channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_rows.h"
#include "recording_parts.h"
#include "song_state.h"

namespace tessivo {
namespace {

using testing::kNoPicture;
using testing::RecordingIndicator;
using testing::RecordingRows;

// Song, ChannelRows and Window are globals, so every test starts by putting the parts it relies on
// into a known state.
class ShowChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSegmentTables();
    Song.ChannelUsed.fill(0);
    Song.BankMsb.fill(0);
    Song.BankLsb.fill(0);
    Song.CurrentSegment = 0;
    // One segment, because with a count of 0 no channel gets a row.
    Song.SegmentCount = 1;
    Song.SongStandard = kStandardGm;
    ChannelRows = &rows_;
    Window.Panel21 = &indicator_;
  }
  void TearDown() override {
    // The recorders die with the fixture, so the global pointers must not keep pointing at them.
    ChannelRows = nullptr;
    Window.Panel21 = nullptr;
  }

  // A channel (index 0..15) that plays notes, with its program in a segment and its bank.
  static void Play(int channel, int program, int msb = 0, int lsb = 0, int segment = 0) {
    Song.ChannelUsed[channel] = 1;
    // The program is stored per segment but the bank per channel, so a second Play for another
    // segment replaces the channel's bank.
    Song.ProgramTimeline[channel][segment] = static_cast<std::uint8_t>(program);
    Song.BankMsb[channel] = static_cast<std::uint8_t>(msb);
    Song.BankLsb[channel] = static_cast<std::uint8_t>(lsb);
  }

  void ExpectRow(int row, const std::string& caption, int picture) {
    EXPECT_EQ(rows_.rows[row].caption, caption) << "row " << row;
    EXPECT_EQ(rows_.rows[row].picture, picture) << "row " << row;
  }

  // Also fails when a channel was given a row too many.
  void ExpectEmptyFrom(int first_row) {
    for (int row = first_row; row < kChannelRowCount; ++row) ExpectRow(row, "", kNoPicture);
  }

  RecordingRows rows_;
  RecordingIndicator indicator_;
};

// The channel counts from 0, while the row text and PrintTo count from 1.
struct RowCase {
  int channel, program, msb, lsb;
  const char* text;
  int picture;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << "ch " << c.channel + 1 << " prog " << c.program << " bank " << c.msb << "." << c.lsb;
}

class OneRowTest : public ShowChannelsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(OneRowTest, TextAndPicture) {
  const auto& c = GetParam();
  Play(c.channel, c.program, c.msb, c.lsb);
  ShowChannels(1);
  // The only channel shown takes row 0 whatever its number, even channel 16.
  ExpectRow(0, c.text, c.picture);
  ExpectEmptyFrom(1);
}

// Two spaces after the number mark a variation name and one space a catalogue name, so the spacing
// is part of the result. Text and picture are chosen separately: bank 126/0 with program 10 reads
// "Music Box" but has picture 63, that of Room Drum, while bank 126/1 with program 25 has picture
// 74, that of the guitar.
INSTANTIATE_TEST_SUITE_P(
    Rows, OneRowTest,
    ::testing::Values(
        RowCase{0, 0, 0, 0, "01. Grand Piano", 56}, RowCase{8, 0, 0, 0, "09. Grand Piano", 56},
        RowCase{15, 127, 0, 0, "16. Gun Shot", 31}, RowCase{9, 0, 0, 0, "10. Std.Drum", 73},
        RowCase{9, 25, 0, 0, "10. TR-808", 87}, RowCase{9, 60, 0, 0, "10. Orchestral Drum", 50},
        // Drum banks make any channel a drum channel for its picture.
        RowCase{0, 0, 127, 0, "01.  Standard Kit", 73},
        RowCase{0, 10, 126, 0, "01.  Music Box", 63},
        RowCase{0, 25, 126, 1, "01.  Sleel Guitar", 74},
        // A bank LSB alone hands the text over to the variation names.
        RowCase{0, 0, 0, 1, "01.  Grand Piano", 56}, RowCase{9, 0, 8, 0, "10.  Piano 1w", 73},
        RowCase{9, 40, 121, 1, "10.  Violin(slow attack)", 13},
        RowCase{2, 21, 81, 112, "03.  PLG-VL_SqueezeOrg", 1}));

TEST_F(ShowChannelsTest, ChannelsOneThreeAndTen) {
  Play(0, 0);
  Play(2, 40);
  Play(9, 0);
  ShowChannels(1);
  ExpectRow(0, "01. Grand Piano", 56);
  ExpectRow(1, "03. Violin", 93);
  ExpectRow(2, "10. Std.Drum", 73);
  ExpectEmptyFrom(3);
}

// Channel 1 plays notes but has no program in this segment, so channel 2 moves up to row 0.
TEST_F(ShowChannelsTest, ChannelWithoutProgramGivesItsRowToTheNext) {
  Play(0, kNoProgram);
  Play(1, 5);
  Play(3, 7);
  ShowChannels(1);
  ExpectRow(0, "02. Chorused Piano", 24);
  ExpectRow(1, "04. Clavinet", 33);
  ExpectEmptyFrom(2);
}

TEST_F(ShowChannelsTest, ChannelWithoutNotesGetsNoRowNorEffect) {
  // Bank 121/1 would turn the standard into GM2 if the channel counted. Clearing its used flag
  // must suppress that as well as the row.
  Play(4, 7, 121, 1);
  Song.ChannelUsed[4] = 0;
  ShowChannels(1);
  ExpectEmptyFrom(0);
  EXPECT_EQ(Song.SongStandard, kStandardGm);
  EXPECT_TRUE(indicator_.calls.empty());
}

TEST_F(ShowChannelsTest, SongWithoutProgramChangesShowsNoRow) {
  // Undoes the count of 1 from SetUp; all channels play, so only the missing segment can keep the
  // rows empty.
  Song.SegmentCount = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) Song.ChannelUsed[channel] = 1;
  ShowChannels(1);
  ExpectEmptyFrom(0);
}

TEST_F(ShowChannelsTest, RowsFollowTheCurrentSegment) {
  Play(0, 0);
  Play(0, 40, 0, 0, 1);
  // Channel 6 has no program in the first segment and gets one in the second, so the number of
  // rows grows from one to two.
  Play(5, kNoProgram);
  Play(5, 73, 0, 0, 1);
  ShowChannels(1);
  ExpectRow(0, "01. Grand Piano", 56);
  ExpectEmptyFrom(1);
  Song.CurrentSegment = 1;
  ShowChannels(0);
  ExpectRow(0, "01. Violin", 93);
  ExpectRow(1, "06. Flute", 27);
  ExpectEmptyFrom(2);
}

// All captions are emptied before the first picture is cleared. The row that is used is then
// emptied once more before its text and picture are written, which makes four calls for it.
TEST_F(ShowChannelsTest, FlagOneEmptiesEveryRowFirstInOrder) {
  Play(3, 0);
  ShowChannels(1);
  std::vector<std::string> expected;
  for (int row = 0; row < kChannelRowCount; ++row)
    expected.push_back("caption " + std::to_string(row) + " ''");
  for (int row = 0; row < kChannelRowCount; ++row)
    expected.push_back("clear " + std::to_string(row));
  expected.insert(expected.end(),
                  {"caption 0 ''", "clear 0", "caption 0 '04. Grand Piano'", "draw 0 56"});
  EXPECT_EQ(rows_.calls, expected);
}

TEST_F(ShowChannelsTest, FlagZeroLeavesLaterRowsAlone) {
  for (int channel : {0, 1, 2, 3, 4}) Play(channel, channel);
  ShowChannels(1);
  // Channels 3, 4 and 5 move up one row, so the fifth row is no longer reached and shows channel 5
  // a second time.
  Song.ChannelUsed[1] = 0;
  rows_.calls.clear();
  ShowChannels(0);
  ExpectRow(0, "01. Grand Piano", 56);
  ExpectRow(1, "03. Electric Piano", 56);
  ExpectRow(2, "04. Honky-Tonk Piano", 32);
  ExpectRow(3, "05. Rhodes Piano", 24);
  ExpectRow(4, "05. Rhodes Piano", 24);  // as the call before left it
  ExpectEmptyFrom(5);
  // Four channels remain and each row takes four calls: empty caption, clear, caption, draw. The
  // fifth row gets none.
  EXPECT_EQ(rows_.calls.size(), 4u * 4u);
}

// With no channel left, flag 0 touches nothing and the old text stays. It takes flag 1 to remove
// it.
TEST_F(ShowChannelsTest, NothingToShow) {
  Play(0, 0);
  ShowChannels(1);
  Song.ChannelUsed[0] = 0;
  rows_.calls.clear();
  ShowChannels(0);
  EXPECT_TRUE(rows_.calls.empty());
  ExpectRow(0, "01. Grand Piano", 56);
  ShowChannels(1);
  ExpectEmptyFrom(0);
}

TEST_F(ShowChannelsTest, CurrentSegmentOutsideTheTableShowsNoRow) {
  Play(0, 0);
  // The first index past the end of the table, which must not be used to look up a program.
  Song.CurrentSegment = kSegmentTableSize;
  ShowChannels(1);
  ExpectEmptyFrom(0);
}

// Without row controls there is nothing to draw on, yet bank 121/2 must still set the standard to
// GM2.
TEST_F(ShowChannelsTest, RunsWithoutRowControls) {
  Play(1, 0, 121, 2);
  ChannelRows = nullptr;
  ShowChannels(1);
  EXPECT_EQ(Song.SongStandard, kStandardGm2);
}

// The low and high banks go to channel indices 1 and 5. An empty caption means that the indicator
// was not written.
struct EffectCase {
  int low_msb, low_lsb, high_msb, high_lsb, start_standard;
  int standard;
  const char* caption;
};

void PrintTo(const EffectCase& c, std::ostream* os) {
  *os << "ch2 bank " << c.low_msb << "." << c.low_lsb << " ch6 bank " << c.high_msb << "."
      << c.high_lsb << " from " << c.start_standard;
}

class IndicatorOrderTest : public ShowChannelsTest,
                           public ::testing::WithParamInterface<EffectCase> {};

// Channels are visited in ascending order, so the highest one with an effect decides.
TEST_P(IndicatorOrderTest, HighestChannelDecides) {
  const auto& c = GetParam();
  // Must come before ShowChannels, which leaves this value in place when neither bank has an
  // effect.
  Song.SongStandard = c.start_standard;
  Play(1, 0, c.low_msb, c.low_lsb);
  Play(5, 0, c.high_msb, c.high_lsb);
  ShowChannels(1);
  EXPECT_EQ(Song.SongStandard, c.standard);
  EXPECT_EQ(indicator_.caption, c.caption);
}

// The first two cases swap the same banks, which shows that the position decides and not the bank.
// In the last case bank 2/5 has no effect, so the XG standard from the start remains.
INSTANTIATE_TEST_SUITE_P(
    Effects, IndicatorOrderTest,
    ::testing::Values(EffectCase{121, 1, 81, 112, kStandardGm, kStandardXgVl, "XG-VL - Yamaha"},
                      EffectCase{81, 112, 121, 1, kStandardGm, kStandardGm2, "GM2 - Standard"},
                      EffectCase{33, 0, 0, 0, kStandardGm, kStandardXgVl, "XG-VL - Yamaha"},
                      // A later channel without an effect leaves the earlier one's.
                      EffectCase{121, 0, 0, 64, kStandardGm, kStandardGm2, "GM2 - Standard"},
                      EffectCase{0, 0, 121, 3, kStandardXg, kStandardGm2, "GM2 - Standard"},
                      EffectCase{0, 0, 2, 5, kStandardXg, kStandardXg, ""}));

// Each written row tells what its channel asks for; an emptied row tells that it has none,
// and rows a refresh does not reach keep theirs, as they keep their text.
TEST_F(ShowChannelsTest, RowsTellWhatTheirChannelAsksFor) {
  // Channel index 3 is a drum channel through its bank 127, and index 9 through its number, with
  // bank 0.
  Play(0, 40, 0, 3);
  Play(3, 25, 127, 0);
  Play(9, 8);
  ShowChannels(1);
  const ChannelRequest expected[] = {
      {.channel = 0, .msb = 0, .lsb = 3, .program = 40, .drum = false},
      {.channel = 3, .msb = 127, .lsb = 0, .program = 25, .drum = true},
      {.channel = 9, .msb = 0, .lsb = 0, .program = 8, .drum = true},
  };
  for (int row = 0; row < 3; ++row) {
    ASSERT_TRUE(rows_.requests[row].has_value()) << row;
    EXPECT_EQ(*rows_.requests[row], expected[row]) << row;
  }
  for (int row = 3; row < kChannelRowCount; ++row) EXPECT_FALSE(rows_.requests[row]) << row;

  // The remaining two channels move up to rows 0 and 1. Row 2 still holds the request for channel
  // index 9 until a call with 1 empties it.
  Song.ChannelUsed[0] = 0;
  ShowChannels(0);
  EXPECT_EQ(rows_.requests[0]->channel, 3);
  EXPECT_EQ(rows_.requests[1]->channel, 9);
  EXPECT_EQ(rows_.requests[2]->channel, 9) << "a row past the refresh keeps its request";
  ShowChannels(1);
  EXPECT_FALSE(rows_.requests[2]);
}

// The indicator's tooltip names the channel whose bank decided, the last one shown.
TEST_F(ShowChannelsTest, TheIndicatorSaysWhichChannelsBankDecided) {
  Song.SongStandard = kStandardXg;
  // SetUp does not reset this field, so the test clears it itself.
  Song.DecidingBank = {};
  Play(1, 0, 121, 1);
  Play(5, 21, 81, 112);
  Play(7, 0, 2, 5);  // a bank without an effect changes nothing
  ShowChannels(1);
  EXPECT_EQ(Song.DecidingBank.channel, 5);
  // The tooltip counts channels from 1, so index 5 reads as channel 6.
  EXPECT_EQ(indicator_.tooltip, "channel 6 asks for bank 81/112: XG-VL");
  // With that channel silent, the bank of index 1 is the last one with an effect.
  Song.ChannelUsed[5] = 0;
  ShowChannels(1);
  EXPECT_EQ(indicator_.tooltip, "channel 2 asks for bank 121/1: GM2");
}

}  // namespace
}  // namespace tessivo
