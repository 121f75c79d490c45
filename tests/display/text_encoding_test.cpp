/*
 * Checks how raw song text becomes UTF-8: DetectTextEncoding picks one encoding from all the lines
 * together, and DecodeTextLines then turns each raw line into one decoded line. Lyric fixtures go
 * through both steps, first line by line and then cut at the line width, and hand-written bytes
 * cover cut characters, bad bytes and the fallbacks. A line as long as kTextLineWidth counts as
 * cut, so its last character may continue in the next line, while a shorter line ends where it
 * ends. The last test drives the same steps through DecodedTextList, which takes lines by Add and
 * decodes them at EndUpdate or when they are read.
 */
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song_state.h"

namespace tessivo {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, which SplitLines turns into no lines, and the count check in the first lyric test then
// reports it.
std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(TESSIVO_DISPLAY_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A newline ends a line rather than separating two: "a\n\nb\n" gives "a", "" and "b", with no
  // empty line after the last newline.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The song's text run on without breaks and handed over in lines of the line width.
std::vector<std::string> CutAtLineWidth(const std::string& text) {
  std::vector<std::string> lines;
  // The cut counts bytes, not characters, so it can split a character of several bytes. Every
  // piece but the last is exactly kTextLineWidth long, the length that tells the decoder a line
  // may go on in the next.
  for (std::size_t i = 0; i < text.size(); i += kTextLineWidth) {
    lines.push_back(text.substr(i, kTextLineWidth));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line;
  return text;
}

struct LyricCase {
  const char* fixture;
  const char* encoding;
  std::vector<std::string> expected;  // UTF-8
};

void PrintTo(const LyricCase& c, std::ostream* os) {
  *os << c.fixture;
}

const LyricCase kLyrics[] = {
    {"lyric_utf8.txt",
     "UTF-8",
     {"Stille Nacht, heilige Nacht!", "Alles schläft; einsam wacht",
      "Nur das traute hochheilige Paar.", "Holder Knabe im lockigen Haar,",
      "Schlaf in himmlischer Ruh!"}},
    {"lyric_cp1251.txt",
     "WINDOWS-1251",
     {"Ой, то не вечер, то не вечер,", "Мне малым-мало спалось,", "Мне малым-мало спалось,",
      "Ой, да во сне привиделось.", "Мне во сне привиделось,", "Будто конь мой вороной",
      "Разыгрался, расплясался,", "Разрезвился подо мной."}},
    {"lyric_shift_jis.txt",
     "SHIFT_JIS",
     {"さくら さくら", "やよいの空は 見わたす限り", "かすみか雲か 匂いぞ出ずる",
      "いざや いざや 見にゆかん"}},
};

class LyricTest : public ::testing::TestWithParam<LyricCase> {};

TEST_P(LyricTest, DetectsAndDecodesEachLine) {
  const auto& c = GetParam();
  const std::vector<std::string> raw = SplitLines(ReadFixture(c.fixture));
  // Stops here on a wrong line count, since the comparisons below would then only print a long and
  // misleading difference.
  ASSERT_EQ(raw.size(), c.expected.size()) << "fixture missing or changed";
  const std::string encoding = DetectTextEncoding(raw);
  EXPECT_EQ(encoding, c.encoding);
  EXPECT_EQ(DecodeTextLines(raw, encoding), c.expected);
}

// Wherever the line width falls, in the middle of a character too, no text is lost or garbled.
TEST_P(LyricTest, CharactersCutByTheLineWidthStayWhole) {
  const auto& c = GetParam();
  std::string raw_text;
  std::string expected_text;
  // A space stands in for each line break in both the raw and the expected text. It is the same
  // single byte in all three encodings, so the two texts stay in step.
  for (const auto& line : SplitLines(ReadFixture(c.fixture))) raw_text += line + " ";
  for (const auto& line : c.expected) expected_text += line + " ";
  // Shifting the text by one byte at a time puts every character boundary under a cut.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    // The dash is one ASCII byte in every encoding used here, so it moves the cuts along without
    // changing how the rest decodes. With shift 1, the byte that ended the first line now begins
    // the second.
    const std::string padded = std::string(shift, '-') + raw_text;
    const std::vector<std::string> raw = CutAtLineWidth(padded);
    const std::string encoding = DetectTextEncoding(raw);
    EXPECT_EQ(encoding, c.encoding) << "shift " << shift;
    const std::vector<std::string> lines = DecodeTextLines(raw, encoding);
    // Decoding keeps the number of lines even when a character moves from one line to the one
    // before it.
    ASSERT_EQ(lines.size(), raw.size());
    // Only the joined text is compared, because which line gets a cut character depends on the
    // shift. The two tests on cut characters below settle that question.
    EXPECT_EQ(Joined(lines), std::string(shift, '-') + expected_text) << "shift " << shift;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LyricTest, ::testing::ValuesIn(kLyrics));

TEST(TextEncoding, CutUtf8CharacterEndsTheLineItBegan) {
  // One byte short of the line width, so that the lead byte added next is the last byte of a full
  // line. A shorter filler would make the line count as uncut, and the character would not be
  // joined.
  const std::string cut(kTextLineWidth - 1, 'a');
  const std::vector<std::string> raw = {cut + "\xD0", "\xAF and on"};  // Я cut after its first byte
  ASSERT_EQ(DetectTextEncoding(raw), "UTF-8");
  // The bytes D0 and AF meet again as one character in the first line, which is now one byte
  // longer than the line width. The second line starts at the space after them.
  EXPECT_EQ(DecodeTextLines(raw, "UTF-8"), (std::vector<std::string>{cut + "Я", " and on"}));
}

TEST(TextEncoding, CutShiftJisCharacterEndsTheLineItBegan) {
  const std::string cut(kTextLineWidth - 1, 'a');
  const std::vector<std::string> raw = {cut + "\x82", "\xB3\x82\xAD\x82\xE7"};  // さ|くら
  // The second byte, B3, is also a valid half-width character by itself. Without the join, the
  // second line would decode without an error but begin with the wrong character.
  EXPECT_EQ(DecodeTextLines(raw, "SHIFT_JIS"), (std::vector<std::string>{cut + "さ", "くら"}));
}

TEST(TextEncoding, UnfinishedCharacterAtTheEndShowsOneReplacement) {
  const std::string cut(kTextLineWidth - 1, 'a');
  const std::string bad(kReplacement);
  // The line is full but none follows to complete the character, so the lone lead byte becomes a
  // single replacement.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{cut + "\x82"}, "SHIFT_JIS"),
            (std::vector<std::string>{cut + bad}));
  // A short line was not cut, so the next line does not continue it.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"ab\x82",
                                                     "\xB3"
                                                     "cd"},
                            "SHIFT_JIS"),
            (std::vector<std::string>{"ab" + bad,
                                      "\xEF\xBD\xB3"
                                      "cd"}));  // U+FF73, half-width u
  // In UTF-8 the halves of an uncut line are stray bytes, and those read as Windows-1252: D0 gives
  // Ð and AF gives ¯, so no replacement appears here.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"ab\xD0",
                                                     "\xAF"
                                                     "cd"},
                            "UTF-8"),
            (std::vector<std::string>{"abÐ", "¯cd"}));
}

