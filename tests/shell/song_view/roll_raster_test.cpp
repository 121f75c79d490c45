#include "roll_raster.h"

#include <gtest/gtest.h>

#include <vector>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// The roll of a 2.5 s song drawn whole, 100 pixels a second, over keys 54..77 in 24 rows of 4
// pixels:
// channel 0 holds key 60 from 0.5 s to 1.5 s, channel 1 key 64 from 1 s to 1.1 s, the drums
// hit key 70 at 2 s.
class RollRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BuildSongEvents(Song(0, 480,
                                   {Track()
                                        .NoteOn(480, 0, 60)
                                        .NoteOn(480, 1, 64)
                                        .NoteOff(96, 1, 64)
                                        .NoteOff(384, 0, 60)
                                        .NoteOn(480, 9, 70)
                                        .NoteOff(480, 9, 70)
                                        .End()}),
                              song_),
              SongReadResult::kRead);
    notes_ = RollNotes::Build(song_);
    view_.Resize(250, 96);
    view_.SetSong(song_.length_micros, 60, 70);
  }

  void Draw(ChannelSet audible = kAllChannels) {
    const RollGeometry& g = view_.Geometry();
    pixels_.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    RasterRoll(notes_, g, audible, {pixels_.data(), g.width, g.height, g.width});
  }
  Pixel At(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * 250 + x]; }
  // The middle pixel row of a key's row.
  int Row(int key) const {
    const RollGeometry& g = view_.Geometry();
    return static_cast<int>(g.KeyTop(key) + g.KeyHeight() / 2);
  }

  SongEvents song_;
  RollNotes notes_;
  RollViewport view_;
  std::vector<Pixel> pixels_;
};

TEST_F(RollRaster, NotesStandInTheirChannelsColourWhereTheySound) {
  ASSERT_DOUBLE_EQ(view_.Geometry().micros_per_pixel, 10'000);
  ASSERT_EQ(view_.Geometry().low_key, 54);
  ASSERT_EQ(view_.Geometry().high_key, 77);
  Draw();
  const Pixel bass = ChannelColour(0);
  EXPECT_NE(At(49, Row(60)), bass);
  EXPECT_EQ(At(51, Row(60)), bass);
  EXPECT_EQ(At(148, Row(60)), bass);
  EXPECT_NE(At(151, Row(60)), bass);
  EXPECT_EQ(At(120, Row(61)), RollColours::kBlackKeyRow);  // one row up is another key
  // A wide note has a darker edge.
  EXPECT_EQ(At(50, Row(60)), Blend(bass, 0xFF000000, 35));
  // A note ten pixels long, on channel 1.
  EXPECT_EQ(At(105, Row(64)), ChannelColour(1));
  EXPECT_NE(At(111, Row(64)), ChannelColour(1));
}

TEST_F(RollRaster, DrumHitIsATickAtItsStart) {
  Draw();
  const Pixel drums = ChannelColour(9);
  EXPECT_EQ(At(200, Row(70)), drums);
  EXPECT_EQ(At(201, Row(70)), drums);
  EXPECT_NE(At(202, Row(70)), drums);  // however long the hit was held
  EXPECT_NE(At(199, Row(70)), drums);
}

TEST_F(RollRaster, ChannelThatDoesNotSoundIsFaint) {
  Draw(kAllChannels & ~1);
  EXPECT_EQ(At(100, Row(60)), Blend(ChannelColour(0), RollColours::kWhiteKeyRow, 75));
  EXPECT_EQ(At(105, Row(64)), ChannelColour(1));
}

TEST_F(RollRaster, OnlyTheStretchShownIsDrawn) {
  view_.ZoomAt(0, 2);  // 200 pixels a second
  view_.ScrollTo(1'000'000);
  Draw();
  EXPECT_EQ(At(25, Row(60)), ChannelColour(0));  // the rest of the held note
  EXPECT_NE(At(110, Row(60)), ChannelColour(0));
  EXPECT_EQ(At(201, Row(70)), ChannelColour(9));
}

TEST_F(RollRaster, KeyRowsAndOctaveLinesBehind) {
  Draw();
  EXPECT_EQ(At(10, Row(62)), RollColours::kWhiteKeyRow);
  EXPECT_EQ(At(10, Row(63)), RollColours::kBlackKeyRow);
  // The last pixel row of C4's row marks the octave; the time grid runs every second.
  const RollGeometry& g = view_.Geometry();
  EXPECT_EQ(At(10, static_cast<int>(g.KeyTop(59)) - 1), RollColours::kOctaveLine);
  EXPECT_EQ(At(100, Row(75)), RollColours::kTimeLine);
}

}  // namespace
}  // namespace tessivo
