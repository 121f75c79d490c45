/*
 * Draws the pictures of an ImageList onto one sheet, enlarged, each with its index below.
 * ContactSheet walks the indices, ContactSheetPicturePosition turns each into a grid place, and
 * DrawIndex sets the number relative to that place. The sizes derive from the constants at the
 * top, so the sheet and its cells change together.
 */
#include "contact_sheet.h"

#include <QPainter>
#include <array>
#include <string_view>

namespace tessivo {

namespace {

constexpr int kMargin = 8;
constexpr int kPictureSide = ImageList::kWidth * kSheetScale;
constexpr int kGlyphColumns = 3;
constexpr int kGlyphRows = 5;
constexpr int kGlyphScale = 2;
constexpr int kLabelGap = 4;
// A cell includes only its right and bottom margin; the left and top margin of the sheet are added
// once, in the position and the sheet size.
constexpr int kCellWidth = kPictureSide + kMargin;
constexpr int kCellHeight = kPictureSide + kLabelGap + kGlyphRows * kGlyphScale + kMargin;
// Rounds up so that a partly filled last row still gets space: 41 pictures in 10 columns would
// need (41 + 9) / 10 = 5 rows.
constexpr int kSheetRows = (ImageList::kCount + kSheetColumns - 1) / kSheetColumns;

// Digits drawn pixel by pixel, so the sheet looks the same wherever it is made.
constexpr std::array<std::string_view, 10> kDigits = {
    "###"
    "#.#"
    "#.#"
    "#.#"
    "###",
    ".#."
    "##."
    ".#."
    ".#."
    "###",
    "###"
    "..#"
    "###"
    "#.."
    "###",
    "###"
    "..#"
    ".##"
    "..#"
    "###",
    "#.#"
    "#.#"
    "###"
    "..#"
    "..#",
    "###"
    "#.."
    "###"
    "..#"
    "###",
    "###"
    "#.."
    "###"
    "#.#"
    "###",
    "###"
    "..#"
    ".#."
    ".#."
    ".#.",
    "###"
    "#.#"
    "###"
    "#.#"
    "###",
    "###"
    "#.#"
    "###"
    "..#"
    "###",
};

void DrawDigit(QPainter& painter, int digit, int left, int top) {
  for (int row = 0; row < kGlyphRows; ++row) {
    for (int column = 0; column < kGlyphColumns; ++column) {
      // The glyph is one string read row by row: row 2, column 1 is character 2 x 3 + 1 = 7.
      if (kDigits[digit][row * kGlyphColumns + column] != '#') continue;
      painter.fillRect(left + column * kGlyphScale, top + row * kGlyphScale, kGlyphScale,
                       kGlyphScale, QColor(4, 4, 4));
    }
  }
}

// Writes two digits, so 7 shows as 07; the index must stay below 100, or index / 10 would run past
// kDigits.
void DrawIndex(QPainter& painter, int index, QPoint picture) {
  constexpr int kAdvance = (kGlyphColumns + 1) * kGlyphScale;
  // Two advances of 8 less the gap after the second digit: 16 - 2 = 14 pixels, which centres the
  // visible digits.
  constexpr int kLabelWidth = 2 * kAdvance - kGlyphScale;
  const int left = picture.x() + (kPictureSide - kLabelWidth) / 2;
  const int top = picture.y() + kPictureSide + kLabelGap;
  DrawDigit(painter, index / 10, left, top);
  DrawDigit(painter, index % 10, left + kAdvance, top);
}

}  // namespace

QPoint ContactSheetPicturePosition(int index) {
  return {kMargin + (index % kSheetColumns) * kCellWidth,
          kMargin + (index / kSheetColumns) * kCellHeight};
}

QImage ContactSheet(ImageList& list) {
  QImage sheet(kMargin + kSheetColumns * kCellWidth, kMargin + kSheetRows * kCellHeight,
               QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, and the gaps between pictures are not painted later.
  sheet.fill(QColor(252, 252, 252));
  QPainter painter(&sheet);
  for (int index = 0; index < ImageList::kCount; ++index) {
    const QPoint position = ContactSheetPicturePosition(index);
    QPixmap bitmap;
    list.GetBitmap(index, bitmap, 1.0);
    // Whole-number enlargement without smoothing keeps every pixel a square.
    painter.drawPixmap(QRect(position, QSize(kPictureSide, kPictureSide)), bitmap);
    DrawIndex(painter, index, position);
  }
  return sheet;
}

}  // namespace tessivo
