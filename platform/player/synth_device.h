#pragma once
// The built-in synthesizer as the window sees it. Its FluidSynth implementation
// (fluidsynth_device.h) lives in the synthesizer's module, which the player loads once its
// window is painted (synth_module.h): this face and the options it is made with need none of
// FluidSynth's libraries.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "audio_stream.h"
#include "sequencer_device.h"
#include "soundfont_reader.h"
#include "stack_soundfont.h"
#include "synth_effects.h"

namespace tessivo {

struct SynthOptions {
  // How far the synthesizer renders ahead of what is heard: a file player can afford far more
  // than an instrument, and a busy machine then has that long to come back to it.
  static constexpr int kDefaultBufferMs = 180;

  // The SoundFont stack, top first: the first with a preset wins. Empty: the default stack.
  std::vector<std::string> soundfonts;
  bool audio_output = true;  // false: frames come only from Render (tests, files)
  // Tried in order; the desktop's sound server first (PipeWire desktops serve PulseAudio too).
  std::vector<std::string> audio_drivers = {"pulseaudio", "alsa", "jack"};
  int buffer_ms = kDefaultBufferMs;
  // How long a read of the SoundFont may go unanswered before its load gives up.
  std::chrono::milliseconds soundfont_read_limit = kSoundFontReadLimit;
  // Opens the streams; empty: FluidSynth's drivers above. Tests give one of their own.
  AudioOpener open_stream;
  // Reverb, chorus, gain and polyphony, as the user set them.
  SynthEffects effects{};
};

class SynthDevice : public SequencerDevice {
 public:
  // Loads another SoundFont stack on the device's thread; empty: the default stack.
  virtual void ChooseSoundFonts(std::vector<std::string> paths) = 0;
  // The stack's General MIDI base (its last SoundFont, the one chosen in the player's menu), and
  // the whole stack, top first, as loaded or being loaded.
  virtual std::string SoundFontPath() const = 0;
  virtual std::vector<std::string> SoundFontPaths() const = 0;
  // The stack the loaded song sounds with: its own SoundFonts over the player's, top first.
  virtual SoundFontStack Stack() const = 0;
  // Reverb, chorus, gain and polyphony from the next block on, on the device's thread: the song
  // plays on.
  virtual void SetEffects(const SynthEffects& effects) = 0;

  // News for the user that fails nothing (the SoundFont went away while in use), said once
  // from the device's thread; the call must only hand it on. Removing the listener waits for a
  // call in progress.
  using NoticeListener = std::function<void(const std::string& notice)>;
  virtual void SetNoticeListener(NoticeListener listener) = 0;
};

}  // namespace tessivo
