/*
 * Checks the image that ContactSheet builds from ImageList1, once for the enlarged pictures and
 * once for the labels under them. Both tests locate a picture through ContactSheetPicturePosition,
 * so they hold for whatever layout that function gives.
 */
#include "contact_sheet.h"

#include <gtest/gtest.h>

#include <QPixmap>

namespace tessivo {
namespace {

TEST(ContactSheet, ShowsEveryPictureTwiceItsSizeWithoutBlending) {
  const QImage sheet = ContactSheet(ImageList1);
  const QPoint last = ContactSheetPicturePosition(ImageList::kCount - 1);
  ASSERT_GE(sheet.width(), last.x() + 70);
  ASSERT_GE(sheet.height(), last.y() + 70);
  for (const int index : {0, 9, 10, 46, 96}) {
    QPixmap bitmap;
    ImageList1.GetBitmap(index, bitmap, 1.0);
    const QImage picture = bitmap.toImage();
    const QPoint origin = ContactSheetPicturePosition(index);
    int different = 0;
    for (int y = 0; y < 70; ++y) {
      for (int x = 0; x < 70; ++x) {
        // Halving the coordinates maps a 2 by 2 block to one source pixel: columns 10 and 11 both
        // read column 5. A smoothed enlargement would mix neighbours and be counted here.
        different += sheet.pixel(origin + QPoint(x, y)) != picture.pixel(x / 2, y / 2) ? 1 : 0;
      }
    }
    EXPECT_EQ(different, 0) << "picture " << index;
  }
}

TEST(ContactSheet, WritesEachIndexBelowItsPicture) {
  const QImage sheet = ContactSheet(ImageList1);
  // The label strip under a picture holds dark digit pixels; two labels that differ differ.
  auto label = [&](int index) {
    const QPoint origin = ContactSheetPicturePosition(index) + QPoint(0, 70);
    return sheet.copy(origin.x(), origin.y(), 70, 16);
  };
  auto dark = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    }
    return count;
  };
  EXPECT_GT(dark(label(0)), 0);
  // The same two digits in another order, so the strips are compared as images and not by their
  // number of dark pixels.
  EXPECT_NE(label(18), label(81));
  EXPECT_NE(label(8), label(88));
}

}  // namespace
}  // namespace tessivo
