#pragma once
// The ALSA sequencer itself: our client with one output port and one queue, connected to the
// port the user chose, and the list of ports to choose from.

#include <alsa/asoundlib.h>

#include <string>
#include <utility>
#include <vector>

#include "alsa_output.h"

namespace tessivo {

// Keeps the ALSA library's own messages off the terminal; failures come back as codes.
void QuietAlsaLibrary();

inline constexpr const char* kAlsaSequencerNode = "/dev/snd/seq";

// Whether this machine has a sequencer at all.
bool AlsaSequencerPresent();

struct AlsaPortInfo {
  std::string address;  // "client:port", as the user's choice is kept
  std::string client_name;
  std::string port_name;
};

// Ports that take MIDI from other clients; empty without a sequencer.
std::vector<AlsaPortInfo> ListAlsaPorts();

class AlsaSeqPort final : public SeqPort {
 public:
  // `node`: the sequencer's device file, whose presence says the machine has a sequencer.
  explicit AlsaSeqPort(std::string node = kAlsaSequencerNode) : node_(std::move(node)) {}
  ~AlsaSeqPort() override;
  AlsaSeqPort(const AlsaSeqPort&) = delete;
  AlsaSeqPort& operator=(const AlsaSeqPort&) = delete;

  // Opens the client and connects it to `address` ("128:0" or a client name); the error
  // text, or "" on success. Never blocks.
  std::string Open(const std::string& address);

  int Queue() const override { return queue_; }
  bool Output(snd_seq_event_t& event) override;
  void Drain() override;
  void ResetQueue(int ppq, std::uint32_t micros_per_quarter) override;
  void StartQueue() override;
  void StopQueue() override;
  void DropOutput() override;
  std::int64_t QueueMicros() override;

  // Why the sequencer stopped doing what it was asked (the client or the queue refused, the
  // sequencer went away), with what to do about it; "" while it works. The first failure is
  // kept. An event too large for the sequencer's buffers (a long sysex) is dropped instead, so
  // that the song goes on past it.
  const std::string& Failure() const { return failure_; }

 private:
  bool ControlQueue(int type);
  void Fail(const char* doing, int error);

  const std::string node_;
  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
  int queue_ = -1;
  std::string failure_;
  std::int64_t queue_micros_ = 0;  // the last time the queue told
};

}  // namespace tessivo
