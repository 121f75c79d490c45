/*
 * Builds small songs in memory, writes them to one temporary path and checks what the scan reports
 * about them. The songs go through ScanFile, whose report is checked field by field or as the text
 * ToJson and ToSummary make of it; WriteJson, which takes the path itself, is compared with that
 * same text. The fixture's path is shared by a whole test, so a second Write replaces the song and
 * a report has to be taken before it.
 */
#include "scan_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "riff_builder.h"
#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

class ScanReportTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    Window = {};
    // The process id keeps test programs running at the same time off each other's file; tests
    // within one process reuse the name one after another.
    path = fs::temp_directory_path() / ("tessivo-scan-" + std::to_string(::getpid()) + ".mid");
  }
  void TearDown() override {
    // Removing a file that isn't there is no error, so a test that never calls Write ends normally
    // too.
    fs::remove(path);
    SongTest::TearDown();
  }
  // The stream is a temporary, flushed and closed at the end of the statement, so the song is
  // complete on disk before a scan opens it. Opening truncates, so nothing of a longer earlier
  // song remains.
  void Write(const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  fs::path path;
};

TEST_F(ScanReportTest, JsonCarriesTheAnalysis) {
  // The tracks last 15 + 5 = 20 ticks and the expected length is 2000 ms, so with a division of 0
  // a tick takes 100 ms. The program change at tick 15 falls at 1500 ms and opens the segment that
  // starts at second 1. Channel 10 plays no note: its program 0 appears in that segment's
  // programs, but it gets no row.
  Write(Smf(1, 0,
            {Track()
                 .Sysex(0, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})
                 .Text(0, "say \"hi\"\x01")
                 .End(),
             Track().Program(0, 2, 40).Program(15, 9, 0).NoteOn(0, 2, 60).End(5)}));
  const std::string json = scan::ToJson(scan::ScanFile(path.string()));
  const std::string expected_tail =
      "\"loaded\":true,\"analysisError\":0,\"standard\":2,\"indicator\":\"XG - "
      "Yamaha\",\"standardEvidence\":{\"kind\":\"XG reset\",\"track\":1,\"ms\":0},"
      "\"maxPoly\":1,"
      "\"trackCount\":2,\"division\":0,\"lengthMs\":2000,\"textEncoding\":\"UTF-8\","
      "\"text\":[\"say \\\"hi\\\"\\u0001  \"],"
      "\"segments\":[{\"start\":0,\"programs\":[null,null,40,null,null,null,null,null,null,null,"
      "null,null,null,null,null,null],"
      "\"rows\":[{\"channel\":3,\"text\":\"03. Violin\",\"picture\":93,\"msb\":0,\"lsb\":0,"
      "\"program\":40}],\"standard\":2},"
      "{\"start\":1,\"programs\":[null,null,40,null,null,null,null,null,null,0,null,null,null,"
      "null,null,null],"
      "\"rows\":[{\"channel\":3,\"text\":\"03. Violin\",\"picture\":93,\"msb\":0,\"lsb\":0,"
      "\"program\":40}],\"standard\":2}]}";
  // The path holds the process id and differs from run to run, so the comparison starts at the
  // "loaded" key; the line below checks how the object begins.
  EXPECT_NE(json.find(expected_tail), std::string::npos) << json;
  EXPECT_EQ(json.rfind("{\"path\":", 0), 0u);
}

