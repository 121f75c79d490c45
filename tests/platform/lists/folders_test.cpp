// Which file names a mask of several patterns takes, and how they are listed together.
#include "folders.h"

#include <gtest/gtest.h>

#include "temp_tree.h"

namespace tessivo {
namespace {

constexpr std::string_view kSongMask = "*.mid;*.midi;*.kar;*.rmi";

TEST(MatchesMask, AnyPatternOfTheMaskIgnoringCase) {
  const struct {
    const char* name;
    std::string_view mask;
    bool matches;
  } cases[] = {
      {"a.mid", "*.mid", true},
      {"A.MID", "*.mid", true},
      {"a.midi", "*.mid", false},
      {"a.midi", kSongMask, true},
      {"Song.KAR", kSongMask, true},
      {"x.Rmi", kSongMask, true},
      {"notes.txt", kSongMask, false},
      {"a.mid.bak", kSongMask, false},
      {"mid", kSongMask, false},
      {"a.kar", ";;*.kar;", true},  // empty patterns match nothing and end nothing
      {"", ";", false},
      {"a.mid", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " in " << c.mask;
  }
}

TEST(ListFiles, EveryPatternOfTheMaskSortedAsOneList) {
  testing::TempTree tree;
  for (const char* name :
       {"b.mid", "A.MID", "c.Mid", "tune.midi", "Song.KAR", "x.rmi", "notes.txt", "d.midi.bak"}) {
    tree.File(std::string("songs/") + name);
  }
  tree.Folder("songs/folder.kar");
  EXPECT_EQ(
      ListFiles(tree.Path("songs"), std::string(kSongMask)),
      (std::vector<std::string>{"A.MID", "b.mid", "c.Mid", "Song.KAR", "tune.midi", "x.rmi"}));
}

}  // namespace
}  // namespace tessivo
