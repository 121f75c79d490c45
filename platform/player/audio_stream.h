#pragma once
// The sound server's side of the built-in synthesizer: a stream that asks for frames, period by
// period, on a thread of its own. The device opens one when a song plays and closes it once all
// is quiet; a stream that fails (the server went away) says so through its feed.

#include "fluid_handles.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessivo {

// How a stream's thread asks for frames: the frames of a period and its scheduling.
struct StreamThread {
  int period_frames = 0;
  int policy = -1;  // SCHED_OTHER, SCHED_FIFO, ...
  int priority = 0;
  friend bool operator==(const StreamThread&, const StreamThread&) = default;
};

// What a stream plays. Its thread asks for each period here and says here when it has given
// up; the renderer behind it can be cut off at any time, and the stream then gets silence.
class AudioFeed {
 public:
  using Renderer = std::function<void(std::span<float> left, std::span<float> right)>;

  explicit AudioFeed(Renderer renderer);

  // The stream's thread.
  void Render(std::span<float> left, std::span<float> right);
  void Fail(std::string why);

  // Any thread.
  bool Failed() const { return failed_.load(); }
  std::string Failure() const;
  std::chrono::steady_clock::time_point LastRender() const;
  // From now on the stream gets silence; returns once a render in progress has ended.
  void Detach();
  // As seen in the first render; all zero before it.
  StreamThread Thread() const;

 private:
  mutable std::mutex mutex_;
  Renderer renderer_;
  std::string failure_;
  std::atomic<bool> failed_{false};
  std::atomic<std::chrono::steady_clock::rep> last_render_;
  std::optional<StreamThread> thread_;  // under mutex_
};

// What a stream was opened with: every stream of one opener has the same, the first and
// those opened again after a loss alike.
struct StreamSettings {
  std::string driver;
  int period_frames = 0;
  int periods = 0;
  int realtime_priority = 0;  // of its thread, as FluidSynth's audio.realtime-prio says it
  friend bool operator==(const StreamSettings&, const StreamSettings&) = default;
};

class AudioStream {
 public:
  // Closes the stream; returns once its thread has ended.
  virtual ~AudioStream() = default;
  // How long a frame takes from the feed to the listener's ears: the stream's buffer.
  virtual std::int64_t LatencyFrames() const = 0;
  virtual StreamSettings Settings() const { return {}; }
};

// Closes `stream`, cut off from `feed` first, and returns once it is closed or `limit` has
// passed: a stream whose server does not answer (a frozen server) is left to close whenever it
// does, or at the process's end; its thread then renders silence and holds nothing else.
void CloseWithin(std::unique_ptr<AudioStream> stream, const std::shared_ptr<AudioFeed>& feed,
                 std::chrono::milliseconds limit);

// Opens a stream on `feed`; null, with `failure` said, when there is no sound output.
using AudioOpener = std::function<std::unique_ptr<AudioStream>(std::shared_ptr<AudioFeed> feed,
                                                               std::string& failure)>;

// How much a driver buffers, as FluidSynth's audio settings say it: `periods` periods of
// `period_frames` frames, of which `latency_frames` lie between the synth and the ears.
struct AudioBuffer {
  int period_frames = 64;
  int periods = 16;
  std::int64_t latency_frames = 0;
};

// The buffer nearest `milliseconds` that `driver` takes. PulseAudio's stream holds one period
// (at most 8192 frames, 186 ms at 44.1 kHz); ALSA holds up to 64 periods; JACK keeps its own.
AudioBuffer BufferFor(const std::string& driver, int milliseconds, int sample_rate);

// Opens a stream with `open` and waits for it until `limit` has passed or `cancelled` is set:
// a server that takes the connection and never answers (a frozen one) holds the open for half
// a minute. Null, with `failure` said, when it did not open in time; the open then goes on by
// itself and closes what it opens, and `pending` (kept by the caller between opens) fails the
// next opens at once until it has ended.
struct PendingOpen;
std::unique_ptr<AudioStream> OpenWithin(const AudioOpener& open, std::shared_ptr<AudioFeed> feed,
                                        std::string& failure, const std::atomic<bool>& cancelled,
                                        std::chrono::milliseconds limit,
                                        std::shared_ptr<PendingOpen>& pending);

// Streams through FluidSynth's audio drivers, tried in the order given, with the sample rate
// and thread priority of `settings` (read here, not kept): each stream has settings of its own,
// set anew from these every time.
AudioOpener FluidSynthStreams(fluid_settings_t* settings, std::vector<std::string> drivers,
                              int buffer_ms);

// FluidSynth's error log, as the log handler hands it on: an error logged by a stream's own
// thread outside its render is the driver giving up (its thread then ends). True when taken.
bool TakeStreamError(const char* message);

}  // namespace tessivo
