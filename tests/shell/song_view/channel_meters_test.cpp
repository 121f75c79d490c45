#include "channel_meters.h"

#include <gtest/gtest.h>

#include "channel_toggles.h"
#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// Channel 0 strikes at velocity 127 every 100 ms (96 ticks); the drums hit softly at 50 ms.
class Meters : public ::testing::Test {
 protected:
  void SetUp() override {
    Track track;
    for (int i = 0; i < 10; ++i) {
      track.NoteOn(i == 0 ? 0 : 48, 0, 60, 127).NoteOn(48, 9, 36, 64).NoteOff(0, 0, 60);
    }
    ASSERT_EQ(BuildSongEvents(Song(0, 480, {track.End()}), song_), SongReadResult::kRead);
  }
  SongEvents song_;
  ChannelMeters meters_;
};

TEST_F(Meters, NoteOnLightsItsChannelByVelocityAndFallsByHalfEachHalfLife) {
  meters_.Follow(song_, 0, 0, kAllChannels);  // where the song starts: nothing yet
  EXPECT_EQ(meters_.Level(0, 0), 0);
  meters_.Follow(song_, 60'000, 1'000'000, kAllChannels);
  EXPECT_DOUBLE_EQ(meters_.Level(0, 1'000'000), 1.0);
  EXPECT_DOUBLE_EQ(meters_.Level(9, 1'000'000), 64 / 127.0);
  EXPECT_EQ(meters_.Level(1, 1'000'000), 0);
  EXPECT_NEAR(meters_.Level(0, 1'000'000 + ChannelMeters::kHalfLifeMicros), 0.5, 1e-9);
  EXPECT_NEAR(meters_.Level(0, 1'000'000 + 2 * ChannelMeters::kHalfLifeMicros), 0.25, 1e-9);
  // Held on a paused song, the meters fall quiet.
  EXPECT_TRUE(meters_.Active(1'000'000 + 4 * ChannelMeters::kHalfLifeMicros));
  EXPECT_FALSE(meters_.Active(3'000'000));
  EXPECT_EQ(meters_.Level(0, 3'000'000), 0);
}

TEST_F(Meters, SofterNoteOnDoesNotPullAMeterDown) {
  meters_.Follow(song_, 0, 0, kAllChannels);
  meters_.Follow(song_, 10'000, 0, kAllChannels);
  ASSERT_DOUBLE_EQ(meters_.Level(0, 0), 1.0);
  // A soft hit on the drums at once after a loud one changes nothing on channel 0.
  meters_.Follow(song_, 60'000, 1'000, kAllChannels);
  EXPECT_GT(meters_.Level(0, 1'000), 0.99);
}

TEST_F(Meters, ChannelThatDoesNotSoundStaysDark) {
  meters_.Follow(song_, 0, 0, kAllChannels);
  meters_.Follow(song_, 60'000, 0, kAllChannels & ~(1 << 9));
  EXPECT_GT(meters_.Level(0, 0), 0);
  EXPECT_EQ(meters_.Level(9, 0), 0);
}

TEST_F(Meters, SeekLightsNothingOnTheWay) {
  meters_.Follow(song_, 0, 0, kAllChannels);
  meters_.Follow(song_, 900'000, 100, kAllChannels);  // a jump forward
  EXPECT_EQ(meters_.Level(0, 100), 0);
  meters_.Follow(song_, 910'000, 200, kAllChannels);  // then playing on from there
  EXPECT_DOUBLE_EQ(meters_.Level(0, 200), 1.0);
  meters_.Follow(song_, 120'000, 2'000'000, kAllChannels);  // and back, past 100 ms
  meters_.Follow(song_, 130'000, 2'000'100, kAllChannels);
  EXPECT_EQ(meters_.Level(0, 2'000'100), 0);
}

TEST(ChannelToggles, SoloAndMuteDecideWhatSounds) {
  struct Case {
    ChannelSet muted, soloed, audible;
  };
  for (const Case& c : {Case{0, 0, kAllChannels}, Case{1 << 9, 0, 0xFDFF}, Case{0, 1 << 9, 1 << 9},
                        Case{0, 0b11, 0b11}, Case{0b1, 0b11, 0b10},  // muted wins over solo
                        Case{kAllChannels, 0, 0}}) {
    EXPECT_EQ((ChannelToggles{c.muted, c.soloed}.Audible()), c.audible)
        << c.muted << " " << c.soloed;
  }
  EXPECT_EQ(ChannelToggles::Toggle(0, 9), 1 << 9);
  EXPECT_EQ(ChannelToggles::Toggle(1 << 9, 9), 0);
}

}  // namespace
}  // namespace tessivo
