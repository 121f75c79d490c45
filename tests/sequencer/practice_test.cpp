// Tempo, transposition and loops on the transport alone, with an output whose clock the test
// moves: the exact output times of what it is handed, no note left sounding, drums untouched.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drum_parts.h"
#include "midi_fixture.h"
#include "recording_sink.h"
#include "song_loop.h"
#include "tempo_clock.h"
#include "transport.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Recorder;
using testing::Track;

// Channels count from 0 here, so this is MIDI channel 10.
constexpr int kDrums = 9;

// A failed read is recorded as a test failure but does not stop the test; the caller still gets a
// song, never null.
std::shared_ptr<const SongEvents> Build(const Bytes& file) {
  auto song = std::make_shared<SongEvents>();
  EXPECT_EQ(BuildSongEvents(file, *song), SongReadResult::kRead);
  return song;
}

// 4 s at division 480 and 120 bpm (480 ticks = 0.5 s): keys 60 to 67 on channel 0, one every
// 0.5 s, each 0.25 s long; key 36 on the drum channel every second, 0.1 s long.
std::shared_ptr<const SongEvents> ScaleWithDrums() {
  Track melody;
  // Each later note waits 240 ticks after the previous release, which puts the onsets 480 ticks
  // apart. The last release is at 7 * 480 + 240 = 3600, and the closing 240 brings the track to
  // 3840 ticks, or 4 s.
  for (int i = 0; i < 8; ++i) melody.NoteOn(i == 0 ? 0 : 240, 0, 60 + i).NoteOff(240, 0, 60 + i);
  melody.End(240);
  Track drums;
  // 864 + 96 = 960 ticks between strokes, which is 1 s; the closing 864 ends this track at 3840 as
  // well.
  for (int i = 0; i < 4; ++i) drums.NoteOn(i == 0 ? 0 : 864, kDrums, 36).NoteOff(96, kDrums, 36);
  drums.End(864);
  return Build(testing::Song(1, 480, {melody, drums}));
}

// The note-ons handed over to sound later, as "channel:key@output micros".
std::vector<std::string> NoteOns(const Recorder& out, int channel) {
  std::vector<std::string> ons;
  for (const auto& [event, now] : out.events) {
    // Messages sent with now set are left out, because they are not scheduled at a time. A note-on
    // with velocity 0 is a release and is skipped too.
    if (now || event.kind != SongEventKind::kChannel || event.Status() != (0x90 | channel) ||
        event.Data2() == 0)
      continue;
    ons.push_back(std::to_string(event.Data1()) + "@" + std::to_string(event.micros));
  }
  return ons;
}

// Counts distinct keys over all 16 channels; a key struck twice without a release in between still
// counts once.
std::size_t Sounding(const Recorder& out) {
  std::size_t count = 0;
  for (const auto& channel : out.sounding) count += channel.count();
  return count;
}

