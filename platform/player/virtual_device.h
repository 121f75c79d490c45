#pragma once
// A silent sequencer device for tests: its clock moves only when the test advances it, and it
// keeps what the transport handed it.

#include <string>
#include <vector>

#include "sequencer_device.h"

namespace tessivo {

class VirtualDevice final : public SequencerDevice {
 public:
  DeviceState State() const override { return state_; }
  std::string ErrorText() const override { return error_; }
  void Restart() override { ++restarts; }
  void Load(std::shared_ptr<const SongEvents> song) override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Unload() override;

  // Test controls: both report to the listener, as a device thread would.
  void SetState(DeviceState state, std::string error = {});
  // Moves the clock of a ready device on; a song that reaches its end there ends.
  void Advance(std::int64_t micros);

  // What the device was asked to do.
  int loads = 0;
  int plays = 0;
  int pauses = 0;
  int stops = 0;
  int unloads = 0;
  int restarts = 0;
  std::int64_t last_play_from = -1;
  std::shared_ptr<const SongEvents> song;
  bool playing = false;

  // What reached the output, in order.
  struct Sent {
    SongEvent event;
    bool now;         // at once (chase, release) rather than at its song time
    std::int64_t at;  // the device's song time when it was handed over
  };
  std::vector<Sent> sent;
  int resets = 0;

 private:
  class Recorder;
  void Wake() override;

  DeviceState state_ = DeviceState::kReady;
  std::string error_;
  std::int64_t played_ = 0;  // since the output's last restart
  std::int64_t origin_ = 0;
};

}  // namespace tessivo
