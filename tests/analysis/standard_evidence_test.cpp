/*
 * Builds small MIDI files in memory, runs them through the fixture's Analyse and checks which
 * reset message decided the song's standard. The verdict is read from the global Song, from
 * StandardEvidence and DecidingResetMessage, and from the indicator's tooltip. Because these
 * outlive a single call, tests that analyse several files in a row also show that the earlier song
 * leaves nothing behind. Input that cannot be analysed must blank the caption and put the reason
 * in the tooltip.
 */
#include "standard_evidence.h"

#include <gtest/gtest.h>

#include <vector>

#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

using EvidenceTest = SongTest;

// The payloads start after F0 and its length but include the closing F7. This one and the next
// differ only in their second byte, the device number.
const Bytes kGs{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kGsDevice1F{0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kXg{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
const Bytes kTg300b{0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7};

// Copies the bytes into ints, so that a whole message compares with == and a mismatch prints as
// plain numbers.
std::vector<int> MessageOf(const ResetMessage& message) {
  return {message.View().begin(), message.View().end()};
}

// The last reset read decides, by file order across tracks, not by time; its time is on the
// song's clock, which tempo events of any track drive in formats 0 and 1.
TEST_F(EvidenceTest, TheLastResetInFileOrderDecidesWithItsTrackAndTime) {
  // The code is expected both in SongStandard and in DecidingReset. The track counts from 0, while
  // the tooltip counts from 1.
  struct Case {
    const char* what;
    Bytes file;
    std::int32_t code;
    std::int32_t track;  // from 0
    std::int64_t ms;
    const char* tooltip;
  };
  // With 96 ticks to a quarter note and the default 500 ms a quarter, tick 192 is 1000 ms. In the
  // minutes case 130 quarters of 600 ms make 78,000 ms and the odd tick adds 6.25 ms, which is cut
  // to 78,006. In format 2 the first track's slower tempo would have given 1000 ms instead of 250.
  const Case cases[] = {
      {"one GS reset", Smf(0, 96, {Track().Sysex(0, kGs).End()}), kStandardGs, 0, 0,
       "GS reset in track 1 at 0:00.000"},
      {"XG after GS in the same track, a second later",
       Smf(0, 96, {Track().Sysex(0, kGs).Sysex(192, kXg).End()}), kStandardXg, 0, 1000,
       "XG reset in track 1 at 0:01.000"},
      {"a later track's earlier reset still wins",
       Smf(1, 96, {Track().Sysex(960, kXg).End(), Track().Sysex(0, kTg300b).End()}),
       kStandardTg300b, 1, 0, "TG300B reset in track 2 at 0:00.000"},
      {"three tracks, the tempo of the first sets the time of the third",
       Smf(1, 96,
           {Track().Tempo(0, 250'000).Sysex(0, kXg).End(), Track().Sysex(10, kGs).End(),
            Track().Sysex(96, kXg).End()}),
       kStandardXg, 2, 250, "XG reset in track 3 at 0:00.250"},
      {"minutes and milliseconds",
       Smf(0, 96, {Track().Tempo(0, 600'000).Sysex(96 * 130 + 1, kGs).End()}), kStandardGs, 0,
       78'006, "GS reset in track 1 at 1:18.006"},
      {"format 2: each track on its own clock",
       Smf(2, 96,
           {Track().Tempo(0, 1'000'000).End(), Track().Tempo(0, 250'000).Sysex(96, kGs).End()}),
       kStandardGs, 1, 250, "GS reset in track 2 at 0:00.250"},
  };
  for (const Case& c : cases) {
    Analyse(c.file);
    EXPECT_EQ(Song.SongStandard, c.code) << c.what;
    EXPECT_EQ(Song.DecidingReset.code, c.code) << c.what;
    EXPECT_EQ(Song.DecidingReset.track, c.track) << c.what;
    EXPECT_EQ(Song.DecidingReset.ms, c.ms) << c.what;
    EXPECT_EQ(StandardEvidence(), EvidenceKind::kReset) << c.what;
    EXPECT_EQ(indicator.tooltip, c.tooltip) << c.what;
  }
}

// The XG song goes first so that there is something to forget. The General MIDI code alone does
// not prove that no reset was read, hence the checks on the evidence kind and the empty message.
TEST_F(EvidenceTest, NoResetIsGeneralMidiAndForgetsTheSongBefore) {
  Analyse(Smf(0, 96, {Track().Sysex(0, kXg).End()}));
  Analyse(Smf(0, 96, {Track().NoteOn(0, 0, 60).End()}));
  EXPECT_EQ(Song.DecidingReset.code, kStandardGm);
  EXPECT_EQ(StandardEvidence(), EvidenceKind::kNone);
  EXPECT_TRUE(DecidingResetMessage().View().empty());
  EXPECT_EQ(indicator.tooltip, "no reset found: General MIDI");
}

// The message as a synthesizer takes it: the file's bytes between F0's length and F7.
TEST_F(EvidenceTest, TheDecidingMessageKeepsItsDeviceNumber) {
  Analyse(Smf(0, 96, {Track().Sysex(0, kGsDevice1F).End()}));
  EXPECT_EQ(MessageOf(DecidingResetMessage()),
            (std::vector<int>{0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}));
  // Both resets stand at tick 0, so only their order can decide. The three messages here shrink
  // from 9 to 7 to 5 bytes, so a leftover tail of a longer one would show.
  Analyse(Smf(0, 96, {Track().Sysex(0, kGs).Sysex(0, kXg).End()}));
  EXPECT_EQ(MessageOf(DecidingResetMessage()),
            (std::vector<int>{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}));
  Analyse(Smf(0, 96, {Track().Sysex(0, kTg300b).End()}));
  EXPECT_EQ(MessageOf(DecidingResetMessage()), (std::vector<int>{0x43, 0x71, 0x7E, 0x09, 0x01}));
}

// A track cut off by the end of the file still counts what it read, the reset too.
TEST_F(EvidenceTest, AResetInATrackCutShortStillDecides) {
  // The second track has no end event and then loses its last byte, inside the closing note. Its
  // reset at tick 48 is half a quarter note, 250 ms.
  Bytes file = Smf(1, 96, {Track().End(), Track().Sysex(48, kXg).NoteOn(0, 0, 60)});
  file.resize(file.size() - 1);
  Analyse(file);
  EXPECT_EQ(Song.DecidingReset.code, kStandardXg);
  EXPECT_EQ(Song.DecidingReset.ms, 250);
}

TEST_F(EvidenceTest, ABlankIndicatorSaysWhy) {
  Analyse({'R', 'I', 'F', 'X', 0, 0, 0, 4, 1, 2, 3, 4});
  EXPECT_EQ(indicator.caption, " ");
  EXPECT_EQ(indicator.tooltip, "not a Standard MIDI File (error 46)");
  Analyse({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
  EXPECT_EQ(indicator.tooltip, "the file ends inside its header (error 47)");
  // The header promises two tracks and nothing follows it.
  Analyse(Header(1, 2, 96));
  EXPECT_EQ(indicator.tooltip, "a track chunk is missing (error 43)");
  ASSERT_FALSE(LoadSong("/nonexistent/tessivo/song.mid"));
  EXPECT_EQ(indicator.caption, " ");
  // The caption was blank already, so it is the new tooltip that shows the failed load was
  // reported.
  EXPECT_EQ(indicator.tooltip, "the file could not be read");
}

}  // namespace
}  // namespace tessivo::testing