// The command writes a busy song's JSON in pieces as it goes: the same text as the report's.
TEST_F(ScanReportTest, JsonWrittenInPiecesIsTheReportsJson) {
  Track busy;
  for (int channel = 0; channel < 4; ++channel) busy.NoteOn(0, channel, 60);
  // At 96 ticks a quarter and the default tempo, 192 ticks are one second, so each pass changes a
  // program in a new second. The notes at the start make the four channels sounding ones.
  for (int second = 1; second < 600; ++second) {
    busy.Program(192, second % 4, second % 128).Text(0, second % 7 == 0 ? "caf\xc3\xa9" : "x");
  }
  Write(Smf(0, 96, {busy.End()}));
  // ToJson ends without a newline and WriteJson adds one.
  const std::string whole = scan::ToJson(scan::ScanFile(path.string())) + "\n";
  // Guards the test itself: a song whose JSON fitted in one piece would prove nothing about
  // joining pieces.
  ASSERT_GT(whole.size(), 2 * scan::kJsonPiece);

  std::string written;
  int pieces = 0;
  EXPECT_TRUE(scan::WriteJson(path.string(), nullptr, [&](std::string_view piece) {
    written += piece;
    ++pieces;
    return true;
  }));
  EXPECT_EQ(written, whole);
  EXPECT_GT(pieces, 1);

  // A refused piece (a full disk) ends the writing and is reported.
  int offered = 0;
  EXPECT_FALSE(scan::WriteJson(path.string(), nullptr, [&](std::string_view) {
    ++offered;
    return false;
  }));
  EXPECT_EQ(offered, 1);

  // A nearly empty song must still be handed over in full, though it has little to fill a piece
  // with.
  Write(Smf(0, 96, {Track().End()}));
  written.clear();
  EXPECT_TRUE(scan::WriteJson(path.string(), nullptr, [&](std::string_view piece) {
    written += piece;
    return true;
  }));
  EXPECT_EQ(written, scan::ToJson(scan::ScanFile(path.string())) + "\n");
}

TEST_F(ScanReportTest, ARiffMidiFileReportsTheSongInsideIt) {
  const Bytes song =
      Smf(0, 96, {Track().Text(0, "inside").Program(0, 0, 40).NoteOn(0, 0, 60).End(192)});
  Write(song);
  const std::string bare = scan::ToJson(scan::ScanFile(path.string()));
  // The LIST chunk stands before the data chunk, so the reader has to pass over it to find the
  // song. Both scans use the same path, which is part of the JSON and would otherwise make the
  // texts differ.
  Write(RiffForm("RMID", {RiffChunk("LIST", {'I', 'N', 'F', 'O'}), RiffChunk("data", song)}));
  const std::string wrapped = scan::ToJson(scan::ScanFile(path.string()));
  EXPECT_EQ(wrapped, bare);
  EXPECT_NE(wrapped.find("\"analysisError\":0,"), std::string::npos) << wrapped;
  EXPECT_NE(wrapped.find("\"lengthMs\":1000,"), std::string::npos) << wrapped;

  // Without a data chunk the file is still read, so loaded stays true and only the analysis fails.
  Write(RiffForm("RMID", {RiffChunk("LIST", {'I', 'N', 'F', 'O'})}));
  const scan::Report empty = scan::ScanFile(path.string());
  EXPECT_TRUE(empty.loaded);
  EXPECT_EQ(empty.analysis_error, kErrorNotMidi);
}

TEST_F(ScanReportTest, ARiffMidiFilesOwnTitleAndArtistAreReportedInTheEncodingItNames) {
  const Bytes song = Smf(0, 96, {Track().Text(0, "track name", 0x03).NoteOn(0, 0, 60).End(192)});
  // Packs the texts as chunks of their own inside a single LIST chunk, whose body opens with the
  // INFO type.
  const auto info = [](std::initializer_list<std::pair<const char*, std::string_view>> texts) {
    Bytes body{'I', 'N', 'F', 'O'};
    for (const auto& [id, text] : texts)
      Append(body, RiffChunk(id, Bytes(text.begin(), text.end())));
    return RiffChunk("LIST", body);
  };
  // "Ongaku" in Shift_JIS, as the file says.
  Write(RiffForm(
      "RMID",
      {RiffChunk("data", song),
       info({{"INAM", "\x89\xB9\x8A\x79"}, {"IART", "Kenet & Rez\0"}, {"IENC", "Shift_JIS"}})}));
  const scan::Report report = scan::ScanFile(path.string());
  EXPECT_EQ(report.title, "\xE9\x9F\xB3\xE6\xA5\xBD");
  EXPECT_EQ(report.artist, "Kenet & Rez");
  const std::string json = scan::ToJson(report);
  EXPECT_NE(json.find("\"title\":\"\xE9\x9F\xB3\xE6\xA5\xBD\",\"artist\":\"Kenet & Rez\""),
            std::string::npos)
      << json;
  EXPECT_NE(scan::ToSummary(report).find("  artist: Kenet & Rez\n"), std::string::npos);

  // A bare song has neither.
  Write(song);
  // The song still has its track name (meta type 0x03), which therefore doesn't stand in for a
  // title; the key is left out, not written empty.
  EXPECT_EQ(scan::ToJson(scan::ScanFile(path.string())).find("\"title\""), std::string::npos);
}

