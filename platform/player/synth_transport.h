#pragma once
// Plays a song into a FluidSynth synth from inside its render calls, so the song's clock is the
// count of frames rendered: events fall on time whether the frames go to an audio output or to
// memory. The control thread only flips a few fields under a short lock; the render thread takes
// a copy, works without the lock, and writes back unless a command came in meanwhile.

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "song_events.h"

namespace tessivo {

class SynthTransport {
 public:
  explicit SynthTransport(int sample_rate) : sample_rate_(sample_rate) {}

  void Load(std::shared_ptr<const SongEvents> song);
  void Play(std::int64_t from_micros);
  void Stop();
  void Unload();

  std::int64_t ElapsedMicros() const { return elapsed_.load(); }
  bool Finished() const { return finished_.load(); }

  // Render thread: fills both channels with the next frames; true when the song just ended.
  bool Render(fluid_synth_t* synth, std::span<float> left, std::span<float> right);

 private:
  struct Shared {
    std::shared_ptr<const SongEvents> song;
    std::size_t cursor = 0;
    std::int64_t start_micros = 0;
    std::int64_t frames = 0;  // rendered since start_micros
    bool playing = false;
    bool chase = false;    // send the settings of the song before start_micros first
    bool reset = false;    // reset the synth before anything else
    bool silence = false;  // release every sounding note
    std::uint64_t generation = 0;
  };

  std::int64_t SongTime(const Shared& state) const;

  const int sample_rate_;
  std::mutex mutex_;
  Shared shared_;
  std::atomic<std::int64_t> elapsed_{0};
  std::atomic<bool> finished_{false};
};

// Sends one event of the song to the synth.
void SendToSynth(fluid_synth_t* synth, const SongEvents& song, const SongEvent& event);

// A synth as a new song finds it: GS bank selection (the synth's default), every channel reset.
void ResetSynth(fluid_synth_t* synth);

}  // namespace tessivo
