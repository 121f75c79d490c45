/*
 * Checks how a song's words get from its MIDI events to lines on the screen. SongLyrics picks the
 * events that are words and decodes them, BuildLyricLines groups them into lines of timed
 * syllables, and FindLyricPlace finds the syllable being sung at a given time. The tests take
 * these steps separately: those for lines start from hand-made lyric events, those for SongLyrics
 * from small MIDI files built in memory. Helpers turn the results into plain strings, so that a
 * failure shows the words themselves.
 */
#include "lyric_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// Times in lyric events are in microseconds.
constexpr std::int64_t kSecond = 1'000'000;

// Each line as its syllables with "|" between them.
std::vector<std::string> Shown(const std::vector<LyricLine>& lines) {
  std::vector<std::string> out;
  for (const LyricLine& line : lines) {
    std::string text;
    for (const LyricSyllable& syllable : line.syllables) {
      if (!text.empty()) text += "|";
      text += syllable.text;
    }
    out.push_back(text);
  }
  return out;
}

// Syllables a second apart.
std::vector<LyricEvent> Spaced(std::initializer_list<const char*> texts) {
  std::vector<LyricEvent> events;
  for (const char* text : texts) {
    // The number of events so far gives the time, so the texts come at 0 s, 1 s, 2 s and so on.
    events.push_back({static_cast<std::int64_t>(events.size()) * kSecond, text});
  }
  return events;
}

struct LineCase {
  const char* convention;
  std::vector<LyricEvent> events;
  std::vector<std::string> lines;
};

// GoogleTest finds this by its name and argument type, and then shows the convention for a failing
// case in place of raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.convention;
}

class LyricLineBuilder : public ::testing::TestWithParam<LineCase> {};

TEST_P(LyricLineBuilder, LinesAsTheSongMarksThem) {
  EXPECT_EQ(Shown(BuildLyricLines(GetParam().events)), GetParam().lines);
}

// Marks such as slashes and line ends are taken out of the text, and breaks with nothing between
// them make no empty line. A slash counts only at the start of an event, so "/AC/DC" keeps its
// second one. Without marks, pauses decide: with syllables at 0, 0.5, 1, 4 and 5 s, the gap of 3 s
// breaks the line and the gaps of up to 1 s do not.
INSTANTIATE_TEST_SUITE_P(
    Conventions, LyricLineBuilder,
    ::testing::Values(
        LineCase{"karaoke slash starts a line",
                 Spaced({"\\Hel", "lo ", "world", "/How ", "are ", "you"}),
                 {"Hel|lo |world", "How |are |you"}},
        LineCase{"karaoke backslash starts a verse",
                 Spaced({"\\Verse", " one", "\\Verse", " two"}),
                 {"Verse| one", "Verse| two"}},
        LineCase{
            "carriage return ends a line", Spaced({"Hel", "lo\r", "world\r"}), {"Hel|lo", "world"}},
        LineCase{"line feed before a syllable",
                 Spaced({"one", "\ntwo", "\nthree"}),
                 {"one", "two", "three"}},
        LineCase{"CR LF inside one event", Spaced({"one\r\ntwo", " more"}), {"one", "two| more"}},
        LineCase{"breaks as events of their own",
                 Spaced({"la", "\r", "li", "\r\n", "\n", "lo"}),
                 {"la", "li", "lo"}},
        LineCase{"spaces at a line's ends", Spaced({"/  Hi ", " ", "/there  "}), {"Hi", "there"}},
        LineCase{
            "a slash inside a syllable is text", Spaced({"/AC/DC", "/rocks"}), {"AC/DC", "rocks"}},
        LineCase{"unmarked phrases stand alone",
                 Spaced({"Hello world", "How are you"}),
                 {"Hello world", "How are you"}},
        LineCase{"unmarked syllables break at a pause",
                 {{0, "la "},
                  {kSecond / 2, "la "},
                  {kSecond, "la"},
                  {4 * kSecond, "lo "},
                  {5 * kSecond, "lu"}},
                 {"la |la |la", "lo |lu"}},
        LineCase{"nothing to show", Spaced({"", "\r", "  ", "/"}), {}}));

TEST(LyricLines, LongLineGoesOnAtAWord) {
  std::vector<LyricEvent> events;
  // The 25 events make twelve whole words and a lone "dou", a tenth of a second apart, so no pause
  // can break the line.
  for (int i = 0; i < 25; ++i) events.push_back({i * kSecond / 10, i % 2 ? "ble " : "dou"});
  const std::vector<LyricLine> lines = BuildLyricLines(events);
  ASSERT_EQ(lines.size(), 2u);
  // Nine words and their spaces pass 60 characters; the next word starts the next line.
  EXPECT_EQ(lines[0].Text(), "double double double double double double double double double");
  // Nine of the twelve words are on the first line, which leaves three and the unfinished one.
  EXPECT_EQ(lines[1].Text(), "double double double dou");
}

TEST(LyricLines, WordsWithoutSpacesGoOnAtASyllableAndCountTheirWidth) {
  // Ideographs, each drawn twice as wide as a letter, sung one by one.
  std::vector<LyricEvent> events;
  for (int i = 0; i < 50; ++i) events.push_back({i * kSecond / 4, "\u6C34"});
  const std::vector<LyricLine> lines = BuildLyricLines(events);
  ASSERT_EQ(lines.size(), 2u);
  // With no space to break at, a line may run past its normal width by the overflow. Each
  // ideograph takes two columns, hence half as many syllables.
  EXPECT_EQ(lines[0].syllables.size(), (kLyricLineWidth + kLyricLineOverflow) / 2);
  // And letters without a space between them, at the wider mark.
  std::vector<LyricEvent> letters;
  for (int i = 0; i < 100; ++i) letters.push_back({i * kSecond / 4, "la"});
  // Plain letters take one column each, so here the number of characters equals the full width
  // with the overflow.
  EXPECT_EQ(BuildLyricLines(letters)[0].Text().size(), kLyricLineWidth + kLyricLineOverflow);
}

