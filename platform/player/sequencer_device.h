#pragma once
// What the player control needs of a sequencer device. Every call returns at once: slow work
// (opening an audio output, loading a SoundFont, reaching a port) happens on the device's own
// thread, and commands given meanwhile take effect once it is ready.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "song_events.h"

namespace tessivo {

enum class DeviceState { kStarting, kReady, kFailed };

class SequencerDevice {
 public:
  virtual ~SequencerDevice() = default;

  // Any thread.
  virtual DeviceState State() const = 0;
  virtual std::string ErrorText() const = 0;  // why the device failed, and what to do about it

  // Tries again to set up a failed device, on its own thread.
  virtual void Restart() {}

  // Silences and resets the output and holds `song` stopped at its start.
  virtual void Load(std::shared_ptr<const SongEvents> song) = 0;
  // Plays the loaded song from a song time; the output first gets the song's settings before it.
  virtual void Play(std::int64_t from_micros) = 0;
  // Stops and releases every sounding note; the song stays loaded.
  virtual void Stop() = 0;
  virtual void Unload() = 0;

  // Any thread: the song time reached, up to the song's length.
  virtual std::int64_t ElapsedMicros() const = 0;
  // Any thread: the playing song has reached its end.
  virtual bool Finished() const = 0;

  // Called from the device's thread whenever State or Finished may have changed; the call
  // must only hand the news on. Removing the listener waits for a call in progress.
  void SetListener(std::function<void()> listener);

 protected:
  void Report();

 private:
  std::mutex listener_mutex_;
  std::function<void()> listener_;
};

}  // namespace tessivo
