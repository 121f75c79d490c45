#include "song_list.h"

#include <gtest/gtest.h>

#include <set>

namespace tessivo::render {
namespace {

using namespace std::string_literals;

TEST(SongListTest, NamesAreSplitByNulWhenThereIsOneElseByLine) {
  const struct {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"a.mid\nb c.mid\n", {"a.mid", "b c.mid"}},
      {"a.mid\r\nb.mid", {"a.mid", "b.mid"}},
      {"\n\na.mid\n\n", {"a.mid"}},
      {"a\nb.mid\0c.mid\0"s, {"a\nb.mid", "c.mid"}},  // a name with a newline in it
      {"\0\0a.mid"s, {"a.mid"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSongList(c.text), c.names) << c.text;
}

TEST(SongListTest, EverySongIsInExactlyOneShareWhateverTheOtherSongs) {
  // FNV-1a's published values: the shares are the same on every machine and in every version.
  EXPECT_EQ(SongNameHash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(SongNameHash("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(SongNameHash("foobar"), 0x85944171f73967e8ULL);

  constexpr int kShares = 7;
  std::vector<int> counts(kShares, 0);
  for (int i = 0; i < 7'000; ++i) {
    const std::string name = "music/" + std::to_string(i) + ".mid";
    int shares = 0;
    for (int k = 1; k <= kShares; ++k) {
      if (InShard(name, {k, kShares})) {
        ++shares;
        ++counts[k - 1];
      }
    }
    EXPECT_EQ(shares, 1) << name;
  }
  // Spread about evenly: each share within a fifth of its thousand.
  for (int count : counts) EXPECT_NEAR(count, 1'000, 200);
  EXPECT_TRUE(InShard("any.mid", {1, 1}));
}

}  // namespace
}  // namespace tessivo::render
