#include "background_read.h"

#include <gtest/gtest.h>
#include <QTest>

#include <new>

namespace tessivo::testing {
namespace {

// A read of a big folder that met bad_alloc on the list's thread ended the program; the list
// now stays as it was, stops being busy, and reads again when asked.
TEST(BackgroundRead, AReadThatThrowsLeavesTheListIdleAndTheNextReadRuns) {
  BackgroundRead read;
  ::testing::internal::CaptureStderr();
  read.Start([](std::stop_token) -> BackgroundRead::Finish { throw std::bad_alloc(); });
  for (int i = 0; i < 500 && read.Busy(); ++i) QTest::qWait(10);
  EXPECT_FALSE(read.Busy());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("std::bad_alloc"), std::string::npos);

  bool finished = false;
  read.Start([&](std::stop_token) -> BackgroundRead::Finish { return [&] { finished = true; }; });
  for (int i = 0; i < 500 && !finished; ++i) QTest::qWait(10);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(read.Busy());
}

}  // namespace
}  // namespace tessivo::testing
