#pragma once
// What every picture of ImageList1 must keep to, shared by the tests.

#include <QRgb>
#include <array>

namespace tessivo::testing {

inline constexpr QRgb kBackground = qRgb(196, 196, 196);
inline constexpr QRgb kPlainSquare = qRgb(192, 192, 192);
inline constexpr int kPlainPicture = 19;

// The sixteen colours, stored with the channel values 4, 132, 196 and 252.
inline constexpr std::array kPalette = {
    qRgb(4, 4, 4),     qRgb(252, 252, 252), qRgb(132, 132, 132), qRgb(196, 196, 196),
    qRgb(252, 4, 4),   qRgb(132, 4, 4),     qRgb(4, 252, 4),     qRgb(4, 132, 4),
    qRgb(4, 4, 252),   qRgb(4, 4, 132),     qRgb(252, 252, 4),   qRgb(132, 132, 4),
    qRgb(4, 252, 252), qRgb(4, 132, 132),   qRgb(252, 4, 252),   qRgb(132, 4, 132),
};

// Dark yellow and dark red, allowed for a few pixels of a picture.
inline constexpr std::array kAccents = {qRgb(188, 188, 4), qRgb(188, 4, 4)};
inline constexpr int kMaxAccentPixels = 35;

bool IsPaletteColour(QRgb colour);
bool IsAccentColour(QRgb colour);
// Whether an entry of GmInstruments or DrumKits shows the picture.
bool IsReferenced(int picture);

}  // namespace tessivo::testing
