#include "alsa_device.h"

#include <chrono>
#include <utility>

namespace tessivo {
namespace {

constexpr auto kFeedInterval = std::chrono::milliseconds(10);

}  // namespace

AlsaDevice::AlsaDevice(std::string address)
    : address_(std::move(address)), thread_(&AlsaDevice::Run, this) {}

AlsaDevice::~AlsaDevice() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    scheduler_.Stop();
  }
  wake_.notify_one();
  thread_.join();
}

DeviceState AlsaDevice::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string AlsaDevice::ErrorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AlsaDevice::Restart() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != DeviceState::kFailed) return;
    state_ = DeviceState::kStarting;
    open_requested_ = true;
  }
  wake_.notify_one();
  Report();
}

DeviceState AlsaDevice::WaitUntilSettled() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return state_ != DeviceState::kStarting; });
  return state_;
}

void AlsaDevice::Load(std::shared_ptr<const SongEvents> song) {
  std::lock_guard lock(mutex_);
  scheduler_.Load(std::move(song));
  finished_ = false;
  Publish();
}

void AlsaDevice::Play(std::int64_t from_micros) {
  {
    std::lock_guard lock(mutex_);
    scheduler_.Play(from_micros);
    finished_ = false;
    Publish();
  }
  wake_.notify_one();
}

void AlsaDevice::Stop() {
  std::lock_guard lock(mutex_);
  scheduler_.Stop();
  Publish();
}

void AlsaDevice::Unload() {
  std::lock_guard lock(mutex_);
  scheduler_.Unload();
  finished_ = false;
  Publish();
}

void AlsaDevice::Publish() {
  elapsed_ = scheduler_.ElapsedMicros();
}

void AlsaDevice::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (open_requested_) {
      open_requested_ = false;
      scheduler_.SetPort(nullptr);
      std::unique_ptr<AlsaSeqPort> port = std::move(port_);
      lock.unlock();
      port = std::make_unique<AlsaSeqPort>();
      const std::string error = port->Open(address_);
      lock.lock();
      state_ = error.empty() ? DeviceState::kReady : DeviceState::kFailed;
      error_ = error;
      if (error.empty()) {
        port_ = std::move(port);
        scheduler_.SetPort(port_.get());
      }
      settled_.notify_all();
      lock.unlock();
      Report();
      lock.lock();
      continue;
    }
    bool ended = false;
    if (state_ == DeviceState::kReady && scheduler_.Playing()) {
      ended = scheduler_.Feed();
      if (ended) finished_ = true;
      Publish();
    }
    if (ended) {
      lock.unlock();
      Report();
      lock.lock();
      continue;
    }
    wake_.wait_for(lock, kFeedInterval);
  }
}

}  // namespace tessivo
