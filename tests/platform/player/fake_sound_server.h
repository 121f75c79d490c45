#pragma once
// A sound server of the test's own for the built-in synthesizer: its streams ask for frames
// from threads of their own, faster than real time, and the test takes the server down, hangs
// it, holds its streams still or brings it back.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_stream.h"

namespace tessivo::testing {

class FakeSoundServer {
 public:
  static constexpr int kPeriodFrames = 256;
  static constexpr std::int64_t kLatencyFrames = 4096;

  enum class Mode { kRunning, kDown, kHung, kHolding };

  void Set(Mode mode) { state_->mode = mode; }
  // Streams opened so far, and open now.
  int Opened() const { return state_->opened.load(); }
  int OpenNow() const { return state_->open_now.load(); }
  // Frames the streams have taken in all.
  std::int64_t Frames() const { return state_->frames.load(); }

  AudioOpener Opener() {
    return [state = state_](std::shared_ptr<AudioFeed> feed,
                            std::string& failure) -> std::unique_ptr<AudioStream> {
      if (state->mode == Mode::kDown || state->mode == Mode::kHung) {
        failure = "fake: Connection refused";
        return nullptr;
      }
      return std::make_unique<Stream>(state, std::move(feed));
    };
  }

 private:
  struct Shared {
    std::atomic<Mode> mode{Mode::kRunning};
    std::atomic<int> opened{0};
    std::atomic<int> open_now{0};
    std::atomic<std::int64_t> frames{0};
  };

  class Stream final : public AudioStream {
   public:
    Stream(std::shared_ptr<Shared> state, std::shared_ptr<AudioFeed> feed)
        : state_(std::move(state)), feed_(std::move(feed)) {
      ++state_->opened;
      ++state_->open_now;
      thread_ = std::thread([this] { Run(); });
    }
    ~Stream() override {
      stop_ = true;
      thread_.join();
      --state_->open_now;
    }
    std::int64_t LatencyFrames() const override { return kLatencyFrames; }

   private:
    // As a driver's thread: renders until closed, and ends when the server goes.
    void Run() {
      std::vector<float> left(kPeriodFrames), right(kPeriodFrames);
      while (!stop_) {
        switch (state_->mode.load()) {
          case Mode::kDown:
            feed_->Fail("fake: Connection terminated");
            return;
          case Mode::kHung:
          case Mode::kHolding:
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
          case Mode::kRunning:
            feed_->Render(left, right);
            state_->frames += kPeriodFrames;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    }

    std::shared_ptr<Shared> state_;
    std::shared_ptr<AudioFeed> feed_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
  };

  std::shared_ptr<Shared> state_ = std::make_shared<Shared>();
};

}  // namespace tessivo::testing
