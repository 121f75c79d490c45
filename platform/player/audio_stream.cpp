/*
 * Opens a FluidSynth audio driver without letting a slow sound server block the caller, and feeds
 * it from a replaceable renderer. The opener made by FluidSynthStreams runs on a detached thread
 * started by OpenWithin; once a driver is open, its thread calls back into AudioFeed::Render. The
 * feed is shared by the caller and the stream, and its mutex guards the renderer, so Detach can
 * cut the sound source off while the driver still runs. CloseWithin detaches first and then
 * destroys the stream on another thread, waiting only for a limited time.
 */
#include "audio_stream.h"

#include <fluidsynth.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

#include "fluid_log.h"
#include "thread_top.h"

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
// How often OpenWithin wakes to look at its cancel flag, which has no notification of its own.
constexpr auto kOpenCheck = std::chrono::milliseconds(50);

std::chrono::steady_clock::rep Now() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

// FluidSynth's default for audio.realtime-prio, should its settings not say.
constexpr int kDefaultRealtimePriority = 60;

// Owns one driver and its settings. The driver gets the feed as a raw pointer, so the shared
// pointer held here must outlive it.
class DriverStream final : public AudioStream {
 public:
  DriverStream(std::shared_ptr<AudioFeed> feed, std::int64_t latency_frames,
               StreamSettings settings)
      : feed_(std::move(feed)), latency_frames_(latency_frames), settings_(std::move(settings)) {}
  // The driver goes before the settings it was made from, and both go before feed_, which is
  // released only after this body. The members may still be null after a failed Open.
  ~DriverStream() override {
    if (driver_) delete_fluid_audio_driver(driver_);
    if (fluid_settings_) delete_fluid_settings(fluid_settings_);
  }

  bool Open(double sample_rate) {
    fluid_settings_ = new_fluid_settings();
    if (!fluid_settings_) return false;
    fluid_settings_setnum(fluid_settings_, "synth.sample-rate", sample_rate);
    if (fluid_settings_setstr(fluid_settings_, "audio.driver", settings_.driver.c_str()) !=
        FLUID_OK) {
      return false;
    }
    fluid_settings_setint(fluid_settings_, "audio.period-size", settings_.period_frames);
    fluid_settings_setint(fluid_settings_, "audio.periods", settings_.periods);
    fluid_settings_setint(fluid_settings_, "audio.realtime-prio", settings_.realtime_priority);
    fluid_settings_setint(fluid_settings_, "audio.jack.autoconnect", 1);
    // The role is in the environment (PULSE_PROP_media.role), said once for every stream.
    fluid_settings_setstr(fluid_settings_, "audio.pulseaudio.media-role", "");
    driver_ = new_fluid_audio_driver2(fluid_settings_, &DriverStream::Callback, feed_.get());
    return driver_ != nullptr;
  }
  std::int64_t LatencyFrames() const override { return latency_frames_; }
  StreamSettings Settings() const override { return settings_; }

 private:
  // Runs on the driver's thread. The feed is noted before the early return, so that
  // TakeStreamError can assign a later driver error on this thread even if no period was rendered.
  static int Callback(void* data, int frames, int, float**, int out_count, float** out) {
    auto* feed = static_cast<AudioFeed*>(data);
    current_feed = feed;
    if (out_count < 2 || frames <= 0) return FLUID_OK;
    const auto count = static_cast<std::size_t>(frames);
    inside_render = true;
    // Nothing may unwind into the driver's thread: a render that throws plays silence.
    if (!RunCatching("the audio output", [&] { feed->Render({out[0], count}, {out[1], count}); })) {
      std::fill(out[0], out[0] + count, 0.0f);
      std::fill(out[1], out[1] + count, 0.0f);
    }
    inside_render = false;
    return FLUID_OK;
  }

  std::shared_ptr<AudioFeed> feed_;
  const std::int64_t latency_frames_;
  const StreamSettings settings_;
  fluid_settings_t* fluid_settings_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
};

}  // namespace

