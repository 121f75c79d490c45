#include "alsa_port.h"

#include <unistd.h>

namespace tessivo {
namespace {

constexpr const char* kSequencerNode = "/dev/snd/seq";

void Silent(const char*, int, const char*, int, const char*, ...) {}

snd_seq_t* OpenClient(int mode) {
  if (!AlsaSequencerPresent()) return nullptr;
  QuietAlsaLibrary();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK) < 0) return nullptr;
  return seq;
}

}  // namespace

void QuietAlsaLibrary() {
  snd_lib_error_set_handler(Silent);
}

bool AlsaSequencerPresent() {
  return access(kSequencerNode, R_OK | W_OK) == 0;
}

std::vector<AlsaPortInfo> ListAlsaPorts() {
  std::vector<AlsaPortInfo> ports;
  snd_seq_t* seq = OpenClient(SND_SEQ_OPEN_OUTPUT);
  if (!seq) return ports;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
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

std::string AlsaSeqPort::Open(const std::string& address) {
  if (!AlsaSequencerPresent()) return "This computer has no ALSA sequencer (/dev/snd/seq).";
  seq_ = OpenClient(SND_SEQ_OPEN_OUTPUT);
  if (!seq_) return "The ALSA sequencer cannot be opened.";
  snd_seq_set_client_name(seq_, "Tessivo");
  port_ = snd_seq_create_simple_port(
      seq_, "Tessivo playback", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  queue_ = snd_seq_alloc_named_queue(seq_, "Tessivo");
  if (port_ < 0 || queue_ < 0) return "The ALSA sequencer gives no port or queue to play on.";
  snd_seq_addr_t target;
  if (address.empty() || snd_seq_parse_address(seq_, &target, address.c_str()) < 0) {
    return "The ALSA sequencer port \"" + address +
           "\" is not there. Connect the instrument, or choose another port from the player's "
           "menu (right-click the player buttons).";
  }
  if (const int error = snd_seq_connect_to(seq_, port_, target.client, target.port); error < 0) {
    return "The ALSA sequencer port \"" + address + "\" cannot be reached (" + snd_strerror(error) +
           "). Connect the instrument, or choose another port from the player's menu "
           "(right-click the player buttons).";
  }
  return {};
}

bool AlsaSeqPort::Output(snd_seq_event_t& event) {
  snd_seq_ev_set_source(&event, port_);
  if (event.type != SND_SEQ_EVENT_TEMPO) snd_seq_ev_set_subs(&event);
  return snd_seq_event_output(seq_, &event) >= 0;
}

void AlsaSeqPort::Drain() {
  snd_seq_drain_output(seq_);
}

void AlsaSeqPort::ResetQueue(int ppq, std::uint32_t micros_per_quarter) {
  StopQueue();
  snd_seq_queue_tempo_t* tempo;
  snd_seq_queue_tempo_alloca(&tempo);
  snd_seq_queue_tempo_set_ppq(tempo, ppq);
  snd_seq_queue_tempo_set_tempo(tempo, micros_per_quarter);
  snd_seq_set_queue_tempo(seq_, queue_, tempo);
}

void AlsaSeqPort::StartQueue() {
  snd_seq_start_queue(seq_, queue_, nullptr);
  Drain();
}

void AlsaSeqPort::StopQueue() {
  snd_seq_stop_queue(seq_, queue_, nullptr);
  Drain();
}

void AlsaSeqPort::DropOutput() {
  snd_seq_drop_output(seq_);
  snd_seq_remove_events_t* remove;
  snd_seq_remove_events_alloca(&remove);
  snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);
  snd_seq_remove_events_set_queue(remove, queue_);
  snd_seq_remove_events(seq_, remove);
}

// From our buffer and from the queue alike; the note-offs stay, so no queued note-off is lost.
void AlsaSeqPort::DropNoteOns(int channel) {
  snd_seq_remove_events_t* remove;
  snd_seq_remove_events_alloca(&remove);
  snd_seq_remove_events_set_condition(
      remove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_DEST_CHANNEL | SND_SEQ_REMOVE_EVENT_TYPE);
  snd_seq_remove_events_set_queue(remove, queue_);
  snd_seq_remove_events_set_channel(remove, channel);
  snd_seq_remove_events_set_event_type(remove, SND_SEQ_EVENT_NOTEON);
  snd_seq_remove_events(seq_, remove);
}

std::int64_t AlsaSeqPort::QueueMicros() {
  snd_seq_queue_status_t* status;
  snd_seq_queue_status_alloca(&status);
  if (snd_seq_get_queue_status(seq_, queue_, status) < 0) return 0;
  const snd_seq_real_time_t* time = snd_seq_queue_status_get_real_time(status);
  return std::int64_t{time->tv_sec} * 1'000'000 + time->tv_nsec / 1000;
}

}  // namespace tessivo
