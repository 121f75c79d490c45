// GoogleTest's main, in a home of the build's own.
#include <gtest/gtest.h>

#include "private_home.h"

int main(int argc, char** argv) {
  tessivo::testing::UsePrivateHome(TESSIVO_TEST_HOME);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
