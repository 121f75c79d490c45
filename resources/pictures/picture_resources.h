#pragma once
// Where the embedded picture sources live: picture i is the SVG resource :/pictures/NN.svg.

#include <QString>

namespace tessivo {

// The resource path of picture `index` (0..96).
QString PictureResourcePath(int index);

}  // namespace tessivo
