#include "playhead_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessivo {
namespace {

constexpr std::int64_t kFrame = 16'667;  // a 60 Hz display

// A device that reports every `period` microseconds of real time, the song moving with it.
struct SteppedDevice {
  std::int64_t period;
  std::int64_t start = 0;  // song time at real time 0
  std::int64_t Report(std::int64_t now) const { return start + now / period * period; }
};

TEST(PlayheadClock, MovesEveryFrameBetweenSteppedReports) {
  for (const std::int64_t period : {10'000, 23'220, 46'440, 100'000}) {
    const SteppedDevice device{period};
    PlayheadClock clock;
    std::int64_t shown = clock.Update(device.Report(0), true, 0);
    for (std::int64_t now = kFrame; now < 5'000'000; now += kFrame) {
      const std::int64_t next = clock.Update(device.Report(now), true, now);
      ASSERT_GE(next, shown) << period << " at " << now;  // never back
      // Close to the true time, a report period and a frame at most behind or ahead.
      EXPECT_NEAR(static_cast<double>(next), static_cast<double>(now),
                  static_cast<double>(period + kFrame))
          << period << " at " << now;
      if (now > 500'000) {
        EXPECT_GT(next - shown, kFrame / 2) << period << " at " << now;  // no standing still
        EXPECT_LT(next - shown, kFrame * 2) << period << " at " << now;  // and no leaps
      }
      shown = next;
    }
  }
}

// At a tempo of its own the song's time runs slower or faster than the steady clock: the
// playhead moves with the song, not with the clock, and a change of tempo makes no jump.
TEST(PlayheadClock, RunsAtTheSongsTempo) {
  constexpr std::int64_t kPeriod = 23'220;
  PlayheadClock clock;
  std::int64_t shown = clock.Update(0, true, 0, 50);
  std::int64_t song = 0;
  for (std::int64_t now = kFrame; now < 4'000'000; now += kFrame) {
    const int tempo = now < 2'000'000 ? 50 : 200;
    song += kFrame * tempo / 100;
    const std::int64_t next = clock.Update(song / kPeriod * kPeriod, true, now, tempo);
    ASSERT_GE(next, shown) << now;
    EXPECT_NEAR(static_cast<double>(next), static_cast<double>(song),
                static_cast<double>(kPeriod + 2 * kFrame))
        << now;
    if (now > 500'000 && now < 2'000'000) {
      EXPECT_LT(next - shown, kFrame) << now;
    }
    shown = next;
  }
  EXPECT_GT(shown, 4'000'000);  // one second at half speed, then two at double
}

TEST(PlayheadClock, SeekIsTakenAtOnce) {
  PlayheadClock clock;
  clock.Update(0, true, 0);
  clock.Update(10'000, true, 10'000);
  EXPECT_EQ(clock.Update(30'000'000, true, 20'000), 30'000'000);
  EXPECT_EQ(clock.Update(2'000'000, true, 30'000), 2'000'000);  // and back
}

TEST(PlayheadClock, StalledDeviceHoldsThePlayheadNearItsReport) {
  PlayheadClock clock;
  clock.Update(1'000'000, true, 0);
  std::int64_t shown = 0;
  for (std::int64_t now = kFrame; now < 2'000'000; now += kFrame) {
    shown = clock.Update(1'000'000, true, now);
  }
  EXPECT_EQ(shown, 1'000'000 + PlayheadClock::kMostAheadMicros);
}

TEST(PlayheadClock, StoppedOrPausedShowsTheReportExactly) {
  PlayheadClock clock;
  clock.Update(0, true, 0);
  clock.Update(500'000, true, 500'000);
  EXPECT_EQ(clock.Update(480'000, false, 520'000), 480'000);
  EXPECT_EQ(clock.Update(480'000, false, 900'000), 480'000);
  EXPECT_EQ(clock.Update(480'000, true, 910'000), 480'000);  // playing again from there
}

}  // namespace
}  // namespace tessivo