class PracticeTest : public ::testing::Test {
 protected:
  bool Pump() { return transport_.Pump(out_, lookahead_, 100'000); }
  // Plays `micros` of the output's clock on, a millisecond at a time; true if the song ended.
  // No two notes of the song overlap on a channel, so never more than one sounds on each.
  bool Run(std::int64_t micros) {
    // The first Pump runs before the clock moves, so that events due at the current instant are
    // handed over even when nothing has been played yet.
    bool ended = Pump();
    for (std::int64_t t = 0; t < micros; t += 1000) {
      out_.played += 1000;
      // Pump stands on the left of the || so that it still runs after the end was once reported.
      ended = Pump() || ended;
      EXPECT_LE(Sounding(out_), 2u) << "at " << out_.played;
    }
    return ended;
  }
  // Silence is checked after one more Pump, and it rests on releases that reached the recorder,
  // since the recorder clears no notes by itself when it is halted or reset.
  void ExpectSilentAfterStop() {
    transport_.Stop();
    Pump();
    EXPECT_TRUE(out_.Silent());
  }

  Transport transport_;
  Recorder out_;
  // How far ahead of the output's clock events are handed over. At 0 a change takes effect where
  // the song stands; the tests that set 500'000 check changes made while the output already holds
  // events.
  std::int64_t lookahead_ = 0;
};

// The seek and the loop are in the song's time, while the run and the times in melody are on the
// output's clock, which starts from the seek position.
struct PlayCase {
  const char* name;
  int tempo;
  std::int64_t seek_ms;
  std::optional<LoopSpan> loop;
  int transpose;
  std::int64_t run_ms;  // on the output's clock
  std::vector<std::string> melody;
};

// At 400 % the 0.5 s between notes becomes 125000 µs, so the loop's end at song 2 s falls at
// output 500000 and key 62 + 24 = 86 sounds there; key 64, which stands exactly on the end, does
// not. At 25 % from 1.5 s the end is 0.5 s * 4 = 2 s away, hence 37 at 3500000. At 300 % the time
// 500000 / 3 is rounded down to 166666.
TEST_F(PracticeTest, TempoSeekLoopAndTransposeTogether) {
  const std::vector<PlayCase> cases = {
      {"as written",
       100,
       0,
       {},
       0,
       2000,
       {"60@0", "61@500000", "62@1000000", "63@1500000", "64@2000000"}},
      {"half speed an octave up",
       50,
       0,
       {},
       12,
       3000,
       {"72@0", "73@1000000", "74@2000000", "75@3000000"}},
      {"double speed from 1 s an octave down",
       200,
       1000,
       {},
       -12,
       1000,
       {"50@1000000", "51@1250000", "52@1500000", "53@1750000", "54@2000000"}},
      {"fastest round a loop",
       400,
       0,
       LoopSpan{1'000'000, 2'000'000},
       24,
       1000,
       {"84@0", "85@125000", "86@250000", "87@375000", "86@500000", "87@625000", "86@750000",
        "87@875000", "86@1000000"}},
      {"slowest round a loop from inside it",
       25,
       1500,
       LoopSpan{500'000, 2'000'000},
       -24,
       7900,
       {"39@1500000", "37@3500000", "38@5500000", "39@7500000"}},
      {"a start past the loop plays on",
       100,
       2500,
       LoopSpan{500'000, 1'500'000},
       0,
       1000,
       {"65@2500000", "66@3000000", "67@3500000"}},
      {"a rate that does not divide",
       300,
       0,
       {},
       1,
       500,
       {"61@0", "62@166666", "63@333333", "64@500000"}},
  };
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the recorder starts afresh; the transport is carried from case to case. Each case
    // therefore sets its own tempo and transposition, and Load drops the loop of the case before.
    // SetLoop has to follow Load for that reason and because it is refused without a song.
    out_ = Recorder{};
    transport_.Load(ScaleWithDrums());
    transport_.SetTempo(c.tempo);
    transport_.SetTranspose(c.transpose);
    if (c.loop) {
      ASSERT_EQ(transport_.SetLoop(c.loop->start, c.loop->end), LoopResult::kSet);
    }
    transport_.Seek(c.seek_ms * 1000);
    transport_.Play();
    Run(c.run_ms * 1000);
    EXPECT_EQ(NoteOns(out_, 0), c.melody);
    // The drums sound where they stand in the song, at their own key.
    const std::vector<std::string> drums = NoteOns(out_, kDrums);
    EXPECT_FALSE(drums.empty());
    for (const std::string& drum : drums) EXPECT_EQ(drum.substr(0, 3), "36@");
    ExpectSilentAfterStop();
  }
}

// 2 s of output at 50 % is 1 s of song, and 0.5 s more at 200 % adds another 1 s. A position
// worked out from the total played time at the newest rate would give a different result, so each
// tempo change needs a new starting point for the clock.
TEST_F(PracticeTest, PositionRunsOnTheSongsOwnClock) {
  transport_.Load(ScaleWithDrums());
  transport_.SetTempo(50);
  transport_.Play();
  Run(2'000'000);
  EXPECT_EQ(transport_.PositionMicros(), 1'000'000);
  // A change while playing carries on from where the song stands.
  transport_.SetTempo(200);
  Run(500'000);
  EXPECT_EQ(transport_.PositionMicros(), 2'000'000);
  EXPECT_EQ(NoteOns(out_, 0).back(), "64@2500000");  // song 2 s, at the output's 2.5 s
  // Seeks stay on the song's clock.
  transport_.Seek(3'000'000);
  Run(250'000);
  EXPECT_EQ(transport_.PositionMicros(), 3'500'000);
}

// At output 1 s the song is handed over up to 1.5 s, so the new rate counts from there. One second
// later the look-ahead reaches output 2.5 s, which is song 1.5 + 1.0 / 2 = 2 s, where key 64 + 2 =
// 66 stands. The position is taken at output 2 s and gives 1.5 + 0.5 / 2 = 1.75 s.
TEST_F(PracticeTest, ChangeWithALookAheadHoldsFromWhatWasHandedOver) {
  lookahead_ = 500'000;
  transport_.Load(ScaleWithDrums());
  transport_.Play();
  Run(1'000'000);  // handed over up to the song's 1.5 s
  EXPECT_EQ(NoteOns(out_, 0).back(), "63@1500000");
  transport_.SetTempo(50);
  transport_.SetTranspose(2);
  Run(1'000'000);
  // What the output held sounds as it was handed; the rest runs at the new rate from there.
  // The note held over the change is struck again at the new pitch where the change holds.
  EXPECT_EQ(NoteOns(out_, 0), (std::vector<std::string>{"60@0", "61@500000", "62@1000000",
                                                        "63@1500000", "65@1500000", "66@2500000"}));
  EXPECT_EQ(transport_.PositionMicros(), 1'750'000);
  ExpectSilentAfterStop();
}

// Division 1 and the longest deltas a file holds: the song's time passes 2^63 / 100 µs, where a
// 64-bit product of time and rate would overflow.
TEST_F(PracticeTest, ExtremeTemposStayWithinTheClock) {
  constexpr std::uint32_t kLongestDelta = 0x0FFFFFFF;
  for (const std::uint32_t tempo : {1u, 0xFFFFFFu}) {
    for (const int percent : {kMinTempoPercent, kMaxTempoPercent}) {
      SCOPED_TRACE(std::to_string(tempo) + " µs per quarter at " + std::to_string(percent) + " %");
      Track track;
      track.Tempo(0, tempo);
      // With 0xFFFFFF µs per quarter each delta lasts about 4.5e15 µs, so 48 of them reach about
      // 2.2e17, past the 9.2e16 of 2^63 / 100. The release shares its note's tick, so it adds no
      // time.
      for (int i = 0; i < 48; ++i) track.NoteOn(kLongestDelta, 0, 60).NoteOff(0, 0, 60);
      auto song = Build(testing::Song(0, 1, {track.End()}));
      const std::int64_t last = song->events.back().micros;
      ASSERT_GT(last, 0);
      out_ = Recorder{};
      transport_.Load(song);
      transport_.SetTempo(percent);
      transport_.Play();
      Pump();
      // The whole song at once: the output's clock at the song's end, at the rate.
      const std::int64_t output_end = ClockAnchor{0, 0, percent}.OutputAt(last);
      out_.played = output_end;
      Pump();
      ASSERT_FALSE(out_.events.empty());
      std::int64_t previous = std::numeric_limits<std::int64_t>::min();
      for (const auto& [event, now] : out_.events) {
        if (now) continue;
        EXPECT_GE(event.micros, previous);
        previous = event.micros;
      }
      EXPECT_EQ(previous, output_end);
      // At 400 % one microsecond of output covers four of the song, so rounding the output time to
      // a whole microsecond can leave the position that far off.
      EXPECT_NEAR(static_cast<double>(transport_.PositionMicros()), static_cast<double>(last), 4.0);
      ExpectSilentAfterStop();
    }
  }
}

// Covers both directions: song to output grows fourfold at 25 %, output to song fourfold at 400 %.
// With the fast anchor, 10 µs after the anchor's output time is song time 40; the next line starts
// the song 1 µs below the maximum, so any growth has to stop at kMax.
TEST(TempoClock, SaturatesInsteadOfOverflowing) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const ClockAnchor slow{0, 0, kMinTempoPercent};
  EXPECT_EQ(slow.OutputAt(kMax), kMax);
  EXPECT_EQ(slow.OutputAt(kMax / 8), kMax / 8 * 4);
  const ClockAnchor fast{kMax - 10, 0, kMaxTempoPercent};
  EXPECT_EQ(fast.SongAt(kMax), 40);
  EXPECT_EQ(ClockAnchor({0, kMax - 1, kMaxTempoPercent}).SongAt(kMax), kMax);
  // Rounding never moves a time later: mapped there and back it lands at or before itself.
  const ClockAnchor third{1000, 7, 300};
  // Times before the anchor need rounding down as well. For t = 0 the distance is -7 / 3: rounded
  // down to -3 it gives output 997 and maps back to -2, but cut towards zero it would give 998 and
  // map back to 1, later than it began.
  for (std::int64_t t : {0, 1, 2, 3, 999'999}) EXPECT_LE(third.SongAt(third.OutputAt(t)), t);
}

// Channel 0 holds key 60 from 0.5 s to 3.5 s.
std::shared_ptr<const SongEvents> HeldNote(int key = 60) {
  // The program change at 1920 ticks, or 2 s, lies inside the held note, so a chase to a point
  // before it must restore program 1 and one after it program 2.
  return Build(testing::Song(0, 480,
                             {Track()
                                  .Program(0, 0, 1)
                                  .NoteOn(480, 0, key)
                                  .Program(1440, 0, 2)
                                  .NoteOff(1440, 0, key)
                                  .End(480)}));
}

// The song has a single release, written for key 60, so the transport has to release whichever key
// it last struck. After the first change that is 65, and after the change back it is 60 again.
TEST_F(PracticeTest, NoteHeldAcrossATranspositionIsStruckAgainAndReleasedWhereItSounds) {
  transport_.Load(HeldNote());
  transport_.Play();
  Run(1'000'000);
  transport_.SetTranspose(5);
  Run(1000);
  EXPECT_EQ(NoteOns(out_, 0), (std::vector<std::string>{"60@500000", "65@1000000"}));
  EXPECT_TRUE(out_.sounding[0].test(65));
  EXPECT_FALSE(out_.sounding[0].test(60));
  transport_.SetTranspose(0);  // and back, within the same note
  Run(1000);
  EXPECT_TRUE(out_.sounding[0].test(60));
  EXPECT_EQ(Sounding(out_), 1u);
  // The clock stands at 1.002 s, so this ends at 3.602 s, just after the release at 3.5 s.
  Run(2'600'000);  // past the song's release
  EXPECT_TRUE(out_.Silent());
}

// 120 + 12 = 132 and 5 - 12 = -7 both fall outside keys 0 to 127. Neither the note-on nor its
// release may be wrapped or clamped onto another key.
TEST_F(PracticeTest, NotesMovedOffTheKeyboardAreDroppedAndNeverHang) {
  for (const auto& [key, transpose] : {std::pair{120, 12}, std::pair{5, -12}}) {
    SCOPED_TRACE(key);
    out_ = Recorder{};
    transport_.Load(HeldNote(key));
    transport_.SetTranspose(transpose);
    transport_.Play();
    Run(4'000'000);
    EXPECT_TRUE(NoteOns(out_, 0).empty());
    EXPECT_TRUE(out_.Silent());
    transport_.SetTranspose(0);
  }
  // A held note a change moves off the keyboard ends there and is not struck again.
  out_ = Recorder{};
  transport_.Load(HeldNote(110));
  transport_.Play();
  Run(1'000'000);
  EXPECT_TRUE(out_.sounding[0].test(110));
  // The request is held to kMaxTranspose, which still carries key 110 past 127. The second check
  // for silence comes after the song's own release at 3.5 s, which has no sounding note left to
  // end.
  transport_.SetTranspose(kMaxTranspose + 10);
  EXPECT_EQ(transport_.Transpose(), kMaxTranspose);
  Run(1000);
  EXPECT_TRUE(out_.Silent());
  Run(3'000'000);
  EXPECT_TRUE(out_.Silent());
  transport_.SetTranspose(0);
}

// GS rhythm-part messages: channel 2 made a drum part, channel 10 made melodic.
Track DrumMessages() {
  // The low digit of the second address byte names the part: 2 is channel 2, while 0 is channel
  // 10. The byte before F7 is the checksum over address and value, so it changes with them: 0x40 +
  // 0x12 + 0x15 + 0x02 = 0x69, and 0x80 - 0x69 = 0x17.
  return Track()
      .Sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x12, 0x15, 0x02, 0x17, 0xF7})
      .Sysex(0, {0x41, 0x10, 0x42, 0x12, 0x40, 0x10, 0x15, 0x00, 0x1B, 0xF7});
}

// Both exceptions are tested at once: channel index 1 has become drums and keeps key 40, while
// index 9 has become melodic and moves to 43. A fixed test for channel 10 would get both wrong.
TEST_F(PracticeTest, TranspositionLeavesTheDrumPartsAsTheSynthesizerHasThem) {
  transport_.Load(Build(testing::Song(
      0, 480, {DrumMessages().NoteOn(0, 1, 40).NoteOn(0, kDrums, 40).NoteOn(0, 0, 40).End(480)})));
  transport_.SetTranspose(3);
  transport_.Play();
  Pump();
  EXPECT_EQ(NoteOns(out_, 1), (std::vector<std::string>{"40@0"}));
  EXPECT_EQ(NoteOns(out_, kDrums), (std::vector<std::string>{"43@0"}));
  EXPECT_EQ(NoteOns(out_, 0), (std::vector<std::string>{"43@0"}));
  // None of the three notes has a release in the song, so the silence here comes from stopping.
  ExpectSilentAfterStop();
}

// Packs the message with the status in the lowest byte, then data 1 and data 2, as Status(),
// Data1() and Data2() read it back. A program change leaves data 2 at 0.
SongEvent Channel(int status, int data1, int data2 = 0) {
  return {0, 0, static_cast<std::uint32_t>(status | data1 << 8 | data2 << 16),
          SongEventKind::kChannel};
}

TEST(DrumParts, FollowTheMessagesThatMakeThem) {
  // The events below are channel messages that carry their data in themselves, so an empty song is
  // enough.
  const SongEvents no_song;
  using Bytes = std::vector<std::uint8_t>;
  const Bytes xg_on = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  const Bytes gm2_on = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
  const Bytes gs_reset = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes gs_part16_drums = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x1F, 0x15, 0x01, 0x0B, 0xF7};
  const Bytes xg_part3_drums = {0xF0, 0x43, 0x10, 0x4C, 0x08, 0x03, 0x07, 0x02, 0xF7};
  struct Case {
    const char* name;
    std::vector<Bytes> sysex;
    std::vector<SongEvent> events;
    // One bit per channel counted from 0: channel 10 is 1 << 9, and the XG drum bank on channel
    // index 2 adds 1 << 2.
    std::uint16_t drums;
  };
  const std::vector<Case> cases = {
      {"channel 10 at first", {}, {}, 1 << 9},
      {"a GM bank on channel 10 keeps it drums",
       {},
       {Channel(0xB9, 0, 0), Channel(0xC9, 0)},
       1 << 9},
      {"XG drum bank", {}, {Channel(0xB2, 0, 127), Channel(0xC2, 0)}, 1 << 9 | 1 << 2},
      {"a bank counts with its program change", {}, {Channel(0xB2, 0, 127)}, 1 << 9},
      {"XG mode, melodic bank on channel 10", {xg_on}, {Channel(0xB9, 0, 0), Channel(0xC9, 0)}, 0},
      {"GM2 melodic bank", {gm2_on}, {Channel(0xB9, 0, 121), Channel(0xC9, 0)}, 0},
      {"GM2 drum bank", {gm2_on}, {Channel(0xB0, 0, 120), Channel(0xC0, 0)}, 1 << 9 | 1},
      {"GS rhythm part 16", {gs_part16_drums}, {}, 1 << 9 | 1 << 15},
      {"XG part mode", {xg_part3_drums}, {}, 1 << 9 | 1 << 3},
      {"a reset ends them", {gs_part16_drums, gs_reset}, {}, 1 << 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    midi::DrumParts parts;
    // The sysex goes in first because the mode decides how a bank is read: bank 0 with a program
    // on channel 10 leaves it a drum part at the start, but makes it melodic once XG is on.
    for (const Bytes& message : c.sysex) parts.FollowSysex(message);
    for (const SongEvent& event : c.events) FollowDrumParts(parts, no_song, event);
    EXPECT_EQ(parts.Channels(), c.drums);
  }
}

TEST_F(PracticeTest, LoopShorterThanFiftyMillisecondsIsRefused) {
  EXPECT_EQ(transport_.SetLoop(0, 1'000'000), LoopResult::kNoSong);
  transport_.Load(ScaleWithDrums());
  EXPECT_EQ(transport_.SetLoop(1'000'000, 1'000'000 + kMinLoopMicros - 1), LoopResult::kTooShort);
  EXPECT_FALSE(transport_.Loop());
  // The ends are given in reverse and come back in order. The length is exactly the minimum, which
  // is accepted, while one microsecond less was refused above.
  EXPECT_EQ(transport_.SetLoop(1'000'000 + kMinLoopMicros, 1'000'000), LoopResult::kSet);
  EXPECT_EQ(transport_.Loop(), (LoopSpan{1'000'000, 1'000'000 + kMinLoopMicros}));
  // Held within the song.
  EXPECT_EQ(transport_.SetLoop(3'000'000, 9'000'000), LoopResult::kSet);
  EXPECT_EQ(transport_.Loop(), (LoopSpan{3'000'000, 4'000'000}));
  transport_.ClearLoop();
  EXPECT_FALSE(transport_.Loop());
  // A loop goes with its song.
  transport_.SetLoop(0, 1'000'000);
  transport_.Load(ScaleWithDrums());
  EXPECT_FALSE(transport_.Loop());
}

// At 3 s key 60 is still held and program 2 is in force, but the loop's start at 1 s has program
// 1, so the jump must both release and chase. Key 60 was struck at 0.5 s, before the loop, and is
// not struck again, hence the silence. The run totals 3.1 s, which is 0.1 s into the second round.
TEST_F(PracticeTest, JumpReleasesTheNotesAndChasesTheLoopsStartAtTheSameInstant) {
  transport_.Load(HeldNote());  // program 1, key 60 from 0.5 s, program 2 at 2 s
  ASSERT_EQ(transport_.SetLoop(1'000'000, 3'000'000), LoopResult::kSet);
  transport_.Play();
  Run(2'900'000);
  const std::size_t before = out_.events.size();
  Run(200'000);
  bool released = false, chased = false;
  for (std::size_t i = before; i < out_.events.size(); ++i) {
    const SongEvent& event = out_.events[i].event;
    if (out_.events[i].now) continue;
    // Each flag takes the verdict of the last matching message, so a later duplicate at another
    // time would turn it false.
    if (event.Status() == 0x80 && event.Data1() == 60) released = event.micros == 3'000'000;
    if (event.Status() == 0xC0 && event.Data1() == 1) chased = event.micros == 3'000'000;
  }
  EXPECT_TRUE(released);
  EXPECT_TRUE(chased);
  EXPECT_TRUE(out_.Silent());
  EXPECT_EQ(transport_.PositionMicros(), 1'100'000);
  EXPECT_EQ(transport_.State(), TransportState::kPlaying);
}

// The loop's end at 2 s is already handed over, and so is everything up to 2.3 s, so the jump
// falls at 2.3 s. At output 2.4 s the song stands 0.1 s past the loop's start, at 1.1 s.
TEST_F(PracticeTest, LoopSetBehindWhatWasHandedOverJumpsFromThere) {
  lookahead_ = 500'000;
  transport_.Load(ScaleWithDrums());
  transport_.Play();
  Run(1'800'000);  // handed over up to 2.3 s
  ASSERT_EQ(transport_.SetLoop(1'000'000, 2'000'000), LoopResult::kSet);
  Run(600'000);
  EXPECT_EQ(transport_.PositionMicros(), 1'100'000);
  Run(3'000'000);
  EXPECT_LT(transport_.PositionMicros(), 2'000'000);
  ExpectSilentAfterStop();
}

// The marks get a track of their own beside the 4 s melody, so a marks track that ends early does
// not shorten the song, and a loop without an end mark runs to 4 s.
Bytes MarkedSong(const Track& marks) {
  Track melody;
  for (int i = 0; i < 8; ++i) melody.NoteOn(i == 0 ? 0 : 240, 0, 60 + i).NoteOff(240, 0, 60 + i);
  return testing::Song(1, 480, {melody.End(240), marks});
}

// 960 ticks are 1 s and controller 111 at 1440 gives 1.5 s. Text type 6 is a marker and type 1
// plain text, so the same word as type 1 sets no loop. An end mark at 0.5 s before a start at 1 s
// is ignored and the loop runs to the song's end. One tick is about 1 ms, too short for a loop.
TEST(SongOwnLoop, FromMarkersOrControllerOneHundredEleven) {
  struct Case {
    const char* name;
    Track marks;
    std::optional<LoopSpan> loop;
  };
  const std::vector<Case> cases = {
      {"markers", Track().Text(960, "loopStart", 6).Text(960, "loopEnd", 6).End(),
       LoopSpan{1'000'000, 2'000'000}},
      {"markers in other letters", Track().Text(960, "LOOPSTART", 6).Text(960, "loopend", 6).End(),
       LoopSpan{1'000'000, 2'000'000}},
      {"a start alone loops to the end", Track().Text(960, "loopStart", 6).End(),
       LoopSpan{1'000'000, 4'000'000}},
      {"controller 111", Track().Control(1440, 0, 111, 0).End(), LoopSpan{1'500'000, 4'000'000}},
      {"an end before the start", Track().Text(480, "loopEnd", 6).Text(480, "loopStart", 6).End(),
       LoopSpan{1'000'000, 4'000'000}},
      {"other text is no mark", Track().Text(960, "loopStart", 1).End(), std::nullopt},
      {"too short", Track().Text(960, "loopStart", 6).Text(1, "loopEnd", 6).End(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SongEvents song;
    ASSERT_EQ(BuildSongEvents(MarkedSong(c.marks), song), SongReadResult::kRead);
    EXPECT_EQ(SongOwnLoop(song), c.loop);
  }
}

TEST_F(PracticeTest, SongsOwnLoopPlaysOnlyWhenAskedAndGivesWayToASetOne) {
  const auto song =
      Build(MarkedSong(Track().Text(960, "loopStart", 6).Text(960, "loopEnd", 6).End()));
  transport_.Load(song);
  transport_.Play();
  EXPECT_TRUE(Run(4'100'000));  // as before: the song ends

  transport_.SetSongLoopPlayed(true);
  transport_.Load(song);
  EXPECT_EQ(transport_.PlayingLoop(), (LoopSpan{1'000'000, 2'000'000}));
  transport_.Play();
  EXPECT_FALSE(Run(10'000'000));
  EXPECT_GE(transport_.PositionMicros(), 1'000'000);
  EXPECT_LT(transport_.PositionMicros(), 2'000'000);

  // A loop set by the caller takes the place of the song's own. The seek below is needed because
  // playback stands before 2 s, and one more second from there would not reach 3 s.
  transport_.SetLoop(3'000'000, 3'500'000);
  EXPECT_EQ(transport_.PlayingLoop(), (LoopSpan{3'000'000, 3'500'000}));
  transport_.Seek(3'000'000);
  Run(1'000'000);
  EXPECT_GE(transport_.PositionMicros(), 3'000'000);
  EXPECT_LT(transport_.PositionMicros(), 3'500'000);
  ExpectSilentAfterStop();
}

}  // namespace
}  // namespace tessivo
