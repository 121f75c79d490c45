/*
 * Plays an AudioFeed through FluidSynth's audio drivers. The opener made by FluidSynthStreams
 * tries the drivers in order, sizes each one's buffer with BufferFor and returns the first
 * DriverStream that opens. From then on the driver's thread calls Callback, which has the feed
 * fill each period. Two thread-local variables tell TakeStreamError whether an error logged on
 * that thread belongs to the driver, in which case it marks the feed as failed.
 */
#include "audio_stream.h"

#include <algorithm>
#include <utility>

#include "fluid_log.h"

namespace tessivo {
namespace {

// The feed of the stream whose thread this is, and whether that thread is inside its render
// (where the synth's own messages come from) or in the driver (where a failure comes from).
thread_local AudioFeed* current_feed = nullptr;
thread_local bool inside_render = false;

constexpr int kMinPeriodFrames = 64;
constexpr int kPulsePeriodFrames = 8192;  // the largest period FluidSynth takes
constexpr int kAlsaPeriodFrames = 1024;
constexpr int kMinPeriods = 2;
constexpr int kMaxPeriods = 64;

std::chrono::steady_clock::rep Now() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

class DriverStream final : public AudioStream {
 public:
  DriverStream(std::shared_ptr<AudioFeed> feed, std::int64_t latency_frames)
      : feed_(std::move(feed)), latency_frames_(latency_frames) {}
  ~DriverStream() override {
    // The driver is deleted here, before the members go, because its thread holds only a raw
    // pointer to the feed that feed_ keeps alive.
    if (driver_) delete_fluid_audio_driver(driver_);
  }

  bool Open(fluid_settings_t* settings) {
    driver_ = new_fluid_audio_driver2(settings, &DriverStream::Callback, feed_.get());
    return driver_ != nullptr;
  }
  std::int64_t LatencyFrames() const override { return latency_frames_; }

 private:
  static int Callback(void* data, int frames, int, float**, int out_count, float** out) {
    auto* feed = static_cast<AudioFeed*>(data);
    // Set ahead of the early return, so that errors logged later on this thread find their feed
    // even if this call renders nothing.
    current_feed = feed;
    if (out_count < 2 || frames <= 0) return FLUID_OK;
    const auto count = static_cast<std::size_t>(frames);
    inside_render = true;
    feed->Render({out[0], count}, {out[1], count});
    inside_render = false;
    return FLUID_OK;
  }

  std::shared_ptr<AudioFeed> feed_;
  const std::int64_t latency_frames_;
  fluid_audio_driver_t* driver_ = nullptr;
};

}  // namespace

AudioFeed::AudioFeed(Renderer renderer) : renderer_(std::move(renderer)), last_render_(Now()) {}

void AudioFeed::Render(std::span<float> left, std::span<float> right) {
  {
    // The lock is held for the whole render; that is what makes Detach wait for one in progress.
    // The renderer must therefore not call Detach, Fail or Failure on its own feed, as the mutex
    // is not recursive.
    std::lock_guard lock(mutex_);
    if (renderer_) {
      renderer_(left, right);
    } else {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
    }
  }
  last_render_ = Now();
}

void AudioFeed::Fail(std::string why) {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failure_ = std::move(why);
  }
  // Set after the text is stored, so a thread that sees Failed() as true also finds the reason in
  // Failure(). Once it is set, later calls keep the first reason.
  failed_ = true;
}

std::string AudioFeed::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::chrono::steady_clock::time_point AudioFeed::LastRender() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(last_render_.load()));
}

void AudioFeed::Detach() {
  std::lock_guard lock(mutex_);
  renderer_ = nullptr;
}

// For 100 ms at 44.1 kHz, 4410 frames are wanted: PulseAudio gets one period of 4410, ALSA gets
// periods of 1024 (a quarter would be 1102) and, rounded up, 5 of them, 5120 frames in all. Other
// drivers keep the defaults of AudioBuffer, with a latency of 0.
AudioBuffer BufferFor(const std::string& driver, int milliseconds, int sample_rate) {
  const auto wanted = static_cast<std::int64_t>(std::max(milliseconds, 1)) * sample_rate / 1000;
  AudioBuffer buffer;
  if (driver == "pulseaudio") {
    buffer.period_frames =
        static_cast<int>(std::clamp<std::int64_t>(wanted, kMinPeriodFrames, kPulsePeriodFrames));
    buffer.periods = kMinPeriods;  // not read: the stream holds one period
    buffer.latency_frames = buffer.period_frames;
  } else if (driver == "alsa") {
    buffer.period_frames =
        static_cast<int>(std::clamp<std::int64_t>(wanted / 4, kMinPeriodFrames, kAlsaPeriodFrames));
    buffer.periods = static_cast<int>(std::clamp<std::int64_t>(
        (wanted + buffer.period_frames - 1) / buffer.period_frames, kMinPeriods, kMaxPeriods));
    buffer.latency_frames = std::int64_t{buffer.period_frames} * buffer.periods;
  }
  return buffer;
}

AudioOpener FluidSynthStreams(fluid_settings_t* settings, std::vector<std::string> drivers,
                              int buffer_ms) {
  return
      [settings, drivers = std::move(drivers), buffer_ms](
          std::shared_ptr<AudioFeed> feed, std::string& failure) -> std::unique_ptr<AudioStream> {
        // The rate is read at each opening, not when the opener is made; 44,100 stands if the
        // setting cannot be read.
        double rate = 44'100;
        fluid_settings_getnum(settings, "synth.sample-rate", &rate);
        for (const std::string& name : drivers) {
          if (fluid_settings_setstr(settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
          const AudioBuffer buffer = BufferFor(name, buffer_ms, static_cast<int>(rate));
          fluid_settings_setint(settings, "audio.period-size", buffer.period_frames);
          fluid_settings_setint(settings, "audio.periods", buffer.periods);
          auto stream = std::make_unique<DriverStream>(feed, buffer.latency_frames);
          // Errors taken here are dropped, so that the call after Open gives the reason of this
          // driver and not of an earlier one.
          TakeFluidError();
          if (stream->Open(settings)) return stream;
          const std::string why = TakeFluidError();
          if (!failure.empty()) failure += "; ";
          failure += name + ": " + (why.empty() ? "not available" : why);
        }
        return nullptr;
      };
}

bool TakeStreamError(const char* message) {
  // A thread that has never run Callback has no feed, so its errors are left to the caller, as are
  // those logged during a render.
  if (current_feed == nullptr || inside_render) return false;
  current_feed->Fail(message ? message : "");
  return true;
}

}  // namespace tessivo
