#include "folder_icons.h"

#include <QImageReader>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <array>
#include <string_view>

namespace tessivo {
namespace {

// The styles that take these icons from the common style unchanged.
constexpr std::array<std::string_view, 2> kCommonIconStyles = {"fusion", "windows"};
constexpr auto kCommonOpenFolder = ":/qt-project.org/styles/commonstyle/images/diropen-16.png";
constexpr auto kCommonClosedFolder = ":/qt-project.org/styles/commonstyle/images/dirclosed-16.png";

bool TakesCommonIcons(const QStyle& style) {
  if (!QIcon::themeName().isEmpty()) return false;
  const QString name = style.name();
  for (std::string_view common : kCommonIconStyles) {
    if (name == QLatin1String(common.data(), static_cast<qsizetype>(common.size()))) return true;
  }
  return false;
}

// Null when the picture is not there, so that the caller asks the style.
QIcon ReadPng(const char* path) {
  QImageReader reader(QString::fromLatin1(path), "png");
  // With the format given and no guessing, the reader goes straight to its built-in PNG
  // handler instead of trying each plugin.
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

FolderIcons StyleFolderIcons(const QWidget& widget) {
  const QStyle& style = *widget.style();
  FolderIcons icons;
  if (TakesCommonIcons(style)) {
    icons.open = ReadPng(kCommonOpenFolder);
    icons.closed = ReadPng(kCommonClosedFolder);
  }
  if (icons.open.isNull()) icons.open = style.standardIcon(QStyle::SP_DirOpenIcon);
  if (icons.closed.isNull()) {
    icons.closed = style.standardIcon(QStyle::SP_DirClosedIcon);
  }
  return icons;
}

}  // namespace tessivo
