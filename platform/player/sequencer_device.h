#pragma once
// What the player control needs of a sequencer device: an output with a transport of its own.
// Every call returns at once: slow work (opening an audio output, loading a SoundFont, reaching
// a port) happens on the device's own thread, and the transport's state, changed at once by a
// command, is sounded once the device is ready.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "song_events.h"
#include "transport.h"

namespace tessivo {

enum class DeviceState {
  kStarting,
  kReady,
  kFailed,  // could not be set up; Restart tries again
  // Set up, but its sound output is gone or was never there (no sound server): a playing song
  // has been stopped where it was heard, and the device tries again by itself, turning kReady
  // once the output is back.
  kOutputLost,
};

class SequencerDevice {
 public:
  virtual ~SequencerDevice() = default;

  // Any thread.
  virtual DeviceState State() const = 0;
  virtual std::string ErrorText() const = 0;  // why the device failed, and what to do about it

  // Tries again to set up a failed device, on its own thread.
  virtual void Restart() {}

  // The song and where it stands; each command goes to the transport (see transport.h).
  // Load silences and resets the output and holds `song` stopped at its start.
  virtual void Load(std::shared_ptr<const SongEvents> song);
  virtual void Play();
  virtual void Pause();
  virtual void Stop();  // stops where the song stands; every sounding note is released
  virtual void Seek(std::int64_t micros);
  virtual void Unload();
  // The song to follow the loaded one with no gap (see Transport::Queue); a device that must
  // prepare for it (the synthesizer's presets) does so before the transport has it.
  virtual void Queue(std::shared_ptr<const SongEvents> next);
  void SetVolume(double gain);
  // Mute and solo: the channels that sound (see transport.h).
  void SetAudibleChannels(ChannelSet channels);
  // Tempo, transposition and loops (see transport.h).
  void SetTempo(int percent);
  void SetTranspose(int semitones);
  LoopResult SetLoop(std::int64_t start_micros, std::int64_t end_micros);
  void ClearLoop();
  void SetSongLoopPlayed(bool played);
  // "All notes off / reset": whatever hangs on the output ends, on the device's own thread; the
  // song goes on, or stays stopped, as it was (see Transport::Panic).
  void Panic();

  // Any thread.
  TransportState PlayState() const { return transport_.State(); }
  std::int64_t ElapsedMicros() const { return transport_.PositionMicros(); }
  bool Finished() const { return transport_.State() == TransportState::kEnded; }
  // How many queued songs have followed on; the transport's song is the latest.
  std::uint64_t Advances() const { return transport_.Advances(); }
  std::shared_ptr<const SongEvents> PlayingSong() const { return transport_.Song(); }
  double Volume() const { return transport_.Volume(); }
  ChannelSet AudibleChannels() const { return transport_.AudibleChannels(); }
  int TempoPercent() const { return transport_.TempoPercent(); }
  int Transpose() const { return transport_.Transpose(); }

  // Called from the device's thread whenever State or Finished may have changed; the call
  // must only hand the news on. Removing the listener waits for a call in progress.
  void SetListener(std::function<void()> listener);

 protected:
  // The output's thread should pump the transport soon (a command came).
  virtual void Wake() {}
  void Report();

  Transport transport_;

 private:
  std::mutex listener_mutex_;
  std::function<void()> listener_;
};

}  // namespace tessivo
