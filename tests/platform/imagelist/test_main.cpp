#include <gtest/gtest.h>
#include <QGuiApplication>

int main(int argc, char** argv) {
  // The pictures need a GUI application; the tests never need a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
