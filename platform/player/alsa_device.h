#pragma once
// The ALSA sequencer output, for a GS or XG sound module, a keyboard or a software synth on an
// ALSA port. Its thread opens the port and keeps the queue fed; commands only flip the
// scheduler under a short lock, and the position comes from the queue through an atomic.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "alsa_port.h"
#include "alsa_schedule.h"
#include "sequencer_device.h"

namespace tessivo {

class AlsaDevice final : public SequencerDevice {
 public:
  explicit AlsaDevice(std::string address);
  ~AlsaDevice() override;
  AlsaDevice(const AlsaDevice&) = delete;
  AlsaDevice& operator=(const AlsaDevice&) = delete;

  DeviceState State() const override;
  std::string ErrorText() const override;
  void Restart() override;
  void Load(std::shared_ptr<const SongEvents> song) override;
  void Play(std::int64_t from_micros) override;
  void Stop() override;
  void Unload() override;
  std::int64_t ElapsedMicros() const override { return elapsed_.load(); }
  bool Finished() const override { return finished_.load(); }

  const std::string& Address() const { return address_; }
  // Waits for the port to open or fail; for tests and tools only, never on the GUI thread.
  DeviceState WaitUntilSettled();

 private:
  void Run();
  void Publish();

  const std::string address_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  DeviceState state_ = DeviceState::kStarting;
  std::string error_;
  bool open_requested_ = true;
  bool quit_ = false;
  std::unique_ptr<AlsaSeqPort> port_;
  AlsaScheduler scheduler_;
  std::atomic<std::int64_t> elapsed_{0};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace tessivo
