#include "smf_reader.h"

#include <gtest/gtest.h>

#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

class ReaderTest : public SongTest {
 protected:
  // Puts track events (no chunk header) into the buffer for ReadEvent.
  void PutEvents(const Bytes& events) {
    PutSong(events);
    Song.EventRecordDirty = kEventRecordSize;  // as if a full record came before
  }
  static Bytes Record() {
    return Bytes(Song.EventRecord.begin(), Song.EventRecord.begin() + Song.EventLength);
  }
};

TEST_F(ReaderTest, ReadVarLenDecodesQuantities) {
  struct Case {
    Bytes bytes;
    std::uint32_t value;
    std::int32_t consumed;
  };
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 0x7F, 1},
      {{0x81, 0x00}, 0x80, 2},
      {{0xC0, 0x00}, 0x2000, 2},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, 5},        // 35 bits: the top ones drop
      {{0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, 0x00000000, 6},  // so does a leading 1
      {{0x81, 0x80}, 0, 2},                                   // cut off by the end: 0
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    PutSong(c.bytes);
    EXPECT_EQ(ReadVarLen(), c.value) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Song.ReadPos, c.consumed) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(ReaderTest, HeaderChunkResults) {
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
    std::int32_t error;
    std::int32_t read_pos;
  };
  Bytes long_header{'M', 'T', 'h', 'd', 0, 0, 0, 10, 0, 1, 0, 3, 0x01, 0xE0, 9, 9, 9, 9};
  Bytes five_bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01};
  Bytes riff{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  const Case cases[] = {
      {"plain header", Header(1, 2, 480), true, kNoError, 14},
      {"length 10: four bytes skipped", long_header, true, kNoError, 18},
      {"RIFF wrapper", riff, false, kErrorNotMidi, 0},
      {"13 bytes", five_bytes, false, kErrorHeaderTruncated, 0},
      {"empty file", {}, false, kErrorHeaderTruncated, 0},
      {"seven bytes", {'M', 'T', 'h', 'd', 0, 0, 0}, false, kErrorHeaderTruncated, 0},
      {"length 0xFFFFFFFF",
       {'M', 'T', 'h', 'd', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
       false,
       kErrorHeaderTruncated,
       0},
  };
  for (const Case& c : cases) {
    PutSong(c.file);
    Song.AnalysisError = kNoError;
    EXPECT_EQ(ReadHeaderChunk(), c.ok) << c.what;
    EXPECT_EQ(Song.AnalysisError, c.error) << c.what;
    if (c.ok) {
      EXPECT_EQ(Song.ReadPos, c.read_pos) << c.what;
    }
  }
  PutSong(long_header);
  ASSERT_TRUE(ReadHeaderChunk());
  EXPECT_EQ(Song.Format, 1);
  EXPECT_EQ(Song.TrackCount, 3);
  EXPECT_EQ(Song.Division, 480);
}

TEST_F(ReaderTest, HeaderShorterThanSixBytesLeavesTheMissingFieldsZero) {
  PutSong({'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 1, 0, 3});
  ASSERT_TRUE(ReadHeaderChunk());
  EXPECT_EQ(Song.TrackCount, 3);
  EXPECT_EQ(Song.Division, 0);
  EXPECT_EQ(Song.ReadPos, 12);
}

TEST_F(ReaderTest, FindTrackChunkSkipsStrayBytesAndReportsMissingTracks) {
  Bytes file = Track().End().Chunk();
  Append(file, {1, 2, 3});
  Append(file, Track().NoteOn(0, 0, 60).NoteOff(0, 0, 60).End().Chunk());
  PutSong(file);
  ASSERT_TRUE(FindTrackChunk());
  EXPECT_EQ(Song.ReadPos, 8);
  Song.ReadPos = 12;  // past the first track's end-of-track event
  ASSERT_TRUE(FindTrackChunk());
  EXPECT_EQ(Song.ReadPos, 12 + 3 + 8);

  // Nothing but padding after the last track: 44 while 16 bytes remain, 43 below 8.
  Bytes padded = Track().End().Chunk();
  Append(padded, Bytes(20, 0));
  PutSong(padded);
  Song.ReadPos = 12;
  EXPECT_FALSE(FindTrackChunk());
  EXPECT_EQ(Song.AnalysisError, kErrorTrackNotFound);
  Song.ReadPos = Song.SongSize - 7;
  EXPECT_FALSE(FindTrackChunk());
  EXPECT_EQ(Song.AnalysisError, kErrorTrackTooShort);
}

TEST_F(ReaderTest, RunningStatusIsStoredAsIfTheStatusStood) {
  PutEvents({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00, 0x05, 0xC1, 0x10, 0x00, 0x11});
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Record(), (Bytes{0x90, 0x3C, 0x40}));
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Record(), (Bytes{0x90, 0x3C, 0x00}));
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.DeltaTicks, 5u);
  EXPECT_EQ(Record(), (Bytes{0xC1, 0x10}));
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Record(), (Bytes{0xC1, 0x11}));
  EXPECT_EQ(ReadEvent(), kReadFailed);  // the file ends where a delta and event belong
}

