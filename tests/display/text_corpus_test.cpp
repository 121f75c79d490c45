// The text of real songs, decoded as the window shows it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis.h"
#include "song_state.h"
#include "text_encoding.h"
#include "window_parts.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

struct SongText {
  const char* file;
  const char* encoding;  // nullptr: any encoding that reads the text right
  const char* excerpt;   // UTF-8
};

void PrintTo(const SongText& c, std::ostream* os) {
  *os << c.file;
}

class CorpusTextTest : public ::testing::TestWithParam<SongText> {
 protected:
  // The song buffer has to exist before LoadSong runs. Of the window's three parts only the first,
  // the text list, is set, and the other two stay null, so the song loads without them.
  void SetUp() override {
    ASSERT_TRUE(AllocateMidiFileBuffer());
    Window = {&list_, nullptr, nullptr};
  }
  // Window is global and holds the address of list_, which is destroyed with the fixture after
  // this, so the pointer is cleared first.
  void TearDown() override {
    Window = {};
    FreeMidiFileBuffer();
  }
  DecodedTextList list_;
};

TEST_P(CorpusTextTest, ReadsAsWritten) {
  const auto& c = GetParam();
  const fs::path path = fs::path(TESSIVO_CORPUS_DIR) / c.file;
  // A song absent from the corpus folder skips its case, whereas one that is there but does not
  // load fails it.
  if (!fs::exists(path)) GTEST_SKIP() << path << " not found";
  ASSERT_TRUE(LoadSong(path.c_str()));
  if (c.encoding != nullptr) {
    EXPECT_EQ(list_.Encoding(), c.encoding);
  }
  std::string text;
  // The lines are joined with nothing between them, so an excerpt is found even where the line
  // width cuts through it.
  for (const auto& line : list_.Lines()) text += line;
  EXPECT_NE(text.find(c.excerpt), std::string::npos) << text.substr(0, 400);
  // These three bytes are U+FFFD in UTF-8. One undecodable byte anywhere in the song fails the
  // case, even when the excerpt was found.
  EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, CorpusTextTest,
    ::testing::Values(
        SongText{"midis2jam2__ABTAKE8P.MID", "SHIFT_JIS", "「 AFTER BURNER 〜FINAL TAKE OFF〜」"},
        SongText{"midis2jam2__SENSATIO.MID", "SHIFT_JIS", "ＳＥＮＳＡＴＩＯＮ"},
        SongText{"octavia__SORAKARA.mid", "SHIFT_JIS", "天空の城ラピュタ"},
        SongText{"music21__test04.mid", "SHIFT_JIS", "交響曲第７番"},
        SongText{"music21__test19.mid", "GB18030", "音轨1"},
        SongText{"octavia__VLjazzy.mid", "SHIFT_JIS", "えっくすじーぶいえるのーまる"},
        SongText{"dmidiplayer__Negra_Sombra.kar", "UTF-8", "Pedro López-Cabanillas"},
        SongText{"ponycovers__Silver Dragon.mid", "UTF-8", "中島みゆき.  Cover done by Lumière"},
        SongText{"ponycovers__Beat It.mid", "WINDOWS-1252", "Lumière Élevé"},
        SongText{"octavia__AGDEMO3.mid", "WINDOWS-1252", "©KORG 1993"},
        SongText{"tonejs__claire_de_lune.mid", nullptr, "Copyright © 1998 von Bernd Krüger"}));

}  // namespace
}  // namespace tessivo
