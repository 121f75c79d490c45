// The player's Length and the window's analysis time every song by the same clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis.h"
#include "song_events.h"
#include "song_file.h"
#include "song_state.h"

namespace tessivo {
namespace {

TEST(SongLength, PlayerAndAnalysisAgreeOnEveryCorpusSong) {
  const std::filesystem::path corpus = TESSIVO_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ASSERT_TRUE(AllocateMidiFileBuffer());
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md" ||
        entry.path().extension() == ".csv")
      continue;
    std::vector<std::uint8_t> file;
    ASSERT_EQ(ReadSongFile(entry.path(), file), "");  // as the player reads it, wrapper and all
    SongEvents song;
    if (BuildSongEvents(file, song) != SongReadResult::kRead) continue;
    if (!LoadSong(entry.path().c_str())) continue;
    EXPECT_EQ(song.LengthMs(), Song.SongLengthMs) << entry.path().filename();
    ++compared;
  }
  FreeMidiFileBuffer();
  EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace tessivo
