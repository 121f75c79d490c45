// Which file names a mask of several patterns takes, and how they are listed together.
#include "folders.h"

#include <sys/stat.h>
#include <unistd.h>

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

// The kind of most entries comes from the folder's own record of them; links are looked up and
// count as what they lead to, however many links lead there.
TEST(ListFilesAndSubfolders, LinksCountAsWhatTheyLeadToAndHiddenNamesAndOtherKindsNever) {
  testing::TempTree tree;
  const std::string music = tree.Folder("music");
  tree.File("music/song.mid");
  tree.Folder("music/sub");
  tree.File("elsewhere/far.mid");
  tree.Folder("elsewhere/far");
  const struct {
    std::string target;
    const char* link;
  } links[] = {
      {"song.mid", "link.mid"},   {tree.Path("elsewhere/far.mid"), "far.mid"},
      {"sub", "linked"},          {tree.Path("elsewhere/far"), "far-folder"},
      {"linked", "link-to-link"}, {"gone.mid", "broken.mid"},
      {"gone", "broken"},         {"song.mid", ".hidden.mid"},
      {"sub", ".hidden"},
  };
  for (const auto& l : links) {
    ASSERT_EQ(::symlink(l.target.c_str(), (music + "/" + l.link).c_str()), 0) << l.link;
  }
  ASSERT_EQ(::mkfifo((music + "/pipe.mid").c_str(), 0600), 0);

  EXPECT_EQ(ListFiles(music, "*.mid"),
            (std::vector<std::string>{"far.mid", "link.mid", "song.mid"}));
  EXPECT_EQ(ListSubfolders(music),
            (std::vector<std::string>{"far-folder", "link-to-link", "linked", "sub"}));
}

}  // namespace
}  // namespace tessivo
