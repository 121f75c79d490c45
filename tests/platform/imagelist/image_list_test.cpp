/*
 * Tests ImageList1 from two sides: what the pictures look like, and how GetBitmap and Strip
 * deliver them. The look is judged on pixels that PictureAt renders at ratio 1.0, against the
 * colours and limits shared through picture_rules.h. The delivery tests compare GetBitmap with the
 * strip and with its own output at ratio 2.0, and look at the result for indices outside the list.
 * Rendering goes through QPixmap, so a QGuiApplication must exist before these tests run.
 */
#include "image_list.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <string>

#include "instrument_catalogue.h"
#include "picture_rules.h"

namespace tessivo {
namespace {

static_assert(ImageList::kCount == kPictureCount, "one picture for every index the catalogue uses");

using testing::kBackground;
using testing::kPlainPicture;
using testing::kPlainSquare;

// Two pictures told apart by the catalogue must differ in at least this many pixels, about
// one in twenty, so that the difference shows at a glance and is more than a few strays.
constexpr int kMinDifferentPixels = 60;

// The ratio is fixed at 1.0 so that a picture is 35 pixels wide whatever the screen, and the
// format is fixed so that alpha can be read and images from different sources compare alike.
QImage PictureAt(int index) {
  QPixmap bitmap;
  ImageList1.GetBitmap(index, bitmap, 1.0);
  return bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Walks the size of the first image only, so the second must be at least as large. Colours are
// compared exactly, alpha included.
int DifferentPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  }
  return count;
}

TEST(ImageList, HoldsAllNinetySevenPictures) {
  // Collects the missing indices first, so that one failure names them together.
  std::string missing;
  for (int index = 0; index < ImageList::kCount; ++index) {
    if (!ImageList1.HasPicture(index)) missing += " " + std::to_string(index);
  }
  EXPECT_EQ(missing, "") << "pictures without a drawing:" << missing;
  EXPECT_FALSE(ImageList1.HasPicture(-1));
  EXPECT_FALSE(ImageList1.HasPicture(ImageList::kCount));
}

TEST(ImageList, EveryPictureIsThirtyFiveSquareAndFullyOpaque) {
  for (int index = 0; index < ImageList::kCount; ++index) {
    const QImage picture = PictureAt(index);
    // The size has to hold before the loops below, which read a fixed 35 by 35 area.
    ASSERT_EQ(picture.size(), QSize(35, 35)) << "picture " << index;
    int transparent = 0;
    for (int y = 0; y < 35; ++y) {
      for (int x = 0; x < 35; ++x) transparent += qAlpha(picture.pixel(x, y)) != 255 ? 1 : 0;
    }
    EXPECT_EQ(transparent, 0) << "picture " << index << " has see-through pixels";
  }
}

TEST(ImageList, PlainPictureIsOneSilverSquare) {
  const QImage picture = PictureAt(kPlainPicture);
  for (int y = 0; y < 35; ++y) {
    for (int x = 0; x < 35; ++x) {
      ASSERT_EQ(picture.pixel(x, y), kPlainSquare) << "pixel " << x << "," << y;
    }
  }
}

TEST(ImageList, EveryOtherPictureStandsOnTheLightGreyBackground) {
  // A subject may touch the edge here and there, but the frame of the square is mostly
  // background, and the plain square's silver appears nowhere else.
  constexpr int kFramePixels = 4 * 35 - 4;
  for (int index = 0; index < ImageList::kCount; ++index) {
    if (index == kPlainPicture) continue;
    const QImage picture = PictureAt(index);
    int frame_background = 0;
    int silver = 0;
    for (int y = 0; y < 35; ++y) {
      for (int x = 0; x < 35; ++x) {
        const QRgb colour = picture.pixel(x, y);
        silver += colour == kPlainSquare ? 1 : 0;
        const bool on_frame = x == 0 || y == 0 || x == 34 || y == 34;
        frame_background += on_frame && colour == kBackground ? 1 : 0;
      }
    }
    // The corners belong to two sides but count once, which gives 4 * 35 - 4 = 136 frame pixels;
    // at least 68 of them must be background.
    EXPECT_GE(frame_background, kFramePixels / 2) << "picture " << index;
    EXPECT_EQ(silver, 0) << "picture " << index;
  }
}

TEST(ImageList, PicturesKeepToTheSixteenColoursAndAFewAccents) {
  for (int index = 0; index < ImageList::kCount; ++index) {
    const QImage picture = PictureAt(index);
    int foreign = 0;
    int accents = 0;
    for (int y = 0; y < 35; ++y) {
      for (int x = 0; x < 35; ++x) {
        const QRgb colour = picture.pixel(x, y);
        // The silver of the plain square, 192 in each channel, is not in the palette, which has
        // 196, so it would count as foreign without this exception.
        if (index == kPlainPicture && colour == kPlainSquare) continue;
        if (testing::IsAccentColour(colour)) {
          ++accents;
        } else if (!testing::IsPaletteColour(colour)) {
          ++foreign;
        }
      }
    }
    EXPECT_EQ(foreign, 0) << "picture " << index << " has colours outside the palette";
    EXPECT_LE(accents, testing::kMaxAccentPixels) << "picture " << index;
  }
}

TEST(ImageList, EveryPictureOfTheCatalogueLooksDifferentFromEveryOther) {
  std::array<QImage, ImageList::kCount> pictures;
  for (int index = 0; index < ImageList::kCount; ++index) pictures[index] = PictureAt(index);
  for (int a = 0; a < ImageList::kCount; ++a) {
    if (!testing::IsReferenced(a)) continue;
    for (int b = 0; b < ImageList::kCount; ++b) {
      // A pair that the catalogue shows on both sides is compared once, when a is the smaller
      // index. An unreferenced b has no turn as a, so it is compared even when it is smaller: with
      // a = 5, b = 3 is skipped if referenced and compared if not. Two unreferenced pictures may
      // look alike.
      if (b == a || (b < a && testing::IsReferenced(b))) continue;
      EXPECT_GE(DifferentPixels(pictures[a], pictures[b]), kMinDifferentPixels)
          << "pictures " << a << " and " << b << " look alike";
    }
  }
}

TEST(ImageList, StripHoldsPictureIAtColumnIMod4AndRowIDiv4) {
  const QImage& strip = ImageList1.Strip();
  // Four columns of 35 make 140, and 25 rows of 35 make 875.
  ASSERT_EQ(strip.size(), QSize(140, 875));
  EXPECT_EQ(strip.depth(), 32);
  for (const int index : {0, 3, 4, 46, 95, 96}) {
    // Picture 46 is in column 46 % 4 = 2 and row 46 / 4 = 11, so its corner is at (70, 385).
    const QImage place = strip.copy((index % 4) * 35, (index / 4) * 35, 35, 35);
    EXPECT_EQ(DifferentPixels(place, PictureAt(index)), 0) << "picture " << index;
  }
  // The grid has 100 places for 97 pictures. Places 97 to 99, the last three of the bottom row,
  // must stay transparent, which is sampled at their centre pixel.
  for (int place = ImageList::kCount; place < 100; ++place) {
    EXPECT_EQ(qAlpha(strip.pixel((place % 4) * 35 + 17, (place / 4) * 35 + 17)), 0)
        << "unused place " << place;
  }
}

TEST(ImageListGetBitmap, SizesTheBitmapAndDrawsThePictureAtItsTopLeft) {
  // Starts with a wrong size and a red fill, so a bitmap that is not resized, or keeps old pixels,
  // fails.
  QPixmap bitmap(100, 20);
  bitmap.fill(Qt::red);
  ASSERT_TRUE(ImageList1.GetBitmap(5, bitmap, 1.0));
  EXPECT_EQ(bitmap.size(), QSize(35, 35));
  EXPECT_EQ(bitmap.devicePixelRatio(), 1.0);
  // Picture 5 lies in column 1 and row 1 of the strip, hence the corner (35, 35).
  const QImage place = ImageList1.Strip().copy(35, 35, 35, 35);
  EXPECT_EQ(DifferentPixels(bitmap.toImage().convertToFormat(QImage::Format_ARGB32), place), 0);
}

TEST(ImageListGetBitmap, UsesTheApplicationsPixelRatioByDefault) {
  QPixmap bitmap;
  ASSERT_TRUE(ImageList1.GetBitmap(0, bitmap));
  EXPECT_EQ(bitmap.devicePixelRatio(), qGuiApp->devicePixelRatio());
  EXPECT_EQ(bitmap.deviceIndependentSize(), QSizeF(35, 35));
}

TEST(ImageListGetBitmap, RendersTheDrawingAtTheScreensRatioToStaySharp) {
  for (const int index : {0, 37, 73, 96}) {
    QPixmap bitmap;
    ASSERT_TRUE(ImageList1.GetBitmap(index, bitmap, 2.0));
    EXPECT_EQ(bitmap.size(), QSize(70, 70));
    EXPECT_EQ(bitmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(bitmap.deviceIndependentSize(), QSizeF(35, 35));
    // The same drawing: nearly every fine pixel has the colour of the pixel it refines.
    const QImage fine = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage coarse = PictureAt(index);
    int same = 0;
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 70; ++x) same += fine.pixel(x, y) == coarse.pixel(x / 2, y / 2) ? 1 : 0;
    }
    // At least 4410 of the 4900 pixels must agree. The rest may differ because edges rendered at
    // the finer scale need not follow the coarse pixels.
    EXPECT_GE(same, 70 * 70 * 9 / 10) << "picture " << index;
  }
}

// The call reports failure but still replaces the bitmap: it gets the normal size and a
// transparent centre, with the red gone. Index 97 is the first one past the end.
TEST(ImageListGetBitmap, IndexOutsideTheListLeavesAnEmptyBitmap) {
  for (const int index : {-1, 97, 255}) {
    QPixmap bitmap(10, 10);
    bitmap.fill(Qt::red);
    EXPECT_FALSE(ImageList1.GetBitmap(index, bitmap, 1.0)) << index;
    EXPECT_EQ(bitmap.size(), QSize(35, 35));
    EXPECT_EQ(qAlpha(bitmap.toImage().pixel(17, 17)), 0) << index;
  }
}

}  // namespace
}  // namespace tessivo
