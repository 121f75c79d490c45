// The song view's picture of every song of the corpus: the roll holds every note-on, the
// words come out as lines a screen can show, and a few karaoke songs read as sung.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "song_picture.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Gives null for a file that does not read as a song, which callers must check before use.
std::shared_ptr<const SongEvents> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto song = std::make_shared<SongEvents>();
  if (BuildSongEvents(bytes, *song) != SongReadResult::kRead) return nullptr;
  return song;
}

TEST(CorpusSongView, EverySongMakesAPictureThatHoldsItsNotesAndShowableWords) {
  const fs::path corpus = TESSIVO_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int songs = 0, with_words = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::shared_ptr<const SongEvents> song = Read(entry.path());
    // Files that are not readable songs are passed over here; the count at the end makes sure that
    // not too many are.
    if (!song) continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++songs;
    const std::shared_ptr<const SongPicture> picture = SongPicture::Make(song);
    // Counts the note-ons independently of the picture. In MIDI a note-on with velocity 0 is a
    // note-off, so it is left out.
    std::size_t note_ons = 0;
    for (const SongEvent& e : song->events)
      if (e.kind == SongEventKind::kChannel && e.Status() >> 4 == 0x9 && e.Data2() > 0) ++note_ons;
    EXPECT_EQ(picture->notes.Count(), note_ons);
    // The lowest value lets the first line start at any time. Later lines may share a start but
    // not go back.
    std::int64_t previous = std::numeric_limits<std::int64_t>::min();
    for (const LyricLine& line : picture->lyrics) {
      // Must stop the test, since the checks below take the line's start and its first character.
      ASSERT_FALSE(line.syllables.empty());
      EXPECT_GE(line.Start(), previous);
      previous = line.Start();
      const std::string text = line.Text();
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
      EXPECT_NE(text.front(), ' ') << text;
      EXPECT_NE(text.front(), '@') << text;
      for (const LyricSyllable& syllable : line.syllables) EXPECT_FALSE(syllable.text.empty());
    }
    if (!picture->lyrics.empty()) ++with_words;
  }
  // Without these floors, a folder with few or no usable songs would pass with hardly anything
  // checked.
  EXPECT_GT(songs, 100);
  EXPECT_GT(with_words, 10);
}

TEST(CorpusSongView, KaraokeSongsReadAsSung) {
  const fs::path corpus = TESSIVO_CORPUS_DIR;
  struct Case {
    const char* file;
    std::size_t line;
    double start_seconds;
    const char* text;
  };
  for (const Case& c : {
           Case{"dmidiplayer__Negra_Sombra.kar", 0, 41.07, "Cando penso que te fuches,"},
           Case{"jazzsoft__test-karaoke-kar.mid", 4, 7.67, "A little lame was she!"},
           Case{"seq66__Carpet_of_the_Sun_karaoke_meta_text.mid", 1, 23.61,
                "Down into the world of seeing"},
           Case{"ponycovers__Beat It.mid", 2, 46.40,
                "The fire's in their eyes, and the words are really clear"},
       }) {
    SCOPED_TRACE(c.file);
    const std::shared_ptr<const SongEvents> song = Read(corpus / c.file);
    // A skip leaves the whole test, so the songs after a missing one are not checked either.
    if (!song) GTEST_SKIP() << "corpus missing";
    const std::shared_ptr<const SongPicture> picture = SongPicture::Make(song);
    // Must hold before the index below is used.
    ASSERT_GT(picture->lyrics.size(), c.line);
    EXPECT_EQ(picture->lyrics[c.line].Text(), c.text);
    // Starts are kept in microseconds; the check allows a hundredth of a second either way.
    EXPECT_NEAR(picture->lyrics[c.line].Start() / 1e6, c.start_seconds, 0.01);
  }
}

}  // namespace
}  // namespace tessivo
