#include "song_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessivo {
namespace {

TEST(SongClockTest, WalksTheTempoMapForwardAndBack) {
  // Each change is its tick and its tempo in microseconds per quarter note.
  std::vector<TempoChange> map{{480, 1'000'000}, {960, 250'000}, {960, 2'000'000}};
  PrepareTempoMap(map);
  SongClock clock(480, map);
  EXPECT_TRUE(clock.UsesTempo());
  struct Case {
    std::uint64_t tick;
    std::int64_t micros;
  };
  // Out of order on purpose: a new track starts again from tick 0.
  const Case cases[] = {{0, 0},           {240, 250'000},    {480, 500'000}, {720, 1'000'000},
                        {960, 1'500'000}, {1200, 2'500'000}, {100, 104'166}, {1440, 3'500'000}};
  for (const Case& c : cases) EXPECT_EQ(clock.Microseconds(c.tick), c.micros) << c.tick;
  EXPECT_EQ(clock.Milliseconds(1200), 2500);
  EXPECT_EQ(clock.Seconds(1200), 2);
}

TEST(SongClockTest, DivisionsWithoutTempo) {
  struct Case {
    std::uint16_t division;
    std::uint64_t tick;
    std::int64_t millis;
  };
  const std::vector<TempoChange> map{{0, 1}};
  const Case cases[] = {
      {0, 25, 2500},         // 0.1 s a tick
      {0xE728, 1000, 1000},  // 25 fps x 40
      {0xE250, 2400, 1000},  // 30 fps x 80
      {0xE301, 30, 1001},    // 29.97 fps
      {0xE800, 7, 700},      // no ticks per frame: as division 0
  };
  for (const Case& c : cases) {
    SongClock clock(c.division, map);
    EXPECT_FALSE(clock.UsesTempo()) << c.division;
    EXPECT_EQ(clock.Milliseconds(c.tick), c.millis) << c.division;
  }
}

TEST(SongClockTest, SaturatesInsteadOfWrapping) {
  SongClock clock(0, {});
  EXPECT_EQ(clock.Microseconds(UINT64_MAX), INT64_MAX);
}

}  // namespace
}  // namespace tessivo
