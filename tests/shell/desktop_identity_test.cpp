// The running player names its launcher and carries the application icon, also when it runs
// from the build folder with nothing installed.
#include "desktop_identity.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>

#include "desktop_entry.h"

namespace tessivo {
namespace {

TEST(DesktopIdentity, WindowsBelongToTheLauncherAndShowTheApplicationIcon) {
  IntroduceToDesktop();
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), kDesktopId);
  const QImage icon = QApplication::windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  // The drawing's light-grey ground, as in the instrument pictures.
  EXPECT_EQ(icon.pixelColor(16, 16).rgb() & 0xffffff, 0xc4c4c4u);
}

}  // namespace
}  // namespace tessivo
