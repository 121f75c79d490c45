#pragma once
// The ALSA sequencer output, for a GS or XG sound module, a keyboard or a software synth on an
// ALSA port. Its thread opens the port and pumps the transport, which keeps the queue fed.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "alsa_output.h"
#include "alsa_port.h"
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

  const std::string& Address() const { return address_; }
  // The reset sent to the module before each song, from the next song on.
  void SetReset(PortReset reset);
  PortReset Reset() const;
  // Waits for the port to open or fail; for tests and tools only, never on the GUI thread.
  DeviceState WaitUntilSettled();

 private:
  void Wake() override;
  void Run();
  void Loop();  // the thread's work; left only when the device goes

  const std::string address_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable settled_;
  DeviceState state_ = DeviceState::kStarting;
  std::string error_;
  PortReset reset_;
  bool open_requested_ = true;
  bool pump_requested_ = false;
  bool quit_ = false;
  std::unique_ptr<AlsaSeqPort> port_;
  std::unique_ptr<AlsaOutput> output_;
  std::thread thread_;
};

}  // namespace tessivo
