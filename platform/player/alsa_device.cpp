/*
 * Runs an ALSA sequencer output on a thread of its own, which opens the port, pumps the transport
 * into it and reports what became of it. Restart, Wake and the destructor set flags under mutex_
 * and signal wake_; the loop acts on them in its next round. The lock is held while pumping, but
 * released around opening a port and around Report.
 */
#include "alsa_device.h"

#include <chrono>
#include <utility>

#include "thread_top.h"

namespace tessivo {
namespace {

// How often a playing song's queue is topped up; a stopped one waits for a command.
constexpr auto kFeedInterval = std::chrono::milliseconds(10);

}  // namespace

// open_requested_ starts out true, so the thread's first round opens the port without a call to
// Restart.
AlsaDevice::AlsaDevice(std::string address)
    : address_(std::move(address)), thread_(&AlsaDevice::Run, this) {}

AlsaDevice::~AlsaDevice() {
  transport_.Unload();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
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
    // Only a failed device is reopened, so a second call while the port is opening changes
    // nothing.
    if (state_ != DeviceState::kFailed) return;
    state_ = DeviceState::kStarting;
    open_requested_ = true;
  }
  wake_.notify_one();
  Report();
}

void AlsaDevice::SetReset(PortReset reset) {
  std::lock_guard lock(mutex_);
  reset_ = reset;
  if (output_) output_->SetReset(reset);
}

PortReset AlsaDevice::Reset() const {
  std::lock_guard lock(mutex_);
  return reset_;
}

DeviceState AlsaDevice::WaitUntilSettled() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return state_ != DeviceState::kStarting; });
  return state_;
}

void AlsaDevice::Wake() {
  {
    std::lock_guard lock(mutex_);
    pump_requested_ = true;
  }
  wake_.notify_one();
}

void AlsaDevice::Run() {
  RunLoopCarryingOn("the ALSA sequencer output", [this] { Loop(); });
}

void AlsaDevice::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) {
      // Whatever still sounds is released before the port goes.
      if (output_) transport_.Pump(*output_, 0, AlsaOutput::kMessagesPerPump);
      if (port_) port_->Drain();
      return;
    }
    if (open_requested_) {
      open_requested_ = false;
      // The output refers to the port, so it goes first.
      output_.reset();
      std::unique_ptr<AlsaSeqPort> port = std::move(port_);
      // Opening happens unlocked, so State and SetReset need not wait for it; a reset chosen
      // meanwhile is in reset_ and reaches the new output below.
      lock.unlock();
      port = std::make_unique<AlsaSeqPort>();
      const std::string error = port->Open(address_);
      lock.lock();
      state_ = error.empty() ? DeviceState::kReady : DeviceState::kFailed;
      error_ = error;
      if (error.empty()) {
        port_ = std::move(port);
        output_ = std::make_unique<AlsaOutput>(*port_);
        output_->SetReset(reset_);
      }
      settled_.notify_all();
      lock.unlock();
      Report();
      lock.lock();
      continue;
    }
    pump_requested_ = false;
    bool ended = false;
    if (output_) {
      // Filling 500 ms ahead every 10 ms leaves about fifty rounds in reserve should this thread
      // run late.
      ended = transport_.Pump(*output_, AlsaOutput::kLookaheadMicros, AlsaOutput::kMessagesPerPump);
      port_->Drain();
      // A sequencer that stopped working fails the device, so that the player says why.
      if (!port_->Failure().empty()) {
        state_ = DeviceState::kFailed;
        // Copied into error_ before port_, which owns the failure text, is destroyed.
        error_ = "The ALSA sequencer port " + address_ + " stopped working: " + port_->Failure();
        output_.reset();
        port_.reset();
        settled_.notify_all();
        lock.unlock();
        Report();
        lock.lock();
        continue;
      }
    }
    if (ended) {
      lock.unlock();
      Report();
      lock.lock();
      continue;
    }
    const auto woken = [this] { return quit_ || open_requested_ || pump_requested_; };
    if (output_ && transport_.State() == TransportState::kPlaying) {
      wake_.wait_for(lock, kFeedInterval, woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
}

}  // namespace tessivo
