// Runs GUI tests on real widgets without a display.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start a fresh copy of the program, which builds its own QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  // Tests close windows without an event loop; nothing may quit the ones that follow.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
