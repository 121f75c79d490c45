/*
 * Builds small MIDI files in memory, turns them into a roll of notes and checks what the roll
 * tells of them. Song and Track make the bytes, Events reads them into SongEvents, and
 * RollNotes::Build makes the roll from those. The tests get the notes back through ForEachIn, and
 * one of them holds its answers against a plain scan of the whole list.
 */
#include "roll_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// A failed read is recorded and the test goes on with what the song holds by then; ASSERT_EQ
// cannot be used in a function that returns a value.
SongEvents Events(const testing::Bytes& file) {
  SongEvents song;
  EXPECT_EQ(BuildSongEvents(file, song), SongReadResult::kRead);
  return song;
}

// Every note as "channel:key start-end" in milliseconds, by start.
std::vector<std::string> Notes(const RollNotes& roll) {
  std::vector<RollNote> notes;
  roll.ForEachIn(0, roll.LengthMicros(), [&](const RollNote& note) { notes.push_back(note); });
  // Notes with the same start stay in the order ForEachIn gave them, and the expected lists rely
  // on it: 1:40 stands before 1:41, both at 400 ms.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const RollNote& a, const RollNote& b) { return a.start < b.start; });
  std::vector<std::string> out;
  for (const RollNote& n : notes) {
    out.push_back(std::to_string(n.channel) + ":" + std::to_string(n.key) + " " +
                  std::to_string(n.start / 1000) + "-" + std::to_string(n.end / 1000));
  }
  return out;
}

// At division 480 and the default tempo a tick is 1/960 s: 96 ticks are 100 ms.
TEST(RollNotes, EachNoteEndsWhereTheSongEndsIt) {
  // The first argument of each call is the delta in ticks since the event before. The second
  // strike of key 64, at 300 ms, ends the first one there and begins a new note; key 72, which
  // nothing releases, runs to the end of the track at 700 ms.
  const SongEvents song = Events(Song(0, 480,
                                      {Track()
                                           .NoteOn(0, 0, 60)
                                           .NoteOff(96, 0, 60)  // a note-off
                                           .NoteOn(0, 0, 62)
                                           .NoteOn(96, 0, 62, 0)  // velocity 0
                                           .NoteOn(0, 0, 64)
                                           .NoteOn(96, 0, 64)  // struck again
                                           .NoteOff(96, 0, 64)
                                           .NoteOn(0, 1, 40)
                                           .NoteOn(0, 1, 41)
                                           .Control(96, 1, 123, 0)  // all notes off
                                           .NoteOn(0, 2, 50)
                                           .Control(96, 2, 120, 0)  // all sound off
                                           .NoteOff(0, 3, 70)       // releases nothing
                                           .NoteOn(0, 3, 72)        // never released
                                           .End(96)}));
  const RollNotes roll = RollNotes::Build(song);
  EXPECT_EQ(Notes(roll), (std::vector<std::string>{"0:60 0-100", "0:62 100-200", "0:64 200-300",
                                                   "0:64 300-400", "1:40 400-500", "1:41 400-500",
                                                   "2:50 500-600", "3:72 600-700"}));
  EXPECT_EQ(roll.Count(), 8u);
  EXPECT_EQ(roll.LowKey(), 40);
  EXPECT_EQ(roll.HighKey(), 72);
  // One bit a channel, 0 to 3. Channel 3 counts for key 72; the stray note-off of key 70 adds no
  // note.
  EXPECT_EQ(roll.ChannelsWithNotes(), 0b1111);
}

TEST(RollNotes, DrumHitsAreTheirStartAlone) {
  // The drum channel, and channel 3 on an XG drum bank (MSB 127, LSB 0); channel 4's bank
  // 127/1 is no drum kit.
  const SongEvents song = Events(Song(0, 480,
                                      {Track()
                                           .Bank(0, 3, 127, 0)
                                           .Bank(0, 4, 127, 1)
                                           .NoteOn(0, 9, 36)
                                           .NoteOn(0, 3, 38)
                                           .NoteOn(0, 4, 60)
                                           .NoteOff(96, 9, 36)
                                           .NoteOff(0, 3, 38)
                                           .NoteOff(0, 4, 60)
                                           .End()}));
  const RollNotes roll = RollNotes::Build(song);
  EXPECT_EQ(roll.Drums(), (1 << 9) | (1 << 3));
  // The note-offs come 100 ms after the hits, yet on channels 9 and 3 each hit ends at its start;
  // on channel 4 the same note-off gives 0-100.
  EXPECT_EQ(Notes(roll), (std::vector<std::string>{"9:36 0-0", "3:38 0-0", "4:60 0-100"}));
}