TEST(TextEncoding, BadBytesDoNotGarbleTheRestOfTheLine) {
  const std::string bad(kReplacement);
  // 0x81 has no character in Windows-1252, 0xFD none in Shift-JIS.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"caf\xE9\x81!"}, "WINDOWS-1252"),
            (std::vector<std::string>{"café" + bad + "!"}));
  // FD costs one replacement and takes no neighbour with it. Had it swallowed the following 82,
  // the pairs after it would have been read out of step.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"\x82\xB3\xFD\x82\xAD\x82\xE7"}, "SHIFT_JIS"),
            (std::vector<std::string>{"さ" + bad + "くら"}));
  // 81 cannot start a UTF-8 character and has no Windows-1252 character to fall back on, so each
  // of the two bytes gets its own replacement.
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"abc\x81\x81"
                                                     "def"},
                            "UTF-8"),
            (std::vector<std::string>{"abc" + bad + bad + "def"}));
}

// Text mostly in UTF-8 with a few bytes typed in another editor.
TEST(TextEncoding, StrayBytesInUtf8ReadAsWindows1252) {
  const std::vector<std::string> raw = {"\xE4\xB8\xAD\xE5\xB3\xB6 2022 \xA9 Lumi\xE8re"};
  // The first six bytes are two valid UTF-8 characters and stay so. A9 and E8 are not followed by
  // continuation bytes, so each is read singly, as © and è.
  EXPECT_EQ(DecodeTextLines(raw, "UTF-8"), (std::vector<std::string>{"中島 2022 © Lumière"}));
}

TEST(TextEncoding, FullWidthShiftJisTitleIsShiftJis) {
  // The second byte of these characters lies in the ASCII range: 82 followed by 'r' is the
  // full-width S. The literal is split before 'd' because a hex escape takes in every hex digit
  // after it.
  const std::vector<std::string> raw = {
      "\x82r\x82"
      "d\x82m\x82r\x82`\x82s\x82h\x82n\x82m",
      "(c)1996 KONAMI ALL RIGHTS RESERVED."};
  const std::string encoding = DetectTextEncoding(raw);
  EXPECT_EQ(encoding, "SHIFT_JIS");
  EXPECT_EQ(DecodeTextLines(raw, encoding)[0], "ＳＥＮＳＡＴＩＯＮ");
}

