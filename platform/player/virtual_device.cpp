#include "virtual_device.h"

#include <algorithm>
#include <utility>

namespace tessivo {

void VirtualDevice::Load(std::shared_ptr<const SongEvents> loaded) {
  ++loads;
  song = std::move(loaded);
  playing = false;
  finished_ = false;
  elapsed_ = 0;
}

void VirtualDevice::Play(std::int64_t from_micros) {
  ++plays;
  last_play_from = from_micros;
  if (!song) return;
  elapsed_ = std::clamp<std::int64_t>(from_micros, 0, song->length_micros);
  finished_ = false;
  playing = true;
  if (state_ == DeviceState::kReady && elapsed_ == song->length_micros) Advance(0);
}

void VirtualDevice::Stop() {
  ++stops;
  playing = false;
}

void VirtualDevice::Unload() {
  ++unloads;
  song.reset();
  playing = false;
  finished_ = false;
  elapsed_ = 0;
}

void VirtualDevice::SetState(DeviceState state, std::string error) {
  state_ = state;
  error_ = std::move(error);
  Report();
}

void VirtualDevice::Advance(std::int64_t micros) {
  if (!playing || state_ != DeviceState::kReady) return;
  elapsed_ = std::min(elapsed_ + micros, song->length_micros);
  if (elapsed_ == song->length_micros) {
    playing = false;
    finished_ = true;
    Report();
  }
}

}  // namespace tessivo
