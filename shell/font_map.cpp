/*
 * Gives widgets that use one of two Windows font families the family of the desktop's general
 * font, at a fixed pixel height; widgets with another font keep it.
 */
#include "font_map.h"

#include <QFontDatabase>
#include <QWidget>
#include <array>

namespace tessivo {
namespace {

constexpr std::array<const char*, 2> kWindowsFamilies = {"System", "MS Sans Serif"};

bool IsWindowsFamily(const QString& family) {
  for (const char* name : kWindowsFamilies) {
    if (family == QLatin1String(name)) return true;
  }
  return false;
}

// Changes a copy of the widget's own font, so that weight and italics survive.
void MapFont(QWidget* widget, const QString& sans_serif) {
  QFont font = widget->font();
  if (!IsWindowsFamily(font.family())) return;
  font.setFamilies({sans_serif});
  font.setPixelSize(kWindowsFontPixelHeight);
  widget->setFont(font);
}

}  // namespace

void MapWindowsFonts(QWidget* root) {
  const QString sans_serif = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  // Parents first: a child that only inherits its font is mapped with its parent.
  MapFont(root, sans_serif);
  for (QWidget* child : root->findChildren<QWidget*>()) MapFont(child, sans_serif);
}

}  // namespace tessivo