TEST(RollNotes, ProgramsAreMarkedAndKnownByTime) {
  // Channel 2 changes from program 5 to 40 at tick 96, which is 100 ms, and the new one counts
  // from that very microsecond. Channel 7 gets its program at the same time, so at 50 ms none is
  // known for it.
  const SongEvents song = Events(
      Song(0, 480,
           {Track().Program(0, 2, 5).Program(96, 2, 40).Program(0, 7, 1).NoteOn(96, 2, 60).End()}));
  const RollNotes roll = RollNotes::Build(song);
  ASSERT_EQ(roll.Programs().size(), 3u);
  EXPECT_EQ(roll.Programs()[1].micros, 100'000);
  EXPECT_EQ(roll.Programs()[1].program, 40);
  EXPECT_EQ(roll.ProgramAt(2, 0), 5);
  EXPECT_EQ(roll.ProgramAt(2, 99'999), 5);
  EXPECT_EQ(roll.ProgramAt(2, 100'000), 40);
  EXPECT_EQ(roll.ProgramAt(7, 50'000), kNoProgramKnown);
  EXPECT_EQ(roll.ProgramAt(0, 50'000), kNoProgramKnown);
}

TEST(RollNotes, StretchFindsExactlyTheNotesSoundingInIt) {
  // Notes of every length, from a tick to most of the song, on random keys and channels;
  // each stretch asked for against a plain walk of all the notes.
  std::mt19937 random(7);
  struct At {
    std::uint32_t tick;
    std::uint8_t status, key;
  };
  std::vector<At> events;
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t start = random() % 200'000;
    const std::uint32_t length = i % 50 == 0 ? random() % 150'000 : random() % 2'000;
    const auto channel = static_cast<std::uint8_t>(random() % 16);
    const auto key = static_cast<std::uint8_t>(random() % 128);
    events.push_back({start, static_cast<std::uint8_t>(0x90 | channel), key});
    events.push_back({start + length, static_cast<std::uint8_t>(0x80 | channel), key});
  }
  // The sort must be stable: a note of length 0 has its note-on and note-off at one tick, and the
  // note-on has to stay first.
  std::stable_sort(events.begin(), events.end(),
                   [](const At& a, const At& b) { return a.tick < b.tick; });
  Track track;
  std::uint32_t last = 0;
  for (const At& at : events) {
    track.Event(at.tick - last, {at.status, at.key, 100});
    last = at.tick;
  }
  const RollNotes roll = RollNotes::Build(Events(Song(0, 480, {track.End()})));

  std::vector<RollNote> all;
  roll.ForEachIn(std::numeric_limits<std::int64_t>::min() / 2,
                 std::numeric_limits<std::int64_t>::max() / 2,
                 [&](const RollNote& note) { all.push_back(note); });
  ASSERT_EQ(all.size(), roll.Count());
  // Each note-on makes a note of its own, even while its key is still held on that channel, as the
  // new strike ends the older note.
  ASSERT_EQ(all.size(), 3000u);
  for (int query = 0; query < 300; ++query) {
    // Ticks to microseconds at 960 ticks a second, multiplied before dividing so that 96 ticks
    // give exactly 100'000. The stretch can have no length, which asks for a single moment.
    const std::int64_t from = static_cast<std::int64_t>(random() % 220'000) * 1'000'000 / 960;
    const std::int64_t to = from + static_cast<std::int64_t>(random() % 5'000) * 1'000'000 / 960;
    std::size_t expected = 0;
    for (const RollNote& note : all) {
      // Both ends count: a note that ends exactly at the start of the stretch, or starts exactly
      // at its end, is in it.
      if (note.start <= to && note.end >= from) ++expected;
    }
    std::size_t found = 0;
    roll.ForEachIn(from, to, [&](const RollNote& note) {
      // Checked note by note, so that a wrong note cannot make up for a missing one in the count.
      EXPECT_TRUE(note.start <= to && note.end >= from);
      ++found;
    });
    EXPECT_EQ(found, expected) << from << " to " << to;
  }
}

TEST(RollNotes, SongWithoutNotes) {
  // The length comes from the end of the track, 960 ticks or 1 s, and needs no note.
  const RollNotes roll =
      RollNotes::Build(Events(Song(0, 480, {Track().Program(0, 0, 1).End(960)})));
  EXPECT_EQ(roll.Count(), 0u);
  EXPECT_EQ(roll.LowKey(), -1);
  EXPECT_EQ(roll.HighKey(), -1);
  EXPECT_EQ(roll.LengthMicros(), 1'000'000);
}

}  // namespace
}  // namespace tessivo
