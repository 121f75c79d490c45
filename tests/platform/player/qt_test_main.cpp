// GoogleTest under a Qt application, headless unless a display is asked for, in a home of the
// build's own.
#include <QApplication>

#include <gtest/gtest.h>

#include "private_home.h"

int main(int argc, char** argv) {
  tessivo::testing::UsePrivateHome(TESSIVO_TEST_HOME);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
