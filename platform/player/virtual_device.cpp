/*
 * Stands in for an output without making sound. Each command is counted and noted, then passed to
 * the base class, while Wake pumps the transport into a Recorder that logs each message with the
 * song time reached. A Recorder lives for one pump, so the clock and the log are kept in the
 * device. Time passes only through Advance.
 */
#include "virtual_device.h"

#include <utility>

namespace tessivo {

class VirtualDevice::Recorder final : public EventSink {
 public:
  explicit Recorder(VirtualDevice& device) : device_(device) {}
  void Reset() override { ++device_.resets; }
  void Restart(std::int64_t song_micros) override {
    device_.origin_ = song_micros;
    device_.played_ = 0;
  }
  std::int64_t PlayedMicros() override { return device_.played_; }
  void Halt() override {}
  bool Send(const SongEvents&, const SongEvent& event, bool now) override {
    device_.sent.push_back({event, now, device_.origin_ + device_.played_});
    return true;
  }
  void SetVolume(double) override {}

 private:
  VirtualDevice& device_;
};

void VirtualDevice::Load(std::shared_ptr<const SongEvents> loaded) {
  ++loads;
  song = loaded;
  playing = false;
  SequencerDevice::Load(std::move(loaded));
}

void VirtualDevice::Play() {
  ++plays;
  last_play_from = ElapsedMicros();
  playing = song != nullptr;
  SequencerDevice::Play();
}

void VirtualDevice::Pause() {
  ++pauses;
  playing = false;
  SequencerDevice::Pause();
}

void VirtualDevice::Stop() {
  ++stops;
  playing = false;
  SequencerDevice::Stop();
}

void VirtualDevice::Unload() {
  ++unloads;
  song.reset();
  playing = false;
  SequencerDevice::Unload();
}

void VirtualDevice::SetState(DeviceState state, std::string error) {
  state_ = state;
  error_ = std::move(error);
  // As an output does when its sound goes: the song stops where it was heard.
  if (state == DeviceState::kOutputLost && transport_.State() == TransportState::kPlaying) {
    // Goes to the transport directly, not through Stop, so `stops` counts only the commands given
    // to the device.
    transport_.Stop();
    playing = false;
  }
  Wake();
  Report();
}

// A ready device sounds what a command asked for at once, as an output's thread would soon.
void VirtualDevice::Wake() {
  if (state_ != DeviceState::kReady) return;
  Recorder recorder(*this);
  if (transport_.Pump(recorder, 0, static_cast<std::size_t>(-1))) {
    playing = transport_.State() == TransportState::kPlaying;  // a queued song followed on
    song = transport_.Song();
    Report();
  }
}

void VirtualDevice::Advance(std::int64_t micros) {
  if (state_ != DeviceState::kReady) return;
  // A start still waiting restarts the clock here; after the addition, Restart would set played_
  // back to 0 and lose the step. The second Wake hands over what the step made due.
  Wake();
  if (transport_.State() != TransportState::kPlaying) return;
  played_ += micros;
  Wake();
}

}  // namespace tessivo
