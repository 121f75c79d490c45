#include "sequencer_device.h"

#include <utility>

namespace tessivo {

void SequencerDevice::SetListener(std::function<void()> listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(listener);
}

void SequencerDevice::Report() {
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_();
}

}  // namespace tessivo