TEST_F(ReaderTest, ADataByteAfterMetaOrSysexEndsTheTrack) {
  for (const Bytes& events : {Track().Text(0, "hi").Raw({0x00, 0x40}).Events(),
                              Track().Sysex(0, {0x7E, 0xF7}).Raw({0x00, 0x40}).Events()}) {
    PutEvents(events);
    ASSERT_EQ(ReadEvent(), kEventRead);
    EXPECT_EQ(ReadEvent(), kTrackDone);
  }
}

TEST_F(ReaderTest, MetaEventsKeepTheirStoredLengthBytes) {
  PutEvents(Track().Text(0, std::string(200, 'a')).End().Events());
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.EventLength, 204);
  EXPECT_EQ(Song.EventRecord[2], 0x81);
  EXPECT_EQ(Song.EventRecord[3], 0x48);
  EXPECT_EQ(Song.EventRecord[4], 'a');
  EXPECT_EQ(Song.EventRecord[203], 'a');
  ASSERT_EQ(ReadEvent(), kTrackDone);
  // Bytes past the short event read 0, whatever the long one left there.
  EXPECT_EQ(Record(), (Bytes{0xFF, 0x2F, 0x00}));
  EXPECT_EQ(Song.EventRecord[4], 0);
  EXPECT_EQ(Song.EventRecord[203], 0);
}

TEST_F(ReaderTest, SysexIsReadByItsLength) {
  // A GS reset stored whole, the length byte at record byte 1.
  PutEvents({0x00, 0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.EventLength, 12);
  EXPECT_EQ(Record(),
            (Bytes{0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));

  // 200 bytes with data bytes that look like status bytes, then an F7 escape with an F8
  // inside: both read by length, and the next event is still found.
  Bytes body(200, 0x10);
  body[50] = 0x90;
  body.back() = 0xF7;
  PutEvents(Track().Sysex(0, body).Sysex(3, {0xF8, 0x01}, 0xF7).NoteOn(1, 2, 60).Events());
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.EventLength, 1 + 2 + 200);
  EXPECT_EQ(Song.EventRecord[1], 0x81);
  EXPECT_EQ(Song.EventRecord[2], 0x48);
  EXPECT_EQ(Song.EventRecord[202], 0xF7);
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.DeltaTicks, 3u);
  EXPECT_EQ(Record(), (Bytes{0xF7, 0x02, 0xF8, 0x01}));
  ASSERT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Record(), (Bytes{0x92, 60, 100}));
}

TEST_F(ReaderTest, EventsThatDoNotFitOrRunPastTheFileFail) {
  // FF 01, three length bytes, 65,531 data bytes: exactly a full record, whose 16-bit
  // length reads 0.
  PutEvents(Track().Text(0, std::string(65'531, 'x')).Events());
  EXPECT_EQ(ReadEvent(), kEventRead);
  EXPECT_EQ(Song.EventLength, 0);
  EXPECT_EQ(Song.EventRecord[65'535], 'x');

  PutEvents(Track().Text(0, std::string(65'532, 'x')).Events());
  EXPECT_EQ(ReadEvent(), kReadFailed);
  PutEvents(Track().Sysex(0, Bytes(65'533, 0x01)).Events());
  EXPECT_EQ(ReadEvent(), kReadFailed);

  const Bytes cut_short[] = {
      {0x00, 0xFF, 0x01, 0x05, 'a', 'b'},  // meta data
      {0x00, 0xFF, 0x01},                  // meta length
      {0x00, 0xF0, 0x05, 0x41},            // sysex data
      {0x00, 0x90, 0x3C},                  // note data
      {0x00, 0xC0},                        // program data
      {0x81},                              // the delta itself: 0, then no event
  };
  for (const Bytes& events : cut_short) {
    PutEvents(events);
    EXPECT_EQ(ReadEvent(), kReadFailed) << ::testing::PrintToString(events);
  }
}

TEST_F(ReaderTest, OtherSystemStatusesStandAlone) {
  PutEvents({0x00, 0xF4, 0x00, 0xF9, 0x00, 0xF2, 0x01, 0x02, 0x00, 0xF3, 0x05});
  for (const Bytes& expected :
       {Bytes{0xF4}, Bytes{0xF9}, Bytes{0xF2, 0x01, 0x02}, Bytes{0xF3, 0x05}}) {
    ASSERT_EQ(ReadEvent(), kEventRead);
    EXPECT_EQ(Record(), expected);
  }
}

}  // namespace
}  // namespace tessivo::testing
