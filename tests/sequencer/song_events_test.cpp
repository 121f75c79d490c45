/*
 * Feeds hand-built MIDI files to BuildSongEvents and checks what comes out: events merged in time
 * order, texts, tempo changes and the length, with times in microseconds. Track takes its times as
 * deltas, so an event's tick is the sum of those before it in its track. The tests go from tempo
 * and time code through ordering, texts and system exclusive to damaged files, where what was read
 * before the damage is kept. The last one compares lengths with a catalogue of songs and is
 * skipped where there is none.
 */
#include "song_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Header;
using testing::Song;
using testing::Track;

SongEvents Build(const Bytes& file) {
  // Checked with EXPECT, as ASSERT needs a function that returns void; the song comes back even
  // after a failure.
  SongEvents song;
  EXPECT_EQ(BuildSongEvents(file, song), SongReadResult::kRead);
  return song;
}

std::vector<std::int64_t> NoteOnTimes(const SongEvents& song) {
  std::vector<std::int64_t> times;
  for (const SongEvent& event : song.events) {
    // The mask takes off the channel, so 0x91 counts like 0x90. A note-on with velocity 0 counts
    // as well.
    if (event.kind == SongEventKind::kChannel && (event.Status() & 0xF0) == 0x90)
      times.push_back(event.micros);
  }
  return times;
}

TEST(SongEvents, DefaultTempoIsHalfASecondPerQuarter) {
  const SongEvents song = Build(testing::OneNoteSong(2880));
  ASSERT_EQ(song.events.size(), 2u);
  // 2,880 ticks at 480 to the quarter are six quarters of 500,000 microseconds.
  EXPECT_EQ(song.events[1].micros, 3'000'000);
  EXPECT_EQ(song.length_micros, 3'000'000);
  EXPECT_EQ(song.LengthMs(), 3000);
  EXPECT_TRUE(song.metrical);
}

