#pragma once
// The window description names the fonts "MS Sans Serif" and "System", which a Linux desktop
// does not have; they become the desktop's sans-serif at the pixel height the window is laid
// out for.

class QWidget;

namespace tessivo {

inline constexpr int kWindowsFontPixelHeight = 11;

// Maps the fonts of `root` and of every widget inside it.
void MapWindowsFonts(QWidget* root);

}  // namespace tessivo
