#pragma once
// One sheet with all the pictures of an image list, enlarged, each above its index, for
// reviewing the drawings side by side.

#include <QImage>
#include <QPoint>

#include "image_list.h"

namespace tessivo {

inline constexpr int kSheetColumns = 10;
inline constexpr int kSheetScale = 2;

// Top-left corner of picture `index` on the sheet.
QPoint ContactSheetPicturePosition(int index);

QImage ContactSheet(ImageList& list);

}  // namespace tessivo