// The clock starts at construction, so a feed not yet rendered does not look long stalled.
AudioFeed::AudioFeed(Renderer renderer) : renderer_(std::move(renderer)), last_render_(Now()) {}

// The lock is held through the whole render, so Detach waits for a render in progress. A renderer
// that throws leaves last_render_ at its earlier value.
void AudioFeed::Render(std::span<float> left, std::span<float> right) {
  {
    std::lock_guard lock(mutex_);
    // Only the first call can see which thread the driver uses and how it is scheduled, so both
    // are recorded here, once, with the size of that first period.
    if (!thread_) {
      StreamThread seen;
      seen.period_frames = static_cast<int>(left.size());
      sched_param param{};
      if (pthread_getschedparam(pthread_self(), &seen.policy, &param) == 0) {
        seen.priority = param.sched_priority;
      }
      thread_ = seen;
    }
    if (renderer_) {
      renderer_(left, right);
    } else {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
    }
  }
  last_render_ = Now();
}

// Once failed_ is set, later messages are dropped and the earlier reason stays. The flag is set
// after the text, so whoever sees it set finds the reason already stored.
void AudioFeed::Fail(std::string why) {
  {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failure_ = std::move(why);
  }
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

StreamThread AudioFeed::Thread() const {
  std::lock_guard lock(mutex_);
  return thread_.value_or(StreamThread{});
}

// When this returns, no render is using the old renderer and none will start; what it refers to
// can then be released. Later periods are silent.
void AudioFeed::Detach() {
  std::lock_guard lock(mutex_);
  renderer_ = nullptr;
}

// A null stream still gets its feed detached. Destroying a driver can block, so it happens on a
// detached thread; the shared Closing state lets that thread finish after this call has given up.
// A limit of 0 does not wait for it.
void CloseWithin(std::unique_ptr<AudioStream> stream, const std::shared_ptr<AudioFeed>& feed,
                 std::chrono::milliseconds limit) {
  if (feed) feed->Detach();
  if (!stream) return;
  struct Closing {
    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
  };
  auto closing = std::make_shared<Closing>();
  std::thread([closing, stream = std::move(stream)]() mutable {
    stream.reset();
    {
      std::lock_guard lock(closing->mutex);
      closing->done = true;
    }
    closing->closed.notify_all();
  }).detach();
  std::unique_lock lock(closing->mutex);
  closing->closed.wait_for(lock, limit, [&] { return closing->done; });
}

AudioBuffer BufferFor(const std::string& driver, int milliseconds, int sample_rate) {
  // Widened before the multiplication, which could overflow an int; zero or negative lengths count
  // as 1 ms.
  const auto wanted = static_cast<std::int64_t>(std::max(milliseconds, 1)) * sample_rate / 1000;
  AudioBuffer buffer;
  if (driver == "pulseaudio") {
    buffer.period_frames =
        static_cast<int>(std::clamp<std::int64_t>(wanted, kMinPeriodFrames, kPulsePeriodFrames));
    buffer.periods = kMinPeriods;  // not read: the stream holds one period
    buffer.latency_frames = buffer.period_frames;
  } else if (driver == "alsa") {
    // A quarter of the wanted length per period, then as many periods as cover it, rounded up. For
    // 100 ms at 44100 Hz, 4410 frames are wanted: 4410 / 4 = 1102 is cut to 1024, 5 periods are
    // needed, and the latency is 5120 frames.
    buffer.period_frames =
        static_cast<int>(std::clamp<std::int64_t>(wanted / 4, kMinPeriodFrames, kAlsaPeriodFrames));
    buffer.periods = static_cast<int>(std::clamp<std::int64_t>(
        (wanted + buffer.period_frames - 1) / buffer.period_frames, kMinPeriods, kMaxPeriods));
    buffer.latency_frames = std::int64_t{buffer.period_frames} * buffer.periods;
  }
  return buffer;
}

// Shared by OpenWithin and its opening thread, each holding a reference, so either can leave
// first. The mutex guards every field; done and abandoned together decide who gets the stream.
struct PendingOpen {
  std::mutex mutex;
  std::condition_variable opened;
  bool done = false;
  bool abandoned = false;
  std::unique_ptr<AudioStream> stream;
  std::string failure;
};

std::unique_ptr<AudioStream> OpenWithin(const AudioOpener& open, std::shared_ptr<AudioFeed> feed,
                                        std::string& failure, const std::atomic<bool>& cancelled,
                                        std::chrono::milliseconds limit,
                                        std::shared_ptr<PendingOpen>& pending) {
  const std::string unanswered =
      "the sound server did not answer within " +
      std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
  // The caller keeps `pending` between calls. While an earlier opening is still stuck, a new one
  // is refused at once, so that blocked threads do not pile up.
  if (pending) {
    std::lock_guard lock(pending->mutex);
    if (!pending->done) {
      failure = unanswered;
      return nullptr;
    }
  }
  pending = std::make_shared<PendingOpen>();
  std::thread([state = pending, open, feed] {
    std::string why;
    std::unique_ptr<AudioStream> stream;
    // The top of the opening's thread: an open that throws fails as one that could not open.
    if (!RunCatching("the sound output's opening", [&] { stream = open(feed, why); })) {
      stream.reset();
      why = "the sound output could not be opened";
    }
    std::unique_lock lock(state->mutex);
    state->done = true;
    // Tested under the lock that sets done, so the stream has exactly one taker: the waiting
    // caller or, after it gave up, this thread. The lock is released first because closing needs
    // none of this state.
    if (state->abandoned) {
      lock.unlock();
      CloseWithin(std::move(stream), feed, std::chrono::milliseconds(0));
      return;
    }
    state->stream = std::move(stream);
    state->failure = std::move(why);
    state->opened.notify_all();
  }).detach();
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(pending->mutex);
  // done is tested before the cancel flag and the deadline, so a stream that is already open is
  // handed over even if the time has just run out.
  while (!pending->done) {
    if (cancelled.load() || std::chrono::steady_clock::now() >= give_up) {
      pending->abandoned = true;
      failure = unanswered;
      lock.unlock();
      // A stream that opens after all renders silence from its first period on.
      feed->Detach();
      return nullptr;
    }
    pending->opened.wait_for(lock, kOpenCheck);
  }
  failure = std::move(pending->failure);
  return std::move(pending->stream);
}

// The settings are read here, not in the opener, which captures only copies and so can run later
// on another thread without touching them. Values that cannot be read keep the defaults.
AudioOpener FluidSynthStreams(fluid_settings_t* settings, std::vector<std::string> drivers,
                              int buffer_ms) {
  double rate = 44'100;
  fluid_settings_getnum(settings, "synth.sample-rate", &rate);
  int priority = kDefaultRealtimePriority;
  fluid_settings_getint(settings, "audio.realtime-prio", &priority);
  return [rate, priority, drivers = std::move(drivers), buffer_ms](
             std::shared_ptr<AudioFeed> feed,
             std::string& failure) -> std::unique_ptr<AudioStream> {
    // The first driver that opens wins. Failed ones add to the text as "name: reason; name:
    // reason", which remains even when a later one succeeds, so success is told by the returned
    // stream.
    for (const std::string& name : drivers) {
      const AudioBuffer buffer = BufferFor(name, buffer_ms, static_cast<int>(rate));
      auto stream = std::make_unique<DriverStream>(
          feed, buffer.latency_frames,
          StreamSettings{name, buffer.period_frames, buffer.periods, priority});
      // Takes away any error left from before, so that the one read after Open belongs to this
      // driver.
      TakeFluidError();
      if (stream->Open(rate)) return stream;
      const std::string why = TakeFluidError();
      if (!failure.empty()) failure += "; ";
      failure += name + ": " + (why.empty() ? "not available" : why);
    }
    return nullptr;
  };
}

// True means the message was passed to the feed of the calling thread. Threads that have run no
// driver callback, and messages raised during a render, give false and leave the feed untouched.
bool TakeStreamError(const char* message) {
  if (current_feed == nullptr || inside_render) return false;
  current_feed->Fail(message ? message : "");
  return true;
}

}  // namespace tessivo
