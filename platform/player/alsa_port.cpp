/*
 * Talks to the ALSA sequencer through a non-blocking client that owns one output port and one
 * queue. Open() builds these in order and subscribes the chosen port to ours; the other calls need
 * it to have succeeded. As most of them return nothing, a lasting error is stored by Fail() and
 * read through Failure(), while a full output is passed over as a passing state.
 */
#include "alsa_port.h"

#include <unistd.h>

#include <cerrno>

namespace tessivo {
namespace {

constexpr const char* kChooseAnotherPort =
    "Connect the instrument, or choose another port from the player's menu (right-click the "
    "player buttons).";

std::string Reason(int error) {
  return std::string(" (") + snd_strerror(error) + ")";
}

void Silent(const char*, int, const char*, int, const char*, ...) {}

// Asks for read and write access, so a node the user has no rights to counts as absent too.
bool NodePresent(const std::string& node) {
  return access(node.c_str(), R_OK | W_OK) == 0;
}

// A client of the sequencer that never blocks; null with the error code in `error`.
snd_seq_t* OpenClient(int mode, int& error) {
  // Set before the open, since a failing open is itself something the library would print about.
  QuietAlsaLibrary();
  snd_seq_t* seq = nullptr;
  // In this mode a full output answers -EAGAIN instead of waiting, which Output(), Drain() and
  // ControlQueue() each handle.
  error = snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK);
  return error < 0 ? nullptr : seq;
}

}  // namespace

void QuietAlsaLibrary() {
  snd_lib_error_set_handler(Silent);
}

bool AlsaSequencerPresent() {
  return NodePresent(kAlsaSequencerNode);
}

// Uses a client of its own for the length of the call, so it works whether or not a song is
// playing.
std::vector<AlsaPortInfo> ListAlsaPorts() {
  std::vector<AlsaPortInfo> ports;
  int error = 0;
  snd_seq_t* seq = AlsaSequencerPresent() ? OpenClient(SND_SEQ_OPEN_OUTPUT, error) : nullptr;
  if (!seq) return ports;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // The query moves on to the next higher number, so -1 makes it begin with client 0. The port
  // loop below starts the same way for each client.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    // Neither our own temporary client nor the system client, with its timer and announce ports,
    // is an instrument.
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      // Both bits are needed: Open() reaches a port by subscription, and plain write access does
      // not permit that.
      constexpr unsigned kWanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      if ((snd_seq_port_info_get_capability(port) & kWanted) != kWanted) continue;
      if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
      ports.push_back({std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port)),
                       snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port)});
    }
  }
  snd_seq_close(seq);
  return ports;
}

AlsaSeqPort::~AlsaSeqPort() {
  if (seq_) snd_seq_close(seq_);
}

