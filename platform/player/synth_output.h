#pragma once
// The transport's sink for a FluidSynth synth, played from inside its render calls: the song's
// clock is the count of frames rendered, so events fall on time whether the frames go to an
// audio output or to memory.

#include <fluidsynth.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

#include "event_sink.h"
#include "synth_voices.h"
#include "transport.h"

namespace tessivo {

// Keeps the render out of the synth while another thread works in it, and out of the song past
// the presets that are in: every call into the synth but its rendering waits on the synth's
// lock, which a preset's load holds. Held, the render renders what sounds and nothing else: it
// hands over no event, and the song's clock stands still.
class RenderHold {
 public:
  static constexpr std::int64_t kUnlimited = INT64_MAX;

  // Any thread; the holds add up.
  void Take();
  void Give();
  // The thread that took a hold: returns once the render is out of the synth, for as long as
  // the hold lasts.
  void WaitForRender() const;
  // Returns once no hold is left.
  void WaitUntilGiven();

  // The song time before which the render may hand the song over: the presets its notes play
  // until then are in. Any thread; kUnlimited at first.
  void SetReadyUntil(std::int64_t song_micros) { ready_until_ = song_micros; }
  std::int64_t ReadyUntil() const { return ready_until_.load(); }

  // The render, before its calls into the synth, to hand over the song up to `song_micros`:
  // false while held, or beyond what is ready. After true, Leave when done.
  bool Enter(std::int64_t song_micros = 0);
  void Leave() { in_synth_ = false; }

 private:
  std::atomic<int> holds_{0};
  std::atomic<bool> in_synth_{false};
  std::atomic<std::int64_t> ready_until_{kUnlimited};
  std::mutex mutex_;
  std::condition_variable given_;
};

class SynthOutput final : public EventSink {
 public:
  static constexpr int kBlockFrames = 64;  // the synth's own block; events fall on its edges
  // Messages handed to the synth per block at most: a burst of events at one instant is spread
  // over blocks instead of holding up the audio.
  static constexpr std::size_t kMessagesPerBlock = 512;

  // `hold`, when given, outlives the output; with it, a program change reaches the synth at the
  // channel's next note (SynthVoices::Changes::kAtNextNote).
  SynthOutput(fluid_synth_t* synth, int sample_rate, RenderHold* hold = nullptr);

  // Render thread: fills both channels with the next frames, pumping the transport at every
  // block unless held; true when the song has just ended.
  bool Render(Transport& transport, std::span<float> left, std::span<float> right);

  // What the channels select from; see SynthVoices::SetResolver.
  SynthVoices& Voices() { return voices_; }
  const SynthVoices& Voices() const { return voices_; }

  // How many frames lie between a render and the ears: the audio output's buffer.
  void SetLatencyFrames(std::int64_t frames) { latency_frames_ = frames; }

  void Reset() override;
  void BeforeSong(const SongEvents& song) override;
  // Render thread, within the pump: what the hold has ready reaches past the start.
  bool ReadyAt(std::int64_t song_micros) override;
  void Restart(std::int64_t song_micros) override;
  std::int64_t PlayedMicros() override;
  std::int64_t LatencyMicros() override;
  void Halt() override {}
  void Silence() override;
  bool Send(const SongEvents& song, const SongEvent& event, bool now) override;
  void SetVolume(double gain) override;
  // The synth's own gain, which the player's volume scales. Called with the render kept out
  // of the synth (RenderHold), or on the render's thread.
  void SetMasterGain(double gain);

 private:
  // How far into the song a pump from `song_micros` may hand events over, at the tempo of the
  // render's last block.
  std::int64_t HandingFrom(std::int64_t song_micros) const;

  fluid_synth_t* const synth_;
  const int sample_rate_;
  RenderHold* const hold_;
  // Changed by the render (the volume) or with the render held (the gain): never at once.
  float normal_gain_;
  double volume_ = 1.0;
  SynthVoices voices_;
  std::int64_t frames_ = 0;  // rendered since the last Restart
  int tempo_percent_ = 100;  // the transport's, as the render's block found it
  std::atomic<std::int64_t> latency_frames_{0};
};

// Sends one event of the song to the synth as it is, program changes too.
void SendToSynth(fluid_synth_t* synth, const SongEvents& song, const SongEvent& event);

// A synth as a new song finds it: GS bank selection (the synth's default), every channel reset.
void ResetSynth(fluid_synth_t* synth);

}  // namespace tessivo
