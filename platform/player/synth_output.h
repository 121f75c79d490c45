#pragma once
// The transport's sink for a FluidSynth synth, played from inside its render calls: the song's
// clock is the count of frames rendered, so events fall on time whether the frames go to an
// audio output or to memory.

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <span>

#include "event_sink.h"
#include "transport.h"

namespace tessivo {

class SynthOutput final : public EventSink {
 public:
  static constexpr int kBlockFrames = 64;  // the synth's own block; events fall on its edges
  // Messages handed to the synth per block at most: a burst of events at one instant is spread
  // over blocks instead of holding up the audio.
  static constexpr std::size_t kMessagesPerBlock = 512;

  SynthOutput(fluid_synth_t* synth, int sample_rate);

  // Render thread: fills both channels with the next frames, pumping the transport at every
  // block; true when the song has just ended.
  bool Render(Transport& transport, std::span<float> left, std::span<float> right);

  // How many frames lie between a render and the ears: the audio output's buffer.
  void SetLatencyFrames(std::int64_t frames) { latency_frames_ = frames; }

  void Reset() override;
  void Restart(std::int64_t song_micros) override;
  std::int64_t PlayedMicros() override;
  std::int64_t LatencyMicros() override;
  void Halt() override {}
  void Silence() override;
  bool Send(const SongEvents& song, const SongEvent& event, bool now) override;
  void SetVolume(double gain) override;

 private:
  fluid_synth_t* const synth_;
  const int sample_rate_;
  const float normal_gain_;
  std::int64_t frames_ = 0;  // rendered since the last Restart
  std::atomic<std::int64_t> latency_frames_{0};
};

// Sends one event of the song to the synth.
void SendToSynth(fluid_synth_t* synth, const SongEvents& song, const SongEvent& event);

// A synth as a new song finds it: GS bank selection (the synth's default), every channel reset.
void ResetSynth(fluid_synth_t* synth);

}  // namespace tessivo