// One or two accented bytes are too little for a code page from outside Windows.
TEST(TextEncoding, AFewAccentedBytesAreWindows1252) {
  // Each line is detected by itself, with a single byte above 7F to go by.
  for (const std::string line : {"CLASITARIO     \xA9KORG 1993", "Words and music ... trol\x85 "}) {
    EXPECT_EQ(DetectTextEncoding(std::vector<std::string>{line}), "WINDOWS-1252") << line;
  }
}

TEST(TextEncoding, WesternTextIsWindows1252) {
  // The quotes at 93 and 94 are characters in Windows-1252 but control codes in ISO 8859-1, so the
  // two encodings differ on this text. The literal is split so that 'a' does not join the escape.
  const std::vector<std::string> raw = {
      "\x93\xC7"
      "a va?\x94 O\xF9 est la for\xEAt?",
      "D\xE9j\xE0 vu, na\xEFve caf\xE9"};
  const std::string encoding = DetectTextEncoding(raw);
  EXPECT_EQ(encoding, "WINDOWS-1252");
  EXPECT_EQ(DecodeTextLines(raw, encoding),
            (std::vector<std::string>{"“Ça va?” Où est la forêt?", "Déjà vu, naïve café"}));
}

TEST(TextEncoding, PlainAsciiAndNoTextAreUtf8) {
  EXPECT_EQ(DetectTextEncoding(std::vector<std::string>{"Hello", "World"}), "UTF-8");
  EXPECT_EQ(DetectTextEncoding(std::vector<std::string>{}), "UTF-8");
}

TEST(TextEncoding, UndetectableTextFallsBackToWindows1252) {
  // C0 and C1 never occur in valid UTF-8, so the text cannot pass as that, and two bytes leave
  // little else to judge by.
  const std::vector<std::string> raw = {"\xC0\xC1"};
  EXPECT_EQ(DetectTextEncoding(raw), "WINDOWS-1252");
  EXPECT_EQ(DecodeTextLines(raw, "WINDOWS-1252"), (std::vector<std::string>{"ÀÁ"}));
}

TEST(TextEncoding, UnknownEncodingReadsAsWindows1252) {
  EXPECT_EQ(DecodeTextLines(std::vector<std::string>{"\xE9"}, "NO-SUCH-ENCODING"),
            (std::vector<std::string>{"é"}));
}

// One encoding for the whole song: ASCII lines around a Russian one decode alike.
TEST(TextEncoding, DecidedOnceFromAllLines) {
  std::vector<std::string> raw = {"Track 1", "Piano"};
  for (const auto& line : SplitLines(ReadFixture("lyric_cp1251.txt"))) raw.push_back(line);
  // These five bytes are judged along with the lyric, and the ASCII lines in front do not pull the
  // result towards UTF-8.
  raw.push_back("\xCA\xEE\xED\xE5\xF6");  // Конец
  const std::string encoding = DetectTextEncoding(raw);
  ASSERT_EQ(encoding, "WINDOWS-1251");
  const std::vector<std::string> lines = DecodeTextLines(raw, encoding);
  EXPECT_EQ(lines.front(), "Track 1");
  EXPECT_EQ(lines.back(), "Конец");
}

TEST(DecodedTextList, DecodesOnceTheTextIsComplete) {
  DecodedTextList list;
  // The lines go in through the base class, as a writer that knows only TextList would add them,
  // and the results are read from the derived class.
  TextList& box = list;
  for (const auto& line : SplitLines(ReadFixture("lyric_shift_jis.txt"))) box.Add(line);
  box.EndUpdate();
  EXPECT_EQ(list.Encoding(), "SHIFT_JIS");
  ASSERT_EQ(list.Lines().size(), 4u);
  EXPECT_EQ(list.Lines()[0], "さくら さくら");
  EXPECT_EQ(list.RawLines().size(), 4u);

  // Clear drops the raw lines, the decoded lines and the encoding. If SHIFT_JIS were kept, the
  // last check, which expects UTF-8 for the new line, would fail.
  box.Clear();
  EXPECT_TRUE(list.Lines().empty());
  EXPECT_TRUE(list.RawLines().empty());
  box.Add("late line");  // read before any EndUpdate: decoded on demand
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"late line"}));
  EXPECT_EQ(list.Encoding(), "UTF-8");
}

}  // namespace
}  // namespace tessivo