// Every segment lists its rows as the window shows them there, with the bank effects.
TEST_F(ScanReportTest, SegmentsListTheirRowsAndStandard) {
  // Tick 20 starts the second segment. Channel 5's bank select comes at tick 0, but its program
  // change only at tick 20, so it has no row in the first. Channel 3 plays without a program
  // change and is listed in neither.
  Write(Smf(1, 0,
            {Track()
                 .Bank(0, 0, 0, 64)
                 .Program(0, 0, 0)
                 .NoteOn(0, 0, 60)
                 .Program(0, 9, 25)
                 .NoteOn(0, 9, 36)
                 .Bank(0, 4, 81, 112)
                 .Program(20, 4, 21)
                 .NoteOn(0, 4, 60)
                 .Program(0, 0, 2)
                 .End(),
             Track().NoteOn(0, 2, 60).End()}));
  const scan::Report report = scan::ScanFile(path.string());
  ASSERT_EQ(report.segments.size(), 2u);
  EXPECT_EQ(report.standard, kStandardGm);
  EXPECT_EQ(report.indicator, "GM - Standard");

  const auto& first = report.segments[0].rows;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].channel, 1);
  EXPECT_EQ(first[0].text, "01.  ConcertGrand");
  EXPECT_EQ(first[0].picture, 56);
  EXPECT_EQ(first[1].channel, 10);
  EXPECT_EQ(first[1].text, "10. TR-808");
  EXPECT_EQ(first[1].picture, 87);
  EXPECT_EQ(report.segments[0].standard, kStandardGm);

  const auto& second = report.segments[1].rows;
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].text, "01.  Electric Piano");
  EXPECT_EQ(second[1].channel, 5);
  EXPECT_EQ(second[1].text, "05.  PLG-VL_SqueezeOrg");
  EXPECT_EQ(second[1].picture, 1);
  // Channel 10 has no event at tick 20; its row carries over from the first segment.
  EXPECT_EQ(second[2].text, "10. TR-808");
  // The standard of a segment can differ from the whole song's, which stays GM above.
  EXPECT_EQ(report.segments[1].standard, kStandardXgVl);
}

TEST_F(ScanReportTest, TextIsDecodedOncePerSong) {
  // Windows-1251: "Ой, то не вечер, то не вечер," and "Мне малым-мало спалось,".
  Write(Smf(0, 96,
            {Track()
                 .Text(0,
                       "\xCE\xE9, \xF2\xEE \xED\xE5 \xE2\xE5\xF7\xE5\xF0, \xF2\xEE \xED\xE5 "
                       "\xE2\xE5\xF7\xE5\xF0,",
                       0x05)
                 .Text(0,
                       "\xCC\xED\xE5 \xEC\xE0\xEB\xFB\xEC-\xEC\xE0\xEB\xEE "
                       "\xF1\xEF\xE0\xEB\xEE\xF1\xFC,",
                       0x05)
                 .End()}));
  const scan::Report report = scan::ScanFile(path.string());
  EXPECT_EQ(report.text_encoding, "WINDOWS-1251");
  ASSERT_EQ(report.text.size(), 1u);
  // Both lyric events end up in one string, each followed by two spaces.
  EXPECT_EQ(report.text[0], "Ой, то не вечер, то не вечер,  Мне малым-мало спалось,  ");
  EXPECT_NE(scan::ToJson(report).find("\"text\":[\"Ой, то не вечер"), std::string::npos);
}

TEST_F(ScanReportTest, AFileThatCannotBeReadIsNotLoaded) {
  const scan::Report report = scan::ScanFile((path.string() + ".missing"));
  EXPECT_FALSE(report.loaded);
  EXPECT_TRUE(report.segments.empty());
  // A report that was not loaded can still be turned into JSON and a summary.
  EXPECT_NE(scan::ToJson(report).find("\"loaded\":false"), std::string::npos);
  EXPECT_NE(scan::ToSummary(report).find("not read"), std::string::npos);
}

}  // namespace
}  // namespace tessivo::testing
