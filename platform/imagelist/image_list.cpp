/*
 * Renders SVG drawings on demand and hands them out as images or pixmaps. Each picture is first
 * drawn at ratio 1 into a shared strip, which also settles whether its drawing is readable. Other
 * ratios are rendered afresh from the resource and cached for one ratio at a time.
 */
#include "image_list.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "picture_resources.h"

namespace tessivo {

ImageList ImageList1;

namespace {

bool IsValidIndex(int index) {
  return index >= 0 && index < ImageList::kCount;
}

// Picture `index` drawn from its resource at `ratio` physical pixels per pixel; a null image
// when the drawing is missing or unreadable.
QImage Render(int index, qreal ratio) {
  QFile file(PictureResourcePath(index));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QSvgRenderer renderer(file.readAll());
  if (!renderer.isValid()) return {};
  // Rounded to whole physical pixels: at ratio 1.5, 35 becomes 52.5 and then 53.
  const int width = static_cast<int>(std::lround(ImageList::kWidth * ratio));
  const int height = static_cast<int>(std::lround(ImageList::kHeight * ratio));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, width, height));
  }
  // Set only after painting, because the target rectangle above is in physical pixels and a
  // painter on an image with a ratio would scale it again.
  image.setDevicePixelRatio(ratio);
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

void ImageList::Load(int index) {
  if (!IsValidIndex(index) || loaded_[index]) return;
  // Marked before rendering, so a missing or unreadable drawing is tried only once.
  loaded_[index] = true;
  if (strip_.isNull()) {
    strip_ = QImage(kStripColumns * kWidth, kStripRows * kHeight, QImage::Format_ARGB32);
    strip_.fill(Qt::transparent);
  }
  const QImage picture = Render(index, 1.0);
  if (picture.isNull()) return;
  drawn_[index] = true;
  QPainter painter(&strip_);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Index 7 lands in column 3, row 1, so at x 105, y 35.
  painter.drawImage((index % kStripColumns) * kWidth, (index / kStripColumns) * kHeight, picture);
}

void ImageList::LoadAll() {
  while (PrepareSome()) {
  }
}

bool ImageList::PrepareSome() {
  constexpr int kPerStep = 4;  // a few milliseconds of rendering
  for (int done = 0; done < kPerStep && prepared_ < kCount; ++prepared_) {
    // Pictures already loaded on demand are passed over without counting towards this step's four.
    if (loaded_[prepared_]) continue;
    Load(prepared_);
    ++done;
  }
  return prepared_ < kCount;
}

bool ImageList::HasPicture(int index) {
  Load(index);
  return IsValidIndex(index) && drawn_[index];
}

const QImage& ImageList::Strip() {
  LoadAll();
  return strip_;
}

QImage ImageList::Picture(int index, qreal devicePixelRatio) {
  // Written as a negated comparison so that NaN is refused along with zero and negative ratios.
  if (!HasPicture(index) || !(devicePixelRatio > 0)) return {};
  if (devicePixelRatio == 1.0) {
    return strip_.copy((index % kStripColumns) * kWidth, (index / kStripColumns) * kHeight, kWidth,
                       kHeight);
  }
  // A new ratio drops the whole cache, so cached_ never mixes pictures of different ratios.
  if (cached_ratio_ != devicePixelRatio) {
    cached_ = {};
    cached_ratio_ = devicePixelRatio;
  }
  if (cached_[index].isNull()) cached_[index] = Render(index, devicePixelRatio);
  return cached_[index];
}

bool ImageList::GetBitmap(int index, QPixmap& bitmap) {
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  return GetBitmap(index, bitmap, ratio);
}

bool ImageList::GetBitmap(int index, QPixmap& bitmap, qreal devicePixelRatio) {
  // Replaced here, before Picture would refuse it, so that the blank bitmap below still gets a
  // usable size.
  if (!(devicePixelRatio > 0)) devicePixelRatio = 1.0;
  const QImage picture = Picture(index, devicePixelRatio);
  if (picture.isNull()) {
    bitmap = QPixmap(static_cast<int>(std::lround(kWidth * devicePixelRatio)),
                     static_cast<int>(std::lround(kHeight * devicePixelRatio)));
    bitmap.setDevicePixelRatio(devicePixelRatio);
    bitmap.fill(Qt::transparent);
    return false;
  }
  bitmap = QPixmap::fromImage(picture);
  bitmap.setDevicePixelRatio(devicePixelRatio);
  return true;
}

}  // namespace tessivo
