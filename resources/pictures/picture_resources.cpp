/*
 * Numbers are padded to two digits: 7 gives :/pictures/07.svg.
 */
#include "picture_resources.h"

namespace tessivo {

QString PictureResourcePath(int index) {
  return QStringLiteral(":/pictures/%1.svg").arg(index, 2, 10, QLatin1Char('0'));
}

}  // namespace tessivo
