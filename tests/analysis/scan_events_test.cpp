/*
 * Builds small songs in memory, runs ScanEvents over them and checks what it leaves in the global
 * Song: clock, program segments, note counts, banks, standard, text and errors. PutSong comes
 * before a scan, except where the missing buffer is the point, and some tests preset fields of
 * Song between the two so that a leftover cannot pass for a result. Several songs use division 0,
 * where ten ticks make a second, so the expected seconds can be read off the deltas. The last test
 * scans random songs in two encodings and requires equal results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

using ScanTest = SongTest;

// The second at which the one program change of the song in the buffer lands.
std::int32_t ScanForSecond() {
  // Anything but exactly one segment gives -1, which no case expects, so a lost or doubled change
  // fails even if the first start happens to fit.
  ScanEvents();
  return Song.SegmentCount == 1 ? Song.SegmentStarts[0] : -1;
}

TEST_F(ScanTest, ProgramChangesFallOnTheSongsClock) {
  struct Case {
    const char* what;
    Bytes file;
    std::int32_t second;
  };
  // The default tempo is 500,000 us a quarter: 2880 / 480 = 6 quarters, 3 s. The multi-track rows
  // tell shared tempo from separate: 1920 ticks are 4 quarters, 1 s at the later track's 250,000
  // but 2 s at the default; in format 2, 960 ticks stay at 1 s, where the first track's tempo
  // would give 2. For time code the high byte is the negative frame rate and the low byte the
  // ticks per frame: 0xE7 is -25 and 0x28 is 40, so 1000 ticks a second.
  const Case cases[] = {
      {"default tempo: 2880 ticks at 480 is exactly 3 s",
       Smf(0, 480, {Track().Program(2880, 0, 1).End()}), 3},
      {"default tempo: 2879 ticks is still second 2",
       Smf(0, 480, {Track().Program(2879, 0, 1).End()}), 2},
      {"tempo in the first track holds for the second",
       Smf(1, 480, {Track().Tempo(0, 1'000'000).End(), Track().Program(960, 0, 1).End()}), 2},
      {"tempo in a later track holds for the first",
       Smf(1, 480, {Track().Program(1920, 0, 1).End(), Track().Tempo(0, 250'000).End()}), 1},
      {"tempo changes part-way",
       Smf(1, 480,
           {Track().Tempo(480, 1'000'000).Tempo(480, 250'000).End(),
            Track().Program(960 + 6 * 480, 0, 1).End()}),
       3},  // 0.5 s, 1 s, then six quarters at 0.25 s
      {"format 2: each track keeps its own tempo",
       Smf(2, 480, {Track().Tempo(0, 1'000'000).End(), Track().Program(960, 0, 1).End()}), 1},
      {"division 0: 0.1 s per tick, tempo ignored",
       Smf(0, 0, {Track().Tempo(0, 100).Program(25, 0, 1).End()}), 2},
      {"time code 25 fps x 40: 1000 ticks a second, tempo ignored",
       Smf(0, 0xE728, {Track().Tempo(0, 100).Program(3000, 0, 1).End()}), 3},
      {"time code 29 is 30000/1001: 30 frames are 1.001 s",
       Smf(0, 0xE301, {Track().Program(30, 0, 1).End()}), 1},
      {"time code 29: 29 frames are under a second",
       Smf(0, 0xE301, {Track().Program(29, 0, 1).End()}), 0},
  };
  for (const Case& c : cases) {
    PutSong(c.file);
    EXPECT_EQ(ScanForSecond(), c.second) << c.what;
    EXPECT_EQ(Song.AnalysisError, kNoError) << c.what;
  }
}

TEST_F(ScanTest, ClockIsExactWhereFloatsDrift) {
  // 10,000 quarter notes at 600,001 us in deltas of one tick: 6000.01 s.
  Track track;
  track.Tempo(0, 600'001);
  // A tick lasts 600,001 / 96 = 6250.0104... us. Rounded to 6250 at each of the 960,000 events,
  // the sum would be 6000 s flat, 10 ms short: the start would still read 6000, but the length
  // would not match.
  for (int i = 0; i < 10'000 * 96; ++i) track.Event(1, {0xF8});
  PutSong(Smf(0, 96, {track.Program(0, 0, 1).End()}));
  ScanEvents();
  ASSERT_EQ(Song.SegmentCount, 1);
  EXPECT_EQ(Song.SegmentStarts[0], 6000);
  EXPECT_EQ(Song.SongLengthMs, 6'000'010);
}

TEST_F(ScanTest, HugeDeltasAndTemposDoNotOverflow) {
  // 2^28 - 1 ticks at division 1 and the slowest tempo, 300 times: far past any table.
  Track track;
  track.Tempo(0, 0xFFFFFF);
  for (int i = 0; i < 300; ++i) track.Event(0x0FFFFFFF, {0xF8});
  PutSong(Smf(0, 1, {track.End()}));
  ScanEvents();
  // The ticks add up to 80,530,636,500, past 32 bits. At division 1 each tick is a whole quarter,
  // so ticks times tempo is the time in microseconds, about 1.35e18, and / 1000 makes it
  // milliseconds.
  const unsigned __int128 ticks = static_cast<unsigned __int128>(0x0FFFFFFF) * 300;
  EXPECT_EQ(Song.SongLengthMs, static_cast<std::int64_t>(ticks * 0xFFFFFF / 1000));
}

TEST_F(ScanTest, SongLengthIsTheLatestEventOfAnyTrack) {
  PutSong(Smf(1, 480,
              {Track().Tempo(0, 1'000'000).End(480),
               Track().NoteOn(0, 0, 60).NoteOff(960, 0, 60).End(480)}));
  ScanEvents();
  EXPECT_EQ(Song.SongLengthMs, 3000);  // 1440 ticks, end-of-track included

  // In format 2 the second track keeps the default tempo: 3 quarters at 0.5 s. With the first
  // track's tempo it would last 3 s and become the longest.
  PutSong(Smf(2, 480, {Track().Tempo(0, 1'000'000).End(960), Track().End(1440)}));
  ScanEvents();
  EXPECT_EQ(Song.SongLengthMs, 2000);  // each track on its own clock: 2 s and 1.5 s
}

TEST_F(ScanTest, SegmentsCarryEveryChannelsProgramForward) {
  // Division 0: ten ticks a second.
  PutSong(Smf(
      1, 0,
      {Track().Program(0, 0, 10).Program(300, 0, 30).End(), Track().Program(150, 1, 15).End()}));
  // The first track yields seconds 0 and 30; the second then puts 15 between them. The new segment
  // has to take over channel 0's program 10 from the one before it, and channel 1's 15 has to
  // reach the segment at 30. Index 3 is the sentinel's column and holds no program.
  ScanEvents();
  EXPECT_EQ(Starts(), (std::vector<std::int32_t>{0, 15, 30, kSegmentSentinel}));
  EXPECT_EQ(Programs(0), (std::vector<int>{10, 10, 30}));
  EXPECT_EQ(Programs(1), (std::vector<int>{kNoProgram, 15, 15}));
  EXPECT_EQ(Song.ProgramTimeline[0][3], kNoProgram);
}

TEST_F(ScanTest, AChangeBeforeTheFirstFoundIsKept) {
  // Second 5 is found first, then 0 goes in front of it. Channel 0 has nothing to carry back to
  // second 0, while channel 1's 7 must run on into the later segment.
  PutSong(Smf(1, 0, {Track().Program(50, 0, 5).End(), Track().Program(0, 1, 7).End()}));
  ScanEvents();
  EXPECT_EQ(Starts(), (std::vector<std::int32_t>{0, 5, kSegmentSentinel}));
  EXPECT_EQ(Programs(0), (std::vector<int>{kNoProgram, 5}));
  EXPECT_EQ(Programs(1), (std::vector<int>{7, 7}));
}

TEST_F(ScanTest, TheLastChangeOfASecondInFileOrderWins) {
  PutSong(Smf(1, 0,
              {Track().Program(21, 0, 1).Program(8, 0, 2).End(),  // 2.1 s and 2.9 s
               Track().Program(25, 0, 3).Program(0, 2, 4).End()}));
  // By time the change at 2.9 s would win, but the one at 2.5 s stands in the later track and
  // replaces it. Channel 2's change falls in the same second and so shares the segment.
  ScanEvents();
  EXPECT_EQ(Starts(), (std::vector<std::int32_t>{2, kSegmentSentinel}));
  EXPECT_EQ(Programs(0), (std::vector<int>{3}));
  EXPECT_EQ(Programs(2), (std::vector<int>{4}));
}

TEST_F(ScanTest, NoProgramChangesNoSegments) {
  PutSong(Smf(0, 96, {Track().NoteOn(0, 0, 60).NoteOff(10, 0, 60).End()}));
  ScanEvents();
  EXPECT_EQ(Song.SegmentCount, 0);
  EXPECT_EQ(Song.SegmentStarts[0], 0);
  for (int channel = 0; channel < kChannelCount; ++channel) {
    EXPECT_EQ(Song.ProgramTimeline[channel][0], kNoProgram);
  }
}

TEST_F(ScanTest, SegmentTableFillsAtItsCapacity) {
  // A change every second for 65,536 seconds, and one at the sentinel's second.
  Track track;
  // Second n gets program n & 0x7F. The loop runs once more than the table has room for: the last
  // entry that fits, 65,535, holds 127, and the one too many would bring 0.
  for (int second = 0; second < kMaxSegments + 1; ++second) {
    track.Program(second == 0 ? 0 : 10, 3, second & 0x7F);
  }
  // The loop ends at second kMaxSegments, so this delta, at ten ticks a second, lands on the
  // sentinel's own second. The change must leave no trace, neither as a segment nor in channel 4's
  // last entry.
  track.Program((kSegmentSentinel - kMaxSegments) * 10, 4, 9);
  PutSong(Smf(0, 0, {track.End()}));
  ScanEvents();
  ASSERT_EQ(Song.SegmentCount, kMaxSegments);
  EXPECT_EQ(Song.SegmentStarts[kMaxSegments - 1], kMaxSegments - 1);
  EXPECT_EQ(Song.SegmentStarts[kMaxSegments], kSegmentSentinel);
  EXPECT_EQ(Song.ProgramTimeline[3][kMaxSegments - 1], (kMaxSegments - 1) & 0x7F);
  EXPECT_EQ(Song.ProgramTimeline[4][kMaxSegments - 1], kNoProgram);
}

TEST_F(ScanTest, NotesCountPerChannelAndPeakPerTrack) {
  Track four;
  for (int key = 60; key < 64; ++key) four.NoteOn(0, 0, key);
  four.End();
  PutSong(Smf(1, 96,
              {four, four,
               Track()
                   .NoteOn(0, 1, 60)
                   .NoteOn(0, 1, 60)
                   .NoteOff(0, 1, 60)  // on, on (same key), off: 1 sounding, peak 2
                   .NoteOff(0, 2, 60)
                   .NoteOn(0, 2, 61, 0)  // silent channel: off and velocity 0 stay at 0
                   .Program(0, 5, 3)
                   .End()}));
  // Both tracks of four notes play on channel 0, yet its peak is 4, not 8: notes of different
  // tracks are not added up. MaxPoly is the sum of the channels' peaks, 4 + 2 + 0.
  ScanEvents();
  EXPECT_EQ(Song.PeakNotes[0], 4);
  EXPECT_EQ(Song.PeakNotes[1], 2);
  EXPECT_EQ(Song.ActiveNotes[1], 1);
  EXPECT_EQ(Song.ActiveNotes[2], 0);
  EXPECT_EQ(Song.MaxPoly, 4 + 2);
  EXPECT_EQ(Song.ChannelUsed[2], 1);
  EXPECT_EQ(Song.ChannelUsed[5], 0);  // a program change alone is no use of the channel
}

TEST_F(ScanTest, AllNotesOffLowersTheCountBy128) {
  // 200 - 128 = 72, while 5 stops at 0 instead of going negative. The notes all have the same key,
  // so the count goes by note-ons, not by distinct keys.
  for (auto [sounding, controller, left] :
       {std::tuple{5, 123, 0}, {200, 123, 72}, {200, 120, 72}}) {
    Track track;
    for (int i = 0; i < sounding; ++i) track.NoteOn(0, 0, 60);
    PutSong(Smf(0, 96, {track.Control(0, 0, controller, 0).End()}));
    ScanEvents();
    EXPECT_EQ(Song.ActiveNotes[0], left) << sounding << " notes, controller " << controller;
  }
}

TEST_F(ScanTest, TheLastBankSelectHoldsForTheSong) {
  // The later track's 0 must replace the 8: a bank byte of 0 is a real choice, not a missing one.
  // The key is MSB * 128 + LSB.
  PutSong(Smf(1, 96,
              {Track().Bank(0, 0, 8, 1).End(), Track().Bank(0, 0, 0, 3).Bank(0, 9, 127, 0).End()}));
  ScanEvents();
  EXPECT_EQ(Song.BankMsb[0], 0);
  EXPECT_EQ(Song.BankLsb[0], 3);
  EXPECT_EQ(BankKey(9), 127 * 128);
}

TEST_F(ScanTest, ResetMessagesSetTheStandard) {
  const Bytes gs_10{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes gs_1f{0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes xg{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  const Bytes tg300b{0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7};
  const Bytes gm_on{0x7E, 0x7F, 0x09, 0x01, 0xF7};
  Track xg_long_length;
  // The same eight bytes as xg with a 0 after the F7, so the length byte is 9 instead of 8 and the
  // message must still be recognised.
  xg_long_length.Raw({0x00, 0xF0, 0x09, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7, 0x00});
  struct Case {
    const char* what;
    Bytes file;
    std::int32_t standard;
  };
  const Case cases[] = {
      {"GS, device 10", Smf(0, 96, {Track().Sysex(0, gs_10).End()}), kStandardGs},
      {"GS, device 1F", Smf(0, 96, {Track().Sysex(0, gs_1f).End()}), kStandardGs},
      {"XG System On", Smf(0, 96, {Track().Sysex(0, xg).End()}), kStandardXg},
      {"XG with another length byte", Smf(0, 96, {xg_long_length.End()}), kStandardXg},
      {"TG300B", Smf(0, 96, {Track().Sysex(0, tg300b).End()}), kStandardTg300b},
      {"GM System On is plain GM", Smf(0, 96, {Track().Sysex(0, gm_on).End()}), kStandardGm},
      {"GS, then XG in a later track",
       Smf(1, 96, {Track().Sysex(0, gs_10).End(), Track().Sysex(0, xg).End()}), kStandardXg},
      {"the pattern after a long sysex",
       Smf(0, 96, {Track().Sysex(0, Bytes(300, 0x01)).Sysex(0, gs_10).End()}), kStandardGs},
  };
  for (const Case& c : cases) {
    PutSong(c.file);
    // Keeps the standard found in the row before from passing for this row's; the GM row expects
    // this very value.
    Song.SongStandard = kStandardGm;
    ScanEvents();
    EXPECT_EQ(Song.SongStandard, c.standard) << c.what;
  }
}

TEST_F(ScanTest, TextEventsGatherInto80CharacterLines) {
  Track twelve;
  // Each event adds 5 letters and 2 spaces, so twelve make 84 characters: 80 go out as a line and
  // 4 stay behind.
  for (int i = 0; i < 12; ++i) twelve.Text(0, "abcde");
  PutSong(Smf(0, 96, {twelve.End()}));
  Song.TextLineLength = 0;
  ScanEvents();
  ASSERT_EQ(list.lines.size(), 1u);
  EXPECT_EQ(list.lines[0].size(), 80u);
  EXPECT_EQ(list.lines[0].substr(0, 14), "abcde  abcde  ");
  EXPECT_EQ(Song.TextLineLength, 4);
  EXPECT_EQ(std::string(Song.TextLine.data()), "de  ");  // the end of the twelfth event

  struct Case {
    const char* what;
    Track track;
    std::string gathered;
  };
  Bytes with_zero{'a', 'b', 0, 'c'};
  // 254 bytes and two spaces are 256 characters: three full lines go out and 16 stay, 14 x and the
  // spaces. At 300 bytes only the two spaces are expected.
  const Case cases[] = {
      {"empty text", Track().Text(0, ""), "  "},
      {"300 bytes", Track().Text(0, std::string(300, 'x')), "  "},
      {"254 bytes", Track().Text(0, std::string(254, 'x')), std::string(254 - 240, 'x') + "  "},
      {"a zero byte cuts", Track().Meta(0, 0x05, with_zero), "ab  "},
      {"types 1 to 7", Track().Text(0, "a", 1).Text(0, "b", 7), "a  b  "},
      {"types 0 and 8 add nothing", Track().Text(0, "a", 0).Text(0, "b", 8).Text(0, "c", 0x7F), ""},
      {"bytes go through unchanged", Track().Text(0, "\xC3\xA9\xFF"), "\xC3\xA9\xFF  "},
  };
  for (const Case& c : cases) {
    // End() adds to the track it is called on, and the row is const, hence the copy.
    PutSong(Smf(0, 96, {Track(c.track).End()}));
    std::memset(Song.TextLine.data(), 0, kTextLineWidth);
    Song.TextLineLength = 0;
    ScanEvents();
    EXPECT_EQ(std::string(Song.TextLine.data(), Song.TextLineLength), c.gathered) << c.what;
  }
}

TEST_F(ScanTest, HeaderAndTrackFailures) {
  struct Case {
    const char* what;
    Bytes file;
    std::int32_t error;
    std::int32_t max_poly;
  };
  Bytes announced_two = Smf(0, 96, {Track().NoteOn(0, 0, 60).End()});
  // The low byte of the header's track count. The one track that exists is still scanned, which is
  // why MaxPoly is 1 beside the error.
  announced_two[11] = 2;
  Bytes cut_in_second =
      Smf(1, 96, {Track().NoteOn(0, 0, 60).End(), Track().NoteOn(0, 1, 60).NoteOn(0, 1, 61).End()});
  // Takes the 4 bytes of the end-of-track event and the velocity of note 61. Note 60 before it
  // still counts: one note on each channel gives MaxPoly 2, without an error.
  cut_in_second.resize(cut_in_second.size() - 5);
  const Case cases[] = {
      {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0}, kErrorNotMidi, 0},
      {"zero tracks", Header(1, 0, 96), kNoError, 0},
      {"a second track that is not there", announced_two, kErrorTrackTooShort, 1},
      {"the second track cut inside an event", cut_in_second, kNoError, 2},
  };
  for (const Case& c : cases) {
    PutSong(c.file);
    // The first row ends in kErrorNotMidi, which must not show up in the next, where kNoError is
    // expected.
    Song.AnalysisError = kNoError;
    ScanEvents();
    EXPECT_EQ(Song.AnalysisError, c.error) << c.what;
    EXPECT_EQ(Song.MaxPoly, c.max_poly) << c.what;
  }
}

TEST_F(ScanTest, NoBufferIsError48) {
  FreeMidiFileBuffer();
  ScanEvents();
  EXPECT_EQ(Song.AnalysisError, kErrorNoSongBuffer);
  EXPECT_EQ(Song.MaxPoly, 0);
}

}  // namespace
}  // namespace tessivo::testing

namespace tessivo::testing {
namespace {

// A delta of 0..127 in one byte, or padded to two (80 xx): the same value, but a form
// that the pass's short road for channel messages does not take.
Bytes Delta(std::uint32_t value, bool padded) {
  Bytes bytes = vlq(value);
  // The 0x80 adds seven leading zero bits: 80 05 is still 5. Values from 128 up already take more
  // than one byte and stay as they are.
  if (padded && bytes.size() == 1) bytes.insert(bytes.begin(), 0x80);
  return bytes;
}

struct SongFacts {
  std::vector<std::int32_t> starts;
  std::vector<std::vector<int>> programs;
  std::vector<int> used, msb, lsb, active, peak;
  std::int32_t max_poly, error;
  std::int64_t length;
  bool operator==(const SongFacts&) const = default;
};

// Copies the results out of Song, because the next scan overwrites them. A field added to
// SongFacts is compared by itself but must be filled here.
SongFacts Facts() {
  SongFacts facts;
  facts.starts = SongTest::Starts();
  facts.max_poly = Song.MaxPoly;
  facts.error = Song.AnalysisError;
  facts.length = Song.SongLengthMs;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    facts.programs.push_back(SongTest::Programs(channel));
    facts.used.push_back(Song.ChannelUsed[channel]);
    facts.msb.push_back(Song.BankMsb[channel]);
    facts.lsb.push_back(Song.BankLsb[channel]);
    facts.active.push_back(Song.ActiveNotes[channel]);
    facts.peak.push_back(Song.PeakNotes[channel]);
  }
  return facts;
}

TEST_F(ScanTest, ChannelMessagesGiveTheSameStateOnEveryRoad) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    // Random channel messages, with and without running status, now and then a meta event.
    std::vector<std::pair<std::uint32_t, Bytes>> events;
    // No status byte is 0, so the next message has to write its own.
    std::uint8_t running = 0;
    for (int i = 0; i < 400; ++i) {
      const std::uint32_t delta = random() % 3 == 0 ? random() % 200 : random() % 8;
      static constexpr std::uint8_t kKinds[] = {0x80, 0x90, 0x90, 0x90, 0xB0,
                                                0xC0, 0xD0, 0xE0, 0xA0};
      const std::uint8_t status = kKinds[random() % std::size(kKinds)] | (random() % 3);
      const int kind = status >> 4;
      std::uint8_t data1 = random() % 128;
      if (kind == 0xB) data1 = std::array<std::uint8_t, 5>{0, 32, 120, 123, 7}[random() % 5];
      Bytes message;
      if (status != running || random() % 4 == 0) message.push_back(status);
      running = status;
      message.push_back(data1);
      // Program change (C) and channel pressure (D) have one data byte, the others two. The extra
      // zeros give many note-ons of velocity 0, which count as note-offs.
      if (kind != 0xC && kind != 0xD) message.push_back(random() % 4 == 0 ? 0 : random() % 128);
      if (random() % 50 == 0) {
        message = {0xFF, 0x01, 0x01, 'x'};
        // Running status does not outlast a meta event; a bare data byte here would end the track
        // early.
        running = 0;
      }
      events.emplace_back(delta, message);
    }
    const bool cut_short = round % 5 == 4;
    std::optional<SongFacts> first;
    for (bool padded : {false, true}) {
      Track track;
      for (const auto& [delta, message] : events) track.Raw(Delta(delta, padded)).Raw(message);
      Bytes file = Smf(0, 0, {track.End()});
      // Padding touches only the events' deltas, so both encodings lose the same five bytes: the
      // end-of-track event and one byte of the last message.
      if (cut_short) file.resize(file.size() - 5);  // inside the last message
      PutSong(file);
      ScanEvents();
      if (!first) {
        first = Facts();
      } else {
        EXPECT_TRUE(*first == Facts()) << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace tessivo::testing
