#pragma once
// A silent sequencer device for tests: its clock moves only when the test advances it.

#include <string>

#include "sequencer_device.h"

namespace tessivo {

class VirtualDevice final : public SequencerDevice {
 public:
  DeviceState State() const override { return state_; }
  std::string ErrorText() const override { return error_; }
  void Restart() override { ++restarts; }
  void Load(std::shared_ptr<const SongEvents> song) override;
  void Play(std::int64_t from_micros) override;
  void Stop() override;
  void Unload() override;
  std::int64_t ElapsedMicros() const override { return elapsed_; }
  bool Finished() const override { return finished_; }

  // Test controls: both report to the listener, as a device thread would.
  void SetState(DeviceState state, std::string error = {});
  // Moves the clock of a playing song on a ready device; at the song's end it finishes.
  void Advance(std::int64_t micros);

  // What the device was asked to do.
  int loads = 0;
  int plays = 0;
  int stops = 0;
  int unloads = 0;
  int restarts = 0;
  std::int64_t last_play_from = -1;
  std::shared_ptr<const SongEvents> song;
  bool playing = false;

 private:
  DeviceState state_ = DeviceState::kReady;
  std::string error_;
  std::int64_t elapsed_ = 0;
  bool finished_ = false;
};

}  // namespace tessivo