// Call it once per object, as it overwrites seq_; AlsaDevice makes a new port for each attempt.
// After an error the client may still be open, and the destructor closes it.
std::string AlsaSeqPort::Open(const std::string& address) {
  if (!NodePresent(node_)) return "This computer has no ALSA sequencer (" + node_ + ").";
  int error = 0;
  seq_ = OpenClient(SND_SEQ_OPEN_OUTPUT, error);
  if (!seq_) return "The ALSA sequencer cannot be opened" + Reason(error) + ".";
  if (error = snd_seq_set_client_name(seq_, "Tessivo"); error < 0) {
    return "The ALSA sequencer cannot be opened" + Reason(error) + ".";
  }
  // Read capabilities, because seen from the other clients our port is a source that they read
  // from.
  port_ = snd_seq_create_simple_port(
      seq_, "Tessivo playback", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  // A negative result is the error code itself, so port_ can go straight to Reason(); queue_ is
  // treated the same way.
  if (port_ < 0) return "The ALSA sequencer gives no port to play on" + Reason(port_) + ".";
  queue_ = snd_seq_alloc_named_queue(seq_, "Tessivo");
  if (queue_ < 0) return "The ALSA sequencer gives no queue to play on" + Reason(queue_) + ".";
  snd_seq_addr_t target;
  if (address.empty() || snd_seq_parse_address(seq_, &target, address.c_str()) < 0) {
    return "The ALSA sequencer port \"" + address + "\" is not there. " + kChooseAnotherPort;
  }
  if (error = snd_seq_connect_to(seq_, port_, target.client, target.port); error < 0) {
    return "The ALSA sequencer port \"" + address + "\" cannot be reached" + Reason(error) + ". " +
           kChooseAnotherPort;
  }
  return {};
}

// Records instead of returning, because the SeqPort calls have no way to report an error.
// AlsaDevice::Run() looks at the text after each pump.
void AlsaSeqPort::Fail(const char* doing, int error) {
  if (!failure_.empty()) return;
  failure_ = std::string("The ALSA sequencer stopped ") + doing + Reason(error) + ". " +
             kChooseAnotherPort;
}

bool AlsaSeqPort::Output(snd_seq_event_t& event) {
  snd_seq_ev_set_source(&event, port_);
  // A tempo event is already addressed to the system timer, which changes the queue; sending it to
  // the subscribers would lose that address.
  if (event.type != SND_SEQ_EVENT_TEMPO) snd_seq_ev_set_subs(&event);
  const int result = snd_seq_event_output(seq_, &event);
  if (result >= 0) return true;
  if (result == -EAGAIN) return false;  // full for now: the rest goes at the next feed
  // EINVAL: larger than our output buffer; ENOMEM: larger than the sequencer's pool. Either
  // way it can never be sent, and the events after it must not wait for it.
  if (result != -EINVAL && result != -ENOMEM) Fail("taking the song's events", result);
  // True also after a failure: false would ask the caller to offer the same event again.
  return true;
}

void AlsaSeqPort::Drain() {
  const int result = snd_seq_drain_output(seq_);
  // EAGAIN: the sequencer is busy playing what it has; the rest goes at the next drain.
  if (result < 0 && result != -EAGAIN) Fail("taking the song's events", result);
}

void AlsaSeqPort::ResetQueue(int ppq, std::uint32_t micros_per_quarter) {
  StopQueue();
  snd_seq_queue_tempo_t* tempo;
  snd_seq_queue_tempo_alloca(&tempo);
  snd_seq_queue_tempo_set_ppq(tempo, ppq);
  snd_seq_queue_tempo_set_tempo(tempo, micros_per_quarter);
  if (const int error = snd_seq_set_queue_tempo(seq_, queue_, tempo); error < 0) {
    Fail("taking the song's tempo", error);
  }
}

// A queue's start or stop that a full output turned away is given again once what waits
// has been handed on: a lost start would leave the song silent, a lost stop would play on.
bool AlsaSeqPort::ControlQueue(int type) {
  int result = snd_seq_control_queue(seq_, queue_, type, 0, nullptr);
  if (result == -EAGAIN && snd_seq_drain_output(seq_) >= 0) {
    result = snd_seq_control_queue(seq_, queue_, type, 0, nullptr);
  }
  if (result < 0) {
    Fail(type == SND_SEQ_EVENT_START ? "starting the song" : "stopping the song", result);
    return false;
  }
  // The control event waits in the client's output buffer like other events, so the queue does not
  // react until it is drained.
  Drain();
  return true;
}

void AlsaSeqPort::StartQueue() {
  ControlQueue(SND_SEQ_EVENT_START);
}

void AlsaSeqPort::StopQueue() {
  ControlQueue(SND_SEQ_EVENT_STOP);
}

// The second removal is tried even if the first one failed; Fail() keeps the earlier reason.
void AlsaSeqPort::DropOutput() {
  if (const int error = snd_seq_drop_output(seq_); error < 0) {
    Fail("dropping the song's events", error);
  }
  snd_seq_remove_events_t* remove;
  snd_seq_remove_events_alloca(&remove);
  snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);
  snd_seq_remove_events_set_queue(remove, queue_);
  if (const int error = snd_seq_remove_events(seq_, remove); error < 0) {
    Fail("dropping the song's events", error);
  }
}

std::int64_t AlsaSeqPort::QueueMicros() {
  snd_seq_queue_status_t* status;
  snd_seq_queue_status_alloca(&status);
  if (const int error = snd_seq_get_queue_status(seq_, queue_, status); error < 0) {
    Fail("telling the song's position", error);
    // The last known time, so the position stands still on an error instead of jumping back to 0.
    return queue_micros_;
  }
  const snd_seq_real_time_t* time = snd_seq_queue_status_get_real_time(status);
  // Widened before multiplying, as 32 bits would wrap after about 71 minutes. 2 s and 500,000,000
  // ns give 2,500,000.
  queue_micros_ = std::int64_t{time->tv_sec} * 1'000'000 + time->tv_nsec / 1000;
  return queue_micros_;
}

}  // namespace tessivo
