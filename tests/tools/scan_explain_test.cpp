// What tessivo-scan says about why the song has its standard, what each row asks for and,
// with a SoundFont, what the built-in synthesizer plays for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scan_report.h"
#include "sf2_builder.h"
#include "smf_builder.h"
#include "song_fixture.h"
#include "soundfont_lookup.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

// These payloads start right after the 0xF0 status byte and include the closing 0xF7, which is the
// form a MIDI file stores after a sysex event's length.
const Bytes kGs{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kXg{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
const Bytes kTg300b{0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7};

// Fixture for scans of songs built in memory: each test assembles bytes with Smf and Track, puts
// them in a file through Write and scans that file. ScanSoundingTest extends it with a SoundFont,
// so changes to the folder handling here affect both groups of tests.
class ScanExplainTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    Window = {};
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Tests within one process run one after another and reuse the name, which works because
    // TearDown deletes the folder.
    folder = fs::temp_directory_path() / ("tessivo-explain-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped or failed an assertion, so the folder goes
    // away in those cases too.
    fs::remove_all(folder);
    SongTest::TearDown();
  }
  // The name is fixed, so a second call in the same test replaces the first song. A test that
  // needs two songs at once needs another name. The stem also matters: a song.sf2 in this folder
  // counts as the SoundFont beside the song.
  std::string Write(const Bytes& bytes) {
    const std::string path = (folder / "song.mid").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path and scans the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Returns the raw JSON value of standardEvidence, either null or an object, so the cases can
  // compare it as exact text, including the order of its keys.
  std::string Evidence(const Bytes& song) {
    const std::string json = scan::ToJson(scan::ScanFile(Write(song)));
    const std::string key = "\"standardEvidence\":";
    const std::size_t from = json.find(key) + key.size();
    // The value is cut at the key that follows it, so maxPoly has to stay directly behind
    // standardEvidence in the JSON. Moving either key means changing this helper.
    return json.substr(from, json.find(",\"maxPoly\"") - from);
  }
  fs::path folder;
};

// Times given to Track are deltas from the previous event of that track. With 96 ticks to a
// quarter note and the MIDI file default of 120 beats per minute, 96 ticks last 500 ms, so 48
// ticks give 250 ms, 480 give 2500 ms, and 10 give 52.08 ms, reported as 52.
TEST_F(ScanExplainTest, EvidenceNamesTheDecidingEvent) {
  struct Case {
    const char* what;
    Bytes song;
    const char* evidence;
  };
  // In the second case the resets lie at 0 and 500 ms in track 1, 1000 ms in track 2 and 250 ms in
  // track 3. Track 3 wins although its reset is not the latest in time: the order of tracks in the
  // file decides, not the clock. Channels are zero-based in the builder and one-based in the
  // evidence, so builder channel 5 is reported as 6.
  const Case cases[] = {
      {"no reset", Smf(0, 96, {Track().Program(0, 0, 0).NoteOn(0, 0, 60).End()}), "null"},
      {"resets in several tracks: the last read",
       Smf(1, 96,
           {Track().Sysex(0, kGs).Sysex(96, kXg).End(), Track().Sysex(192, kTg300b).End(),
            Track().Sysex(48, kGs).End()}),
       "{\"kind\":\"GS reset\",\"track\":3,\"ms\":250}"},
      {"an XG reset late in the first track",
       Smf(1, 96, {Track().Sysex(0, kGs).Sysex(480, kXg).End(), Track().NoteOn(0, 0, 60).End()}),
       "{\"kind\":\"XG reset\",\"track\":1,\"ms\":2500}"},
      {"TG300B", Smf(0, 96, {Track().Sysex(10, kTg300b).End()}),
       "{\"kind\":\"TG300B reset\",\"track\":1,\"ms\":52}"},
      // Channels 2 and 6 have banks with an effect: the higher one is shown last and decides.
      {"a bank decides over the reset",
       Smf(1, 96,
           {Track().Sysex(0, kXg).End(), Track()
                                             .Bank(0, 1, 121, 1)
                                             .Program(0, 1, 0)
                                             .NoteOn(0, 1, 60)
                                             .Bank(0, 5, 81, 112)
                                             .Program(0, 5, 21)
                                             .NoteOn(0, 5, 60)
                                             .End()}),
       "{\"kind\":\"bank\",\"channel\":6,\"msb\":81,\"lsb\":112}"},
      // A bank acts only through a row: a channel without notes shows none.
      {"a bank on a channel with no row",
       Smf(0, 96, {Track().Bank(0, 3, 121, 2).Program(0, 3, 0).End()}), "null"},
      // The evidence is that of the first rows; a later segment's bank does not make it.
      {"a bank first shown in a later segment",
       Smf(0, 96,
           {Track()
                .Sysex(0, kGs)
                .Program(0, 0, 0)
                .NoteOn(0, 0, 60)
                .Bank(0, 2, 33, 0)
                .Program(960, 2, 5)
                .NoteOn(0, 2, 60)
                .End()}),
       "{\"kind\":\"GS reset\",\"track\":1,\"ms\":0}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Evidence(c.song), c.evidence) << c.what;
}

// The rows' requests as the analysis keeps them, on the cases where the row's text and
// picture come from different places.
TEST_F(ScanExplainTest, RowsTellWhatTheirChannelAsksFor) {
  // No lookup is passed here, so the rows carry only what the song asks for. The program change
  // 192 ticks in, on builder channel 3, is what opens the second segment.
  const scan::Report report = scan::ScanFile(
      Write(Smf(0, 96,
                {Track()
                     .Bank(0, 0, 127, 0)  // a drum bank on channel 1
                     .Program(0, 0, 0)
                     .NoteOn(0, 0, 36)
                     .Control(0, 1, 32, 1)  // a non-zero LSB alone
                     .Program(0, 1, 0)
                     .NoteOn(0, 1, 60)
                     .Program(0, 2, 30)  // a program but no notes: no row
                     .Bank(0, 9, 8, 0)   // channel 10 on a GS variation bank: a name, a kit picture
                     .Program(0, 9, 25)
                     .NoteOn(0, 9, 36)
                     .Bank(0, 3, 0, 3)  // the last bank select holds for the whole song
                     .Program(0, 3, 16)
                     .NoteOn(0, 3, 60)
                     .Program(96 * 2, 3, 17)
                     .Bank(0, 3, 0, 8)
                     .End()})));
  // The channel is one-based, as in the report, while the builder calls above count from zero.
  struct Expected {
    int channel, msb, lsb, program;
    const char* text;
    int picture;
  };
  // Rows come in channel order, not in the order of the events: channel 4 stands before channel 10
  // although its events are written later. Channel 4 shows LSB 8 in both segments, even though
  // that bank select follows the program change at tick 192 and LSB 3 was in force at the start.
  // Only its program differs, 16 and then 17.
  const std::vector<std::vector<Expected>> segments = {
      {{1, 127, 0, 0, "01.  Standard Kit", 73},
       {2, 0, 1, 0, "02.  Grand Piano", 56},
       {4, 0, 8, 16, "04.  Hammond Organ", 52},
       {10, 8, 0, 25, "10.  12-str.Gt", 87}},
      {{1, 127, 0, 0, "01.  Standard Kit", 73},
       {2, 0, 1, 0, "02.  Grand Piano", 56},
       {4, 0, 8, 17, "04.  Percussive Organ", 52},
       {10, 8, 0, 25, "10.  12-str.Gt", 87}},
  };
  // The sizes are asserted, here and for the rows below, because the loops index the report and
  // the expected table in parallel. A mismatch has to stop the test before an index runs past the
  // end.
  ASSERT_EQ(report.segments.size(), segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& rows = report.segments[k].rows;
    ASSERT_EQ(rows.size(), segments[k].size()) << "segment " << k;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const Expected& e = segments[k][r];
      EXPECT_EQ(rows[r].channel, e.channel) << k << "/" << r;
      EXPECT_EQ(rows[r].msb, e.msb) << k << "/" << r;
      EXPECT_EQ(rows[r].lsb, e.lsb) << k << "/" << r;
      EXPECT_EQ(rows[r].program, e.program) << k << "/" << r;
      EXPECT_EQ(rows[r].text, e.text) << k << "/" << r;
      EXPECT_EQ(rows[r].picture, e.picture) << k << "/" << r;
    }
  }
  const std::string json = scan::ToJson(report);
  // The closing brace right after the program is part of the check: without a SoundFont, program
  // is the last key of a row.
  EXPECT_NE(
      json.find("{\"channel\":10,\"text\":\"10.  12-str.Gt\",\"picture\":87,\"msb\":8,\"lsb\":0,"
                "\"program\":25}"),
      std::string::npos)
      << json;
  EXPECT_EQ(json.find("\"sounding\""), std::string::npos) << "asked for without a SoundFont";
}

// Adds a small SoundFont and an opened lookup to the song folder. Passing lookup.get() to ScanFile
// is what fills the sounding member of the rows.
class ScanSoundingTest : public ScanExplainTest {
 protected:
  void SetUp() override {
    ScanExplainTest::SetUp();
    // The file must not be called song.sf2, or it would also be taken as the SoundFont beside the
    // song that Write creates.
    soundfont = (folder / "fixture.sf2").string();
    // Each preset is a name, a bank and a program, with drum kits in bank 128. The gaps matter as
    // much as the entries: there is no bank 112, no program 50 and no kit 25, so requests for them
    // have to be answered by something else. Room covers only keys 35 to 50, which makes it the
    // kit that borrows its other keys from Standard.
    WriteSf2File(soundfont, {{"Grand", 0, 0},
                             {"Rhodes EP", 0, 4},
                             {"Violin", 0, 40},
                             {"GS Detuned EP", 8, 4},
                             {"XG Slow Violin", 3, 40},
                             {"Standard", 128, 0},
                             {"Room", 128, 8, {{35, 50}}}});
    std::string error;
    std::string problems;
    lookup = scan::OpenSoundFonts({soundfont}, error, problems);
    // A build without a synthesizer cannot answer these questions, so the tests are skipped rather
    // than failed. The check relies on the wording of the error; any other error reaches the
    // assertion below and fails.
    if (!lookup && error.find("no synthesizer") != std::string::npos) GTEST_SKIP() << error;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use lookup
    // without checking it again.
    ASSERT_TRUE(lookup) << error;
  }
  std::string soundfont;
  // Destroyed with the fixture object, which is after TearDown has removed the folder and the
  // SoundFont in it.
  std::unique_ptr<scan::SoundingLookup> lookup;
};

// Each row: a match, an XG variation the SoundFont lacks, a program it lacks, a drum kit it
// lacks, a drum kit it has; after an XG reset, which switches the synth to XG banks.
TEST_F(ScanSoundingTest, EveryRowSaysWhatSoundsAndWhetherItFallsBack) {
  const scan::Report report = scan::ScanFile(Write(Smf(0, 96,
                                                       {Track()
                                                            .Sysex(0, kXg)
                                                            .Bank(0, 0, 0, 3)
                                                            .Program(0, 0, 40)
                                                            .NoteOn(0, 0, 60)
                                                            .Bank(0, 1, 0, 112)
                                                            .Program(0, 1, 4)
                                                            .NoteOn(0, 1, 60)
                                                            .Program(0, 2, 50)
                                                            .NoteOn(0, 2, 60)
                                                            .Program(0, 9, 25)
                                                            .NoteOn(0, 9, 36)
                                                            .Program(192, 9, 8)
                                                            .End()})),
                                             lookup.get());
  ASSERT_EQ(report.segments.size(), 2u);
  const auto& first = report.segments[0].rows;
  ASSERT_EQ(first.size(), 4u);
  // With the synth in XG mode the LSB picks the bank. Channel 1 asks for LSB 3, program 40 and
  // gets bank 3 exactly. Channel 2 asks for LSB 112, program 4 and gets the same program in bank
  // 0; this capital tone does not count as a fallback. Program 50 exists in no bank, so channel 3
  // gets the first preset, and kit 25 is replaced by Standard; both of these are fallbacks.
  const SoundingPreset expected[] = {{3, 40, "XG Slow Violin", false},
                                     {0, 4, "Rhodes EP", false, "capital tone"},
                                     {0, 0, "Grand", true, "first preset"},
                                     {128, 0, "Standard", true, "Standard kit"}};
  for (std::size_t r = 0; r < first.size(); ++r) {
    // Stops before the dereference below if a row has no preset.
    ASSERT_TRUE(first[r].sounding) << r;
    EXPECT_EQ(*first[r].sounding, expected[r]) << r << ": " << first[r].sounding->name;
  }
  // Row 3 is channel 10 again, now after its change to program 8 at tick 192.
  ASSERT_TRUE(report.segments[1].rows[3].sounding);
  // The fields are positional, in the order of the JSON keys: bank, program, name, fallback,
  // match, origin, keys_from_standard_kit. The two strings before the last value are there so that
  // true reaches the final flag.
  EXPECT_EQ(*report.segments[1].rows[3].sounding,
            (SoundingPreset{128, 8, "Room", false, "", "", true}));
  EXPECT_NE(scan::ToSummary(report).find(
                "(plays Room, bank 128 program 8, keys it lacks from the Standard kit)"),
            std::string::npos)
      << scan::ToSummary(report);

  const std::string json = scan::ToJson(report);
  std::string written;
  // WriteJson gets the path and the lookup, not the finished report, so the song file must still
  // be there. It delivers the text in pieces, and the callback returns true to accept each one.
  EXPECT_TRUE(scan::WriteJson(report.path, lookup.get(), [&](std::string_view piece) {
    written += piece;
    return true;
  }));
  // Put together, the pieces must equal the ToJson text plus one final newline, which ties the two
  // ways of output to each other.
  EXPECT_EQ(written, json + "\n");
  EXPECT_NE(json.find("\"program\":4,\"sounding\":{\"bank\":0,\"program\":4,\"name\":\"Rhodes "
                      "EP\",\"fallback\":false,\"match\":\"capital tone\",\"origin\":\"stack\","
                      "\"keys_from_standard_kit\":false}}"),
            std::string::npos)
      << json;
  // Each summary line gives the requested name first and the preset that plays in parentheses. An
  // exact match adds no reason, while a replacement names its own, here the capital tone.
  EXPECT_NE(scan::ToSummary(report).find("01.  Violin  (plays XG Slow Violin, bank 3 program 40)\n"
                                         "    02.  Rhodes Piano  (plays Rhodes EP, bank 0 "
                                         "program 4, capital tone)"),
            std::string::npos)
      << scan::ToSummary(report);
}

// Without a reset the synth stays in its GS bank selection: the same request is answered from
// the MSB, and the XG variation is not reached.
TEST_F(ScanSoundingTest, WithoutAnXgResetTheSynthReadsTheBankAsGs) {
  const scan::Report report = scan::ScanFile(
      Write(Smf(0, 96, {Track().Bank(0, 0, 0, 3).Program(0, 0, 40).NoteOn(0, 0, 60).End()})),
      lookup.get());
  ASSERT_EQ(report.segments.size(), 1u);
  ASSERT_TRUE(report.segments[0].rows[0].sounding);
  // The MSB is 0, so bank 0, program 40 answers. That is the plain Violin, although the SoundFont
  // does hold bank 3, program 40, and it counts as a match, not a fallback.
  EXPECT_EQ(*report.segments[0].rows[0].sounding, (SoundingPreset{0, 40, "Violin", false}));
}

TEST_F(ScanSoundingTest, ASoundFontWithoutDrumKitsLeavesTheDrumsSilent) {
  const std::string drumless = (folder / "drumless.sf2").string();
  // The only preset is melodic, so this also shows that a drum channel does not fall back to the
  // first preset as a melodic channel does.
  WriteSf2File(drumless, {{"Grand", 0, 0}});
  std::string error;
  std::string problems;
  const auto drumless_lookup = scan::OpenSoundFonts({drumless}, error, problems);
  ASSERT_TRUE(drumless_lookup) << error;
  const scan::Report report = scan::ScanFile(
      Write(Smf(0, 96, {Track().Program(0, 9, 0).NoteOn(0, 9, 36).End()})), drumless_lookup.get());
  ASSERT_EQ(report.segments.size(), 1u);
  EXPECT_FALSE(report.segments[0].rows[0].sounding);
  // The row itself stays, and its sounding key is present with the value null. That differs from a
  // scan without a SoundFont, where the key is left out altogether.
  EXPECT_NE(scan::ToJson(report).find("\"program\":0,\"sounding\":null}"), std::string::npos);
}

TEST_F(ScanSoundingTest, ASoundFontThatCannotBeLoadedIsRefused) {
  std::string error;
  std::string problems;
  const std::string missing = (folder / "missing.sf2").string();
  // With no SoundFont left to play from, the result is empty and the reason arrives in error.
  EXPECT_FALSE(scan::OpenSoundFonts({missing}, error, problems));
  EXPECT_NE(error.find(missing + " cannot be opened"), std::string::npos) << error;
  const std::string not_a_soundfont = (folder / "not-a-soundfont.sf2").string();
  std::ofstream(not_a_soundfont) << "RIFF but not really";
  EXPECT_FALSE(scan::OpenSoundFonts({not_a_soundfont}, error, problems));
  // Only the start of the message is checked, since the file exists and the reason differs from
  // that of a missing one.
  EXPECT_NE(error.find(not_a_soundfont + " cannot be"), std::string::npos) << error;
}

// A SoundFont of the song's name beside it goes on top for that song, and says so.
TEST_F(ScanSoundingTest, ASoundFontBesideTheSongGoesOnTopForIt) {
  const std::string song = Write(Smf(0, 96, {Track().Program(0, 0, 40).NoteOn(0, 0, 60).End()}));
  const std::string beside = std::filesystem::path(song).replace_extension(".sf2").string();
  WriteSf2File(beside, {{"Song Violin", 0, 40}});
  const scan::Report report = scan::ScanFile(song, lookup.get());
  // The report is complete by now, so the checks below do not need the file. It is removed here so
  // that the second scan, with the same lookup, shows that the song's SoundFont does not linger in
  // it.
  std::filesystem::remove(beside);
  ASSERT_EQ(report.segments.size(), 1u);
  ASSERT_TRUE(report.segments[0].rows[0].sounding);
  EXPECT_EQ(*report.segments[0].rows[0].sounding,
            (SoundingPreset{0, 40, "Song Violin", false, "", "beside the song"}));
  EXPECT_NE(scan::ToJson(report).find("\"origin\":\"beside the song\""), std::string::npos);
  // Gone, the player's stack answers again.
  const scan::Report after = scan::ScanFile(song, lookup.get());
  EXPECT_EQ(after.segments[0].rows[0].sounding->name, "Violin");
}

// A stack plays on without the SoundFonts of it that cannot be loaded, each said once; the
// top one that has a preset answers.
TEST_F(ScanSoundingTest, AStackAnswersFromItsTopAndLeavesOutWhatCannotBeLoaded) {
  // The first path in the list is the top of the stack. Both this file and the fixture have bank
  // 0, program 40, so the name of the preset tells which one answered.
  const std::string top = (folder / "top.sf2").string();
  WriteSf2File(top, {{"Top Violin", 0, 40}});
  const std::string broken = (folder / "broken.sf2").string();
  std::ofstream(broken) << "RIFF but not really";
  std::string error;
  std::string problems;
  const auto stacked = scan::OpenSoundFonts({top, broken, soundfont}, error, problems);
  // One unloadable file in the middle does not make the whole call fail: it is reported through
  // problems, while the lookup is still returned.
  ASSERT_TRUE(stacked) << error;
  EXPECT_NE(problems.find(broken + " cannot be"), std::string::npos) << problems;
  EXPECT_EQ(problems.find(top), std::string::npos) << problems;
  const scan::Report report = scan::ScanFile(
      Write(Smf(0, 96, {Track()
                            .Program(0, 0, 40)
                            .NoteOn(0, 0, 60)
                            .Program(0, 1, 4)
                            .NoteOn(0, 1, 60)
                            .End()})),
      stacked.get());
  ASSERT_EQ(report.segments.size(), 1u);
  ASSERT_EQ(report.segments[0].rows.size(), 2u);
  EXPECT_EQ(report.segments[0].rows[0].sounding->name, "Top Violin");
  // The top SoundFont has no program 4, so the request passes down to the fixture below the file
  // that was left out. The search goes preset by preset, not by choosing one SoundFont for the
  // whole song.
  EXPECT_EQ(report.segments[0].rows[1].sounding->name, "Rhodes EP");
}

}  // namespace
}  // namespace tessivo::testing
