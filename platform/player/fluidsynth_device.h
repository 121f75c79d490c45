#pragma once
// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, playing to the desktop's
// audio. One synth and one audio output for the device's life, set up on its own thread.

#include <fluidsynth.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sequencer_device.h"
#include "synth_output.h"

namespace tessivo {

struct SynthOptions {
  std::string soundfont;     // empty: the first General MIDI SoundFont found
  bool audio_output = true;  // false: frames come only from Render (tests, files)
  // Tried in order; the desktop's sound server first (PipeWire desktops serve PulseAudio too).
  std::vector<std::string> audio_drivers = {"pulseaudio", "alsa", "jack"};
};

class FluidSynthDevice final : public SequencerDevice {
 public:
  static constexpr int kSampleRate = 44'100;

  explicit FluidSynthDevice(SynthOptions options = {});
  ~FluidSynthDevice() override;
  FluidSynthDevice(const FluidSynthDevice&) = delete;
  FluidSynthDevice& operator=(const FluidSynthDevice&) = delete;

  DeviceState State() const override;
  std::string ErrorText() const override;
  void Restart() override;

  // Loads another SoundFont on the device's thread; "" searches again.
  void ChooseSoundFont(std::string path);
  std::string SoundFontPath() const;

  // Waits for the set-up to end; for tests and tools only, never on the GUI thread.
  DeviceState WaitUntilSettled();
  // Without an audio output: renders the next frames through the same path as the output.
  void Render(std::span<float> left, std::span<float> right);
  // The synth, for tests that look at its state; valid once the set-up has succeeded.
  fluid_synth_t* Synth() const { return synth_; }

 private:
  static int AudioCallback(void* data, int frames, int fx_count, float** fx, int out_count,
                           float** out);
  void Post(std::function<void()> job);
  void Worker();
  void SetUp();
  bool CreateSynth();
  bool LoadSoundFont(const std::string& requested);
  bool OpenAudioOutput(std::string& failure);
  void Settle(DeviceState state, std::string error);

  const SynthOptions options_;

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  DeviceState state_ = DeviceState::kStarting;
  int setups_pending_ = 1;
  std::string error_;
  std::string requested_soundfont_;
  std::string soundfont_path_;

  // Owned by the worker thread; the audio thread only renders.
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::unique_ptr<SynthOutput> output_;  // the transport's sink, once the synth exists
  fluid_audio_driver_t* driver_ = nullptr;
  int soundfont_id_ = -1;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace tessivo
