/*
 * Checks the arithmetic that places a song in a view of a given size, without a widget.
 * RollViewport takes the size and the song, then zooms, scrolls and follows the playhead within
 * the song's bounds; the RollGeometry it hands out converts between pixels and times or keys. The
 * tests read the geometry anew after each step. The last ones cover the free functions for the
 * timeline's marks and the names of keys.
 */
#include "roll_view.h"

#include <gtest/gtest.h>

#include <string>

namespace tessivo {
namespace {

// A minute-long song over keys 48..72, in a view 1000 pixels wide and 260 high.
RollViewport MinuteSong() {
  RollViewport view;
  // Keys 50 to 70 with their margins make 25 rows, so each is 260 / 25 = 10.4 pixels high.
  view.Resize(1000, 260);
  view.SetSong(60'000'000, 50, 70);
  return view;
}

TEST(RollView, TimeRunsRightAndPitchUp) {
  const RollViewport view = MinuteSong();
  const RollGeometry& g = view.Geometry();
  EXPECT_EQ(g.low_key, 48);   // two rows of margin below the lowest note and above the highest,
  EXPECT_EQ(g.high_key, 72);  // and at least two octaves
  EXPECT_DOUBLE_EQ(g.micros_per_pixel, RollViewport::kStartMicrosPerPixel);
  // 1 s at pixel 50 means 20'000 microseconds a pixel, so the 1000 pixels show 20 s. Rows count
  // down from the highest key: key 48 is row 24, at 24 * 10.4 = 249.6.
  EXPECT_DOUBLE_EQ(g.X(1'000'000), 50.0);
  EXPECT_EQ(g.MicrosAt(50.0), 1'000'000);
  EXPECT_DOUBLE_EQ(g.KeyHeight(), 10.4);
  EXPECT_DOUBLE_EQ(g.KeyTop(72), 0.0);
  EXPECT_DOUBLE_EQ(g.KeyTop(48), 249.6);
  EXPECT_EQ(g.KeyAt(0.0), 72);
  EXPECT_EQ(g.KeyAt(259.9), 48);
  EXPECT_EQ(g.KeyAt(500.0), 48);  // held within the keys shown
  EXPECT_GT(g.KeyTop(60), g.KeyTop(61));
}

TEST(RollView, KeysShownAreTwoOctavesAtLeastAndWithinTheKeyboard) {
  struct Case {
    int low, high, shown_low, shown_high;
  };
  for (const Case& c : {Case{60, 60, 49, 72}, Case{0, 3, 0, 23}, Case{126, 127, 104, 127},
                        Case{10, 100, 8, 102}, Case{-1, -1, 46, 73}}) {
    RollViewport view;
    // Key 60 alone has margins 58..62 and is widened to the 24 rows 49..72. At the ends of the
    // keyboard the missing rows are added on the other side: 0..3 gives 0..23. A pair of -1 is a
    // song without notes. The view has no size here, as the choice of keys does not need one.
    view.SetSong(1'000'000, c.low, c.high);
    EXPECT_EQ(view.Geometry().low_key, c.shown_low) << c.low << ".." << c.high;
    EXPECT_EQ(view.Geometry().high_key, c.shown_high) << c.low << ".." << c.high;
  }
}

TEST(RollView, ZoomKeepsTheTimeUnderTheMouseAndStaysInItsBounds) {
  RollViewport view = MinuteSong();
  view.ScrollTo(10'000'000);
  // Pixel 400 stands for 10 s + 400 * 20 ms = 18 s. After zooming in by 4 it lies 2 s from the
  // left edge, so the view has to start at 16 s.
  const std::int64_t under = view.Geometry().MicrosAt(400);
  view.ZoomAt(400, 4.0);
  EXPECT_DOUBLE_EQ(view.Geometry().micros_per_pixel, 5'000);
  EXPECT_NEAR(static_cast<double>(view.Geometry().MicrosAt(400)), static_cast<double>(under), 1.0);
  for (int i = 0; i < 50; ++i) view.ZoomAt(400, RollViewport::kZoomStep);
  EXPECT_DOUBLE_EQ(view.Geometry().micros_per_pixel, RollViewport::kFinestMicrosPerPixel);
  for (int i = 0; i < 50; ++i) view.ZoomAt(400, 1 / RollViewport::kZoomStep);
  // Zoomed out to the whole song at most, which then stands from its start.
  EXPECT_DOUBLE_EQ(view.Geometry().micros_per_pixel, 60'000);
  EXPECT_EQ(view.Geometry().FirstMicros(), 0);
}

TEST(RollView, ScrollStopsAtTheSongsEnds) {
  RollViewport view = MinuteSong();
  view.ScrollByPixels(-100);
  EXPECT_EQ(view.Geometry().FirstMicros(), 0);
  view.ScrollByPixels(200);
  // 200 pixels of 20'000 microseconds each are 4 s.
  EXPECT_EQ(view.Geometry().FirstMicros(), 4'000'000);
  view.ScrollTo(59'000'000);
  EXPECT_EQ(view.Geometry().FirstMicros(), 40'000'000);  // the end at the right edge
  EXPECT_EQ(view.Geometry().LastMicros(), 60'000'000);
}

TEST(RollView, ShortSongIsShownWhole) {
  RollViewport view;
  view.Resize(1000, 100);
  view.SetSong(5'000'000, 60, 72);
  // The starting zoom would show 20 s, four times the song, so the scale is cut to 5 s / 1000
  // pixels and leaves nothing to scroll.
  EXPECT_DOUBLE_EQ(view.Geometry().micros_per_pixel, 5'000);
  view.ScrollByPixels(300);
  EXPECT_EQ(view.Geometry().FirstMicros(), 0);
}

TEST(RollView, PlayheadIsFollowedPageByPage) {
  // The view shows 20 s; the page turns at 18 s into it, to put the playhead 2 s in.
  struct Case {
    const char* what;
    std::int64_t first, previous, now;
    bool moves;
    std::int64_t first_after;
  };
  for (const Case& c : {
           Case{"well inside", 0, 5'000'000, 5'020'000, false, 0},
           Case{"past nine tenths", 0, 17'990'000, 18'020'000, true, 16'020'000},
           Case{"seeked out of view", 0, 5'000'000, 42'000'000, true, 40'000'000},
           Case{"seeked back before it", 20'000'000, 25'000'000, 3'000'000, true, 1'000'000},
           Case{"scrolled away by the user", 30'000'000, 5'000'000, 5'020'000, false, 30'000'000},
           Case{"near the song's end", 30'000'000, 47'990'000, 48'010'000, true, 40'000'000},
       }) {
    RollViewport view = MinuteSong();
    view.ScrollTo(c.first);
    // The previous time tells whether the playhead was in view at all. At 5 s it was not in a view
    // starting at 30 s, so the view stays where the user put it. Near the end the page would start
    // at 46.01 s, but is held at 40 s, the last start that fills the view.
    EXPECT_EQ(view.Follow(c.previous, c.now), c.moves) << c.what;
    EXPECT_EQ(view.Geometry().FirstMicros(), c.first_after) << c.what;
  }
}

TEST(RollView, TimelineMarksAreRoundAndApart) {
  struct Case {
    double micros_per_pixel;
    std::int64_t step;
  };
  for (const Case& c :
       {Case{500, 50'000}, Case{1'000, 100'000}, Case{20'000, 2'000'000}, Case{60'000, 5'000'000},
        Case{200'000, 15'000'000}, Case{1e9, 7'200'000'000}}) {
    // The step is the next round time that is at least 70 pixels wide: at 20'000 microseconds a
    // pixel that is 1.4 s, so 2 s. In the last case the step is two hours, though its marks are
    // then just 7.2 pixels apart.
    EXPECT_EQ(TimelineStep(c.micros_per_pixel, 70), c.step) << c.micros_per_pixel;
  }
  struct Label {
    std::int64_t micros, step;
    const char* text;
  };
  for (const Label& l :
       {Label{0, 1'000'000, "0:00"}, Label{65'000'000, 5'000'000, "1:05"},
        Label{65'500'000, 500'000, "1:05.5"}, Label{65'250'000, 50'000, "1:05.25"},
        Label{3'725'000'000, 60'000'000, "1:02:05"}, Label{600'000'000, 60'000'000, "10:00"}}) {
    // The step decides the decimals: none for whole seconds, one for 0.5 s, two for 0.05 s. Hours
    // appear once the time reaches them, as in 3725 s, 1:02:05.
    EXPECT_EQ(TimelineLabel(l.micros, l.step), l.text);
  }
}

TEST(RollView, KeyNames) {
  // The octave is key / 12 - 1, so 127 is in octave 9, with remainder 7 for G.
  EXPECT_EQ(KeyLabel(60), "C4");
  EXPECT_EQ(KeyLabel(0), "C-1");
  EXPECT_EQ(KeyLabel(127), "G9");
  EXPECT_TRUE(IsBlackKey(61));
  EXPECT_FALSE(IsBlackKey(64));
  EXPECT_FALSE(IsBlackKey(65));
  EXPECT_TRUE(IsBlackKey(70));
}

}  // namespace
}  // namespace tessivo
