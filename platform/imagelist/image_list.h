#pragma once
// ImageList1: the 97 instrument pictures of 35 x 35 pixels, kept as one strip four pictures
// wide, each rendered from its embedded SVG drawing the first time it is used. The drawings
// stay in the program's resources: a sharper rendering reads its drawing again from there.

#include <QImage>
#include <QPixmap>
#include <array>

namespace tessivo {

class ImageList {
 public:
  static constexpr int kCount = 97;
  static constexpr int kWidth = 35;
  static constexpr int kHeight = 35;
  static constexpr int kStripColumns = 4;
  static constexpr int kStripRows = (kCount + kStripColumns - 1) / kStripColumns;

  // False for an index outside 0..96 and for a picture whose drawing is missing or unreadable.
  bool HasPicture(int index);

  // Renders the next few pictures not rendered yet, so that idle time can prepare them all
  // before they are asked for; false once every picture is ready. GUI thread.
  bool PrepareSome();

  // All pictures at one pixel per pixel, picture i at column i % 4 and row i / 4; places
  // without a picture are transparent.
  const QImage& Strip();

  // Sizes the bitmap to 35 x 35 and draws picture `index` into it at the top-left. The
  // bitmap gets the ratio of the application's sharpest screen; pass the ratio of the
  // widget that shows it where one is known. Without such a picture the bitmap stays
  // transparent and the answer is false.
  bool GetBitmap(int index, QPixmap& bitmap);
  bool GetBitmap(int index, QPixmap& bitmap, qreal devicePixelRatio);

  // Picture `index` rendered with `devicePixelRatio` physical pixels per pixel.
  QImage Picture(int index, qreal devicePixelRatio);

 private:
  // Needs a QGuiApplication; renders picture `index` into the strip the first time.
  void Load(int index);
  void LoadAll();

  std::array<bool, kCount> loaded_{};
  std::array<bool, kCount> drawn_{};  // loaded with a readable drawing
  int prepared_ = 0;                  // pictures before this index are loaded
  QImage strip_;
  // The pictures at the last ratio other than 1 asked for, so a high-DPI row refresh does
  // not render the drawings again.
  qreal cached_ratio_ = 0;
  std::array<QImage, kCount> cached_;
};

// The window's picture list; GUI thread only.
extern ImageList ImageList1;

}  // namespace tessivo
