#include "desktop_identity.h"

#include <QApplication>
#include <QIcon>

#include "desktop_entry.h"

namespace tessivo {

void IntroduceToDesktop() {
  // Wayland compositors and the X11 docks match windows to launchers by this name.
  QGuiApplication::setDesktopFileName(
      QString::fromUtf8(kDesktopId.data(), static_cast<qsizetype>(kDesktopId.size())));
  // Embedded, so that the window has its icon also when the player runs from the build folder.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/tessivo.svg")));
}

}  // namespace tessivo
