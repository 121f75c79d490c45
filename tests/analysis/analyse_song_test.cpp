/*
 * Analyses songs built in memory and checks what reaches the window: the standard's indicator, the
 * text list and the error code. The indicator and the list come from the fixture and keep what was
 * painted or added, so the tests can read it back.
 */
#include <gtest/gtest.h>

#include "smf_builder.h"
#include "song_fixture.h"

namespace tessivo::testing {
namespace {

using AnalyseTest = SongTest;

// Ends in F7, unlike kNewSongGsModeSet, because a sysex event in a song file stores the closing
// byte too.
const Bytes kGsReset{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

TEST_F(AnalyseTest, ShowStandardPaintsTheIndicator) {
  struct Case {
    std::int32_t code;
    const char* caption;
    Rgb background;
    Rgb text;
  };
  const Case cases[] = {
      {0, "GM - Standard", kSilver, kBlack},  {1, "GS - Roland", kRed, kYellow},
      {2, "XG - Yamaha", kBlue, kWhite},      {3, "GS - TG300B", kBlue, kWhite},
      {4, "XG-VL - Yamaha", kGreen, kYellow}, {5, "GM2 - Standard", kYellow, kBlack},
  };
  for (const Case& c : cases) {
    ShowStandard(c.code);
    EXPECT_EQ(indicator.caption, c.caption);
    EXPECT_EQ(indicator.color, c.background) << c.caption;
    EXPECT_EQ(indicator.font_color, c.text) << c.caption;
  }
  // Code 5 was the last one shown, so its caption is what must stand after -1 and 6, just outside
  // the table.
  for (std::int32_t outside : {-1, 6}) {
    ShowStandard(outside);
    EXPECT_EQ(indicator.caption, "GM2 - Standard");
  }
}

TEST_F(AnalyseTest, NotAMidiFileShowsABlankIndicatorAndNoText) {
  // Seeded so that an analysis which leaves the old list alone fails the test.
  list.lines = {"from the song before"};
  Analyse({'n', 'o', 't', ' ', 'a', ' ', 'm', 'i', 'd', 'i'});
  EXPECT_EQ(Song.AnalysisError, kErrorNotMidi);
  EXPECT_EQ(indicator.caption, " ");
  EXPECT_EQ(indicator.color, kSilver);
  EXPECT_EQ(indicator.font_color, kBlack);
  EXPECT_TRUE(list.lines.empty());
  EXPECT_EQ(list.completed, 1);
}

TEST_F(AnalyseTest, TheLastTextLineIsAlwaysAdded) {
  Analyse(Smf(0, 96, {Track().NoteOn(0, 0, 60).End()}));
  EXPECT_EQ(list.lines, std::vector<std::string>{""});
  EXPECT_EQ(indicator.caption, "GM - Standard");

  Track exactly_80;
  // Two spaces follow each text, so ten of them make 10 x 8 = 80 characters: the line is full and
  // goes out, leaving an empty last one.
  for (int i = 0; i < 10; ++i) exactly_80.Text(0, "abcdef");  // eight characters each
  Analyse(Smf(0, 96, {exactly_80.End()}));
  ASSERT_EQ(list.lines.size(), 2u);
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += "abcdef  ";
  EXPECT_EQ(list.lines[0], expected);
  EXPECT_EQ(list.lines[1], "");
}

TEST_F(AnalyseTest, ATrackCutShortStillShowsTheStandardAndTheText) {
  Bytes file = Smf(1, 96,
                   {Track().Sysex(0, kGsReset).End(), Track().Text(0, "hello").End(),
                    Track().NoteOn(0, 0, 60).NoteOn(0, 0, 62).End()});
  // Six bytes are more than the four of an end-of-track event, so the cut reaches into the last
  // note.
  file.resize(file.size() - 6);
  Analyse(file);
  EXPECT_EQ(Song.AnalysisError, kNoError);
  EXPECT_EQ(indicator.caption, "GS - Roland");
  EXPECT_EQ(indicator.color, kRed);
  EXPECT_EQ(indicator.font_color, kYellow);
  EXPECT_EQ(list.lines, std::vector<std::string>{"hello  "});
}

TEST_F(AnalyseTest, AMissingTrackDropsTheGatheredText) {
  Bytes file = Smf(1, 96, {Track().Text(0, "lost").End()});
  // The low byte of the header's track count: three tracks are announced, one is there.
  file[11] = 3;
  Analyse(file);
  EXPECT_EQ(Song.AnalysisError, kErrorTrackTooShort);
  EXPECT_EQ(indicator.caption, " ");
  EXPECT_TRUE(list.lines.empty());
}

TEST_F(AnalyseTest, NoBufferChangesNothingOnTheWindow) {
  FreeMidiFileBuffer();
  AnalyseSong();
  EXPECT_EQ(indicator.caption, "unset");
  EXPECT_EQ(list.completed, 0);
}

}  // namespace
}  // namespace tessivo::testing