TEST(LyricLines, PlaceIsTheLineAndSyllableBeingSung) {
  const std::vector<LyricLine> lines =
      BuildLyricLines(Spaced({"\\Hel", "lo ", "world", "/How ", "are ", "you"}));
  struct Case {
    std::int64_t micros;
    LyricPlace place;
  };
  for (const Case& c :
       {Case{-1, {0, -1}}, Case{0, {0, 0}}, Case{kSecond * 3 / 2, {0, 1}},
        Case{3 * kSecond - 1, {0, 2}}, Case{3 * kSecond, {1, 0}}, Case{99 * kSecond, {1, 2}}}) {
    const LyricPlace place = FindLyricPlace(lines, c.micros);
    EXPECT_EQ(place.line, c.place.line) << c.micros;
    EXPECT_EQ(place.syllable, c.place.syllable) << c.micros;
  }
  // Without lines there is no line to point at either, so both numbers are -1.
  EXPECT_EQ(FindLyricPlace({}, 0), (LyricPlace{-1, -1}));
}

SongEvents Events(const testing::Bytes& file) {
  SongEvents song;
  // An EXPECT and not an ASSERT, because an ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_EQ(BuildSongEvents(file, song), SongReadResult::kRead);
  return song;
}

// Writes each event as its time in whole milliseconds, a space and the text.
std::vector<std::string> Texts(const std::vector<LyricEvent>& events) {
  std::vector<std::string> out;
  for (const LyricEvent& e : events) out.push_back(std::to_string(e.micros / 1000) + " " + e.text);
  return out;
}

TEST(SongLyrics, KaraokeFileWordsComeFromItsWordsTrackWithoutHeaders) {
  // The layout of a .kar file: headers in the first track, the words as text events in
  // their own track, with karaoke's "@" lines before them.
  const SongEvents song =
      Events(Song(1, 480,
                  {Track().Text(0, "@KMIDI KARAOKE FILE").Text(0, "Melody", 3).End(),
                   Track()
                       .Text(0, "Words", 3)
                       .Text(0, "@LENGL")
                       .Text(0, "@TLittle song")
                       .Text(480, "\\Twin")
                       .Text(240, "kle")
                       .Text(240, "/little")
                       .End(),
                   Track().Text(0, "sequenced by someone").Text(960, "end").End()}));
  // At the default tempo 480 ticks are 500 ms, and 240 more each time give 750 and 1000. The
  // slashes stay in the text, because BuildLyricLines needs them to find the lines. The third
  // track's texts are left out.
  EXPECT_EQ(Texts(SongLyrics(song)),
            (std::vector<std::string>{"500 \\Twin", "750 kle", "1000 /little"}));
}

// Type 5 is MIDI's lyric event. Once a song has any, its plain texts are not taken as words, even
// those that lie between the lyrics.
TEST(SongLyrics, LyricEventsComeBeforeTextEvents) {
  const SongEvents song = Events(Song(
      0, 480,
      {Track().Text(0, "intro").Text(480, "La", 5).Text(480, "verse").Text(0, "li", 5).End()}));
  EXPECT_EQ(Texts(SongLyrics(song)), (std::vector<std::string>{"500 La", "1000 li"}));
}

// The same text at the same time in two tracks counts once, while "c", found only in the second,
// is kept.
TEST(SongLyrics, WordsGivenTwiceAreTakenOnce) {
  const SongEvents song =
      Events(Song(1, 480,
                  {Track().Text(0, "a", 5).Text(480, "b", 5).End(),
                   Track().Text(0, "a", 5).Text(480, "b", 5).Text(480, "c", 5).End()}));
  EXPECT_EQ(Texts(SongLyrics(song)), (std::vector<std::string>{"0 a", "500 b", "1000 c"}));
}

TEST(SongLyrics, TextAllAtOneTimeIsNoLyric) {
  // Both texts stand at time 0, as titles and credits do, while sung words are spread over time.
  const SongEvents song = Events(
      Song(0, 480, {Track().Text(0, "Title").Text(0, "(c) someone").NoteOn(960, 0, 60).End()}));
  EXPECT_TRUE(SongLyrics(song).empty());
}

TEST(SongLyrics, DecodedWithTheSongsEncoding) {
  // Windows-1252 bytes, as many older songs hold them; a zero byte ends a text.
  const SongEvents song = Events(Song(
      0, 480,
      {Track().Text(0, "Gr\xFC\xDF", 5).Text(480, std::string_view("Gott\0junk", 9), 5).End()}));
  // The view is given its length of 9, so the zero byte and "junk" do get into the file, and it is
  // the reading that cuts them off.
  EXPECT_EQ(Texts(SongLyrics(song)), (std::vector<std::string>{"0 Gr\u00FC\u00DF", "500 Gott"}));
  // The same word already in UTF-8 must come out unchanged, not converted a second time.
  const SongEvents utf8 = Events(Song(0, 480, {Track().Text(0, "Gr\u00FC\u00DF", 5).End()}));
  EXPECT_EQ(Texts(SongLyrics(utf8)), (std::vector<std::string>{"0 Gr\u00FC\u00DF"}));
}

}  // namespace
}  // namespace tessivo