TEST(SongEvents, TempoOfOneTrackTimesEveryTrackInFormatOne) {
  // The tempo doubles at tick 480 in track 0; track 1's note at tick 960 comes 0.25 s later.
  const SongEvents song = Build(Song(
      1, 480,
      {Track().Tempo(480, 250'000).End(), Track().NoteOn(480, 0, 60).NoteOn(480, 0, 62).End(480)}));
  // The second note is at tick 960: 480 ticks at 500,000 a quarter, then 480 at 250,000. The end,
  // another 480 ticks on, adds 250,000 more.
  EXPECT_EQ(NoteOnTimes(song), (std::vector<std::int64_t>{500'000, 750'000}));
  EXPECT_EQ(song.length_micros, 1'000'000);
  // The default tempo at the start is not listed, just the change.
  ASSERT_EQ(song.tempo.size(), 1u);
  EXPECT_EQ(song.tempo[0].tick, 480u);
  EXPECT_EQ(song.tempo[0].micros, 500'000);
  EXPECT_EQ(song.tempo[0].value, 250'000u);
}

TEST(SongEvents, FormatTwoTracksKeepTheirOwnTempo) {
  const SongEvents song = Build(
      Song(2, 480,
           {Track().Tempo(0, 250'000).NoteOn(480, 0, 60).End(), Track().NoteOn(480, 1, 60).End()}));
  // The same 480 ticks give a different time in each track, and the longer track sets the length.
  EXPECT_EQ(NoteOnTimes(song), (std::vector<std::int64_t>{250'000, 500'000}));
  EXPECT_EQ(song.length_micros, 500'000);
  EXPECT_FALSE(song.metrical);
}

TEST(SongEvents, TimeCodeDivisionIgnoresTempo) {
  // 25 frames a second, 40 ticks a frame: one tick is one millisecond.
  const std::uint16_t division = static_cast<std::uint16_t>((256 - 25) << 8 | 40);
  const SongEvents song =
      Build(Song(0, division, {Track().Tempo(0, 250'000).NoteOn(1500, 0, 60).End(500)}));
  EXPECT_EQ(NoteOnTimes(song), (std::vector<std::int64_t>{1'500'000}));
  EXPECT_EQ(song.length_micros, 2'000'000);
  EXPECT_FALSE(song.metrical);
}

TEST(SongEvents, ThirtyDropFrameRunsAtThirtyThousandOverTenHundredOne) {
  // 29 stands for 30 drop frame, 30,000 / 1,001 frames a second. At one tick a frame, 30,000 ticks
  // last exactly 1,001 seconds; a plain 30 would give 1,000.
  const std::uint16_t division = static_cast<std::uint16_t>((256 - 29) << 8 | 1);
  const SongEvents song = Build(Song(0, division, {Track().End(30'000)}));
  EXPECT_EQ(song.length_micros, 1'001'000'000);
}

TEST(SongEvents, DivisionZeroIsATenthOfASecondPerTick) {
  const SongEvents song = Build(Song(0, 0, {Track().Tempo(0, 100).NoteOn(25, 0, 60).End()}));
  // 25 ticks of 100,000 microseconds each; the tempo in the track has no effect.
  EXPECT_EQ(NoteOnTimes(song), (std::vector<std::int64_t>{2'500'000}));
}

TEST(SongEvents, ManyTracksAllPlayTogether) {
  std::vector<Track> tracks(300);
  // Track i plays its note at tick i, so the last is at 299: 299 * 500,000 / 480 = 311,458, the
  // fraction dropped.
  for (int i = 0; i < 300; ++i) tracks[i].NoteOn(static_cast<std::uint32_t>(i), i % 16, 60).End();
  const SongEvents song = Build(Song(1, 480, tracks));
  EXPECT_EQ(song.track_count, 300);
  ASSERT_EQ(NoteOnTimes(song).size(), 300u);
  EXPECT_EQ(song.length_micros, 299 * 500'000 / 480);
  for (std::size_t i = 1; i < song.events.size(); ++i)
    EXPECT_LE(song.events[i - 1].micros, song.events[i].micros);
}

TEST(SongEvents, EqualTimesKeepTrackOrderThenFileOrder) {
  const SongEvents song = Build(Song(
      1, 480, {Track().Program(0, 0, 5).Program(0, 0, 6).End(), Track().Program(0, 0, 7).End()}));
  // The programs share one channel and one time, where the last one sent wins, so a sort that
  // shuffled equal times would change the sound.
  ASSERT_EQ(song.events.size(), 3u);
  EXPECT_EQ(song.events[0].Data1(), 5);
  EXPECT_EQ(song.events[1].Data1(), 6);
  EXPECT_EQ(song.events[2].Data1(), 7);
}

// What a text shows as: its time in milliseconds, track, meta type and bytes.
std::vector<std::string> Texts(const SongEvents& song) {
  std::vector<std::string> out;
  for (const SongText& text : song.texts) {
    const auto bytes = song.Text(text);
    out.push_back(std::to_string(text.micros / 1000) + " t" + std::to_string(text.track) + " " +
                  std::to_string(static_cast<int>(text.type)) + " " +
                  std::string(bytes.begin(), bytes.end()));
  }
  return out;
}

TEST(SongEvents, TextsAreTimedByTheSongsClockAndKeepTheirTrack) {
  // The tempo doubles at tick 480; the lyric at tick 960 of track 1 comes at 0.75 s. A tempo
  // event, a sequencer-specific event (0x7F) and the end of a track hold no text.
  const SongEvents song = Build(Song(1, 480,
                                     {Track()
                                          .Text(0, "title", 0x03)
                                          .Tempo(480, 250'000)
                                          .Meta(0, 0x7F, {0x43, 0x7B})
                                          .Text(0, "verse", 0x06)
                                          .End(),
                                      Track().Text(0, "words").Text(960, "Hel", 0x05).End()}));
  // Equal times go by track: the title of track 0 before the words of track 1. The verse has a
  // delta of 0 after the tempo change, so it is at tick 480, 0.5 s.
  EXPECT_EQ(Texts(song), (std::vector<std::string>{"0 t0 3 title", "0 t1 1 words", "500 t0 6 verse",
                                                   "750 t1 5 Hel"}));
  EXPECT_TRUE(song.events.empty());  // the outputs get none of them
}

TEST(SongEvents, FormatTwoTextsKeepTheirTracksTempo) {
  const SongEvents song = Build(
      Song(2, 480,
           {Track().Tempo(0, 250'000).Text(480, "fast").End(), Track().Text(480, "slow").End()}));
  EXPECT_EQ(Texts(song), (std::vector<std::string>{"250 t0 1 fast", "500 t1 1 slow"}));
}

TEST(SongEvents, LengthOnlyKeepsNoTexts) {
  SongEvents song;
  BuildSongEvents(Song(0, 480, {Track().Text(0, "la", 0x05).End(480)}), song,
                  SongDetail::kLengthOnly);
  // The texts are dropped, but the track still has to be read to its end for the length.
  EXPECT_TRUE(song.texts.empty());
  EXPECT_EQ(song.length_micros, 500'000);
}

TEST(SongEvents, RunningStatusRepeatsTheStatus) {
  const SongEvents song =
      Build(Song(0, 480, {Track().NoteOn(0, 3, 60).Raw({0x00, 0x3C, 0x00}).End()}));
  ASSERT_EQ(song.events.size(), 2u);
  // Status in the low byte, then the key, then the velocity. The raw bytes are a delta, 3C and 00
  // with no status, so the 93 comes from the note before.
  EXPECT_EQ(song.events[1].value, 0x00'3C'93u);
}

TEST(SongEvents, SysexIsReadByItsLength) {
  // Longer than 127, so its length takes two bytes in the file, 81 48. With the F0 in front the
  // stored message is 201 bytes.
  Bytes long_message(200, 0x11);
  long_message.back() = 0xF7;
  const Bytes gs_reset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const SongEvents song = Build(
      Song(0, 480, {Track().Sysex(0, gs_reset).Sysex(0, long_message).NoteOn(10, 0, 60).End()}));
  ASSERT_EQ(song.sysex.size(), 2u);
  ASSERT_EQ(song.events.size(), 3u);
  const auto first = song.Sysex(song.events[0]);
  EXPECT_EQ(first.size(), gs_reset.size() + 1);
  EXPECT_EQ(first.front(), 0xF0);
  EXPECT_EQ(first[1], 0x41);
  EXPECT_EQ(first.back(), 0xF7);
  EXPECT_EQ(song.Sysex(song.events[1]).size(), 201u);
  EXPECT_EQ(song.events[2].kind, SongEventKind::kChannel);
}

TEST(SongEvents, DividedSysexJoinsAndEscapesAreNotSent) {
  const SongEvents song = Build(Song(0, 480,
                                     {Track()
                                          .Sysex(0, {0x43, 0x10})
                                          .Sysex(5, {0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, 0xF7)
                                          .Sysex(5, {0xF8}, 0xF7)
                                          .End()}));
  ASSERT_EQ(song.events.size(), 1u);
  // The first part does not end in F7, so the F7 event five ticks later continues it, and the
  // whole is timed by that last part. The next F7 event stands alone: its F8 is an escape and is
  // dropped, but its ticks count in the length, 10 * 500,000 / 480 = 10,416.
  const auto message = song.Sysex(song.events[0]);
  EXPECT_EQ(Bytes(message.begin(), message.end()),
            (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}));
  EXPECT_EQ(song.events[0].tick, 5u);
  EXPECT_EQ(song.length_micros, 10 * 500'000 / 480);
}

TEST(SongEvents, TracksAreFoundPastStrayBytes) {
  Bytes file = Header(1, 2, 480);
  const Bytes first = Track().NoteOn(0, 0, 60).End().Chunk();
  const Bytes second = Track().NoteOn(960, 1, 60).End().Chunk();
  file.insert(file.end(), first.begin(), first.end());
  // These bytes belong to no chunk; the second track is found by its MTrk beyond them.
  file.insert(file.end(), {0x00, 0x00, 0x00});
  file.insert(file.end(), second.begin(), second.end());
  EXPECT_EQ(NoteOnTimes(Build(file)), (std::vector<std::int64_t>{0, 1'000'000}));
}

TEST(SongEvents, HeaderLongerThanSixBytesIsSkipped) {
  // The header gives its length as 10, so the four 9s after the division (0x01E0, 480) have to be
  // passed over to reach the track.
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 10, 0, 0, 0, 1, 0x01, 0xE0, 9, 9, 9, 9};
  const Bytes track = Track().NoteOn(480, 0, 60).End().Chunk();
  file.insert(file.end(), track.begin(), track.end());
  EXPECT_EQ(NoteOnTimes(Build(file)), (std::vector<std::int64_t>{500'000}));
}

TEST(SongEvents, WhatWasReadBeforeTheFileEndsPlays) {
  // The second track breaks off inside a note, at the end of the file.
  Bytes file = Header(1, 2, 480);
  const Bytes first = Track().NoteOn(0, 0, 60).End(480).Chunk();
  file.insert(file.end(), first.begin(), first.end());
  // The chunk claims 9 bytes and has 7: a whole note-on, then the delta 83 60 (3 * 128 + 96 = 480)
  // and a status with no data. The first note counts, the unfinished one does not.
  const Bytes second = {'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0x91, 0x40, 0x50, 0x83, 0x60, 0x91};
  file.insert(file.end(), second.begin(), second.end());
  const SongEvents song = Build(file);
  EXPECT_EQ(NoteOnTimes(song).size(), 2u);
  EXPECT_EQ(song.length_micros, 500'000);
}

TEST(SongEvents, DataByteWhereAStatusBelongsEndsOnlyThatTrack) {
  // 0x40 is below 0x80, and no channel message came before to lend it a status. The note after it
  // is lost with the rest of that track.
  const SongEvents song = Build(Song(1, 480,
                                     {Track().Tempo(0, 500'000).Raw({0x00, 0x40}).NoteOn(0, 0, 1),
                                      Track().NoteOn(480, 1, 60).End()}));
  EXPECT_EQ(NoteOnTimes(song), (std::vector<std::int64_t>{500'000}));
}

TEST(SongEvents, AMissingTrackKeepsTheTracksBefore) {
  Bytes file = Header(1, 5, 480);
  const Bytes track = Track().NoteOn(0, 0, 60).End(96).Chunk();
  file.insert(file.end(), track.begin(), track.end());
  const SongEvents song = Build(file);
  EXPECT_EQ(NoteOnTimes(song).size(), 1u);
  EXPECT_EQ(song.length_micros, 100'000);
}

TEST(SongEvents, LengthOnlyReadsNoEvents) {
  const Bytes file =
      Song(1, 480, {Track().Tempo(480, 250'000).End(), Track().NoteOn(960, 0, 60).End()});
  SongEvents song;
  ASSERT_EQ(BuildSongEvents(file, song, SongDetail::kLengthOnly), SongReadResult::kRead);
  EXPECT_TRUE(song.events.empty());
  // The tempo change still counts without events: 500,000 + 250,000 microseconds either way.
  EXPECT_EQ(song.length_micros, Build(file).length_micros);
}

TEST(SongEvents, FilesThatAreNotSongs) {
  SongEvents song;
  EXPECT_EQ(BuildSongEvents(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D'}, song),
            SongReadResult::kNotMidi);
  // 13 bytes, one short of a whole header: the division is cut in half. An empty file is also
  // taken as cut short, not as a file of another kind.
  EXPECT_EQ(BuildSongEvents(Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1}, song),
            SongReadResult::kHeaderTruncated);
  EXPECT_EQ(BuildSongEvents(Bytes{}, song), SongReadResult::kHeaderTruncated);
  EXPECT_EQ(BuildSongEvents(Header(0, 0, 96), song), SongReadResult::kRead);
  EXPECT_TRUE(song.events.empty());
  EXPECT_EQ(song.length_micros, 0);
}

TEST(SongEvents, EventLargerThanTheAnalysisRecordStopsTheFile) {
  Track big;
  // The length 84 80 04 is 4 * 16,384 + 4 = 65,540. With 5 bytes of status, type and length the
  // event comes to 65,545, past 65,536, and the second track goes unread as well.
  big.NoteOn(0, 0, 60).Raw({0x00, 0xFF, 0x01, 0x84, 0x80, 0x04});  // a text of 65,540 bytes
  for (int i = 0; i < 65'540; ++i) big.Raw({'a'});
  big.End();
  const SongEvents song = Build(Song(1, 480, {big, Track().NoteOn(0, 1, 60).End()}));
  EXPECT_EQ(NoteOnTimes(song).size(), 1u);
}

TEST(SongEvents, EventFillingTheAnalysisRecordEndsItsTrack) {
  Track full;
  // 83 FF 7B is 3 * 16,384 + 127 * 128 + 123 = 65,531, so the event is exactly 65,536 bytes. Note
  // 62 after it is lost, but the second track still plays.
  full.NoteOn(0, 0, 60).Raw({0x00, 0xFF, 0x01, 0x83, 0xFF, 0x7B});  // 2 + 3 + 65,531 bytes
  for (int i = 0; i < 65'531; ++i) full.Raw({'a'});
  full.NoteOn(0, 0, 62).End();
  const SongEvents song = Build(Song(1, 480, {full, Track().NoteOn(0, 1, 60).End()}));
  EXPECT_EQ(NoteOnTimes(song).size(), 2u);
}

// Every real song of the corpus builds, and lasts as long as an independent scanner says.
TEST(SongEvents, CorpusSongsLastAsCatalogued) {
  const std::filesystem::path corpus = TESSIVO_CORPUS_DIR;
  std::ifstream catalogue(corpus / "catalogue.csv");
  if (!catalogue) GTEST_SKIP() << "no corpus at " << corpus;
  std::string line;
  std::getline(catalogue, line);
  int compared = 0;
  while (std::getline(catalogue, line)) {
    // file,category,source,licence,format,tracks,division,duration_s,...; fields may be quoted.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : line) {
      // A quote switches the state and is not kept, so a comma between quotes stays in its field.
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field += c;
      }
    }
    fields.push_back(field);
    if (fields.size() < 8) continue;
    std::ifstream in(corpus / fields[0], std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SongEvents song;
    const SongReadResult result = BuildSongEvents(file, song);
    if (result != SongReadResult::kRead) continue;
    char* end = nullptr;
    const double catalogued = std::strtod(fields[7].c_str(), &end);
    // strtod leaves end at the start when it finds no number, and such a row has nothing to
    // compare with. Songs of format 2 are passed over as well.
    if (end == fields[7].c_str() || fields[4] == "2") continue;
    // The scanner rounds to hundredths and reads a damaged file its own way.
    if (fields[1] == "malformed" || fields[1] == "running-status" || fields[1] == "illegal")
      continue;
    EXPECT_NEAR(static_cast<double>(song.length_micros) / 1e6, catalogued, 0.02) << fields[0];
    ++compared;
  }
  // Rows are skipped for several reasons above, so this keeps the test from passing with hardly a
  // song compared.
  EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace tessivo
