// Runs GUI tests on real widgets without a display, in a home of the build's own.
#include <gtest/gtest.h>
#include <QApplication>

#include "private_home.h"

int main(int argc, char** argv) {
  tessivo::testing::UsePrivateHome(TESSIVO_TEST_HOME);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start a fresh copy of the program, which builds its own QApplication.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  // Tests close windows without an event loop; nothing may quit the ones that follow.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
