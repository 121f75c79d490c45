#pragma once
// The folder list's two icons, the open folder of the chain and the closed one of the
// subfolders, as the widget's style draws them.

#include <QIcon>

class QWidget;

namespace tessivo {

struct FolderIcons {
  QIcon open;
  QIcon closed;
};

// The style's own icons. Qt's built-in styles with no icon theme give the common style's
// 16-pixel pictures, which are read here with the built-in PNG reader alone: the style's own
// load asks every image-format plugin first and so loads each of them, a millisecond of the
// window's start. Any other style, or an icon theme, is asked as before.
FolderIcons StyleFolderIcons(const QWidget& widget);

}  // namespace tessivo
