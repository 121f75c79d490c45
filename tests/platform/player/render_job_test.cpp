/*
 * Renders generated songs through a RenderJob and checks how it ends when left to finish,
 * cancelled midway or destroyed early. The fixture puts song and target in one temporary folder,
 * so leftovers beside the target can be found too. The tests poll the job while it renders, which
 * relies on the render running in the background.
 */
#include "render_job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "render_fixture.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

using namespace std::chrono_literals;
using testing::Temporaries;

class RenderJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soundfont_ = FindSoundFont();
    // The skip returns from here and the test body never runs, so the paths below may stay empty.
    if (soundfont_.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    song_ = folder_ / "song.mid";
    target_ = folder_ / "song.wav";
  }

  RenderRequest Request(int seconds) {
    testing::WriteFile(song_, testing::LongSong(seconds));
    return {song_, target_, {soundfont_}, AudioFormat{}};
  }

  // Waits, as a window's timer would, until the job has rendered something.
  static void WaitForProgress(const RenderJob& job) {
    // Gives up after 2,000 waits of 5 ms, about ten seconds, so a stuck job cannot hang the test.
    for (int i = 0; i < 2'000 && job.Progress() == 0 && !job.Finished(); ++i) {
      std::this_thread::sleep_for(5ms);
    }
  }

  testing::TemporaryFolder folder_;
  std::string soundfont_, song_, target_;
};

TEST_F(RenderJobTest, ProgressRisesToTheEndAndTheResultTellsTheFile) {
  RenderJob job(Request(8));
  double last = 0;
  while (!job.Finished()) {
    const double progress = job.Progress();
    // Equal readings are fine: a poll may come before the next step.
    EXPECT_GE(progress, last);
    EXPECT_LE(progress, 1.0);
    last = progress;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(job.Progress(), 1.0);
  ASSERT_EQ(job.Result().outcome, RenderOutcome::kRendered) << job.Result().error;
  EXPECT_EQ(testing::ReadBack(target_).Frames(), job.Result().frames);
}

TEST_F(RenderJobTest, CancelStopsTheRenderAndLeavesNoFile) {
  // Ten minutes of song: far more than the render takes to notice the cancel.
  RenderJob job(Request(600));
  WaitForProgress(job);
  // A job already over would leave nothing to cancel.
  ASSERT_FALSE(job.Finished());
  job.Cancel();
  job.Wait();
  EXPECT_EQ(job.Result().outcome, RenderOutcome::kCancelled);
  EXPECT_LT(job.Progress(), 1.0 + 1e-9);
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST_F(RenderJobTest, AJobGoneBeforeItsEndLeavesNoFile) {
  {
    // Neither cancelled nor waited for: leaving this scope destroys the job before the folder is
    // checked.
    RenderJob job(Request(600));
    WaitForProgress(job);
  }
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

}  // namespace
}  // namespace tessivo
