/*
 * Each fake call takes its return value from a queue that the test fills under the function's
 * name, so a test can make a chosen call fail. Event output asks the test's callback instead, and
 * closing always succeeds. Events, drains and queue controls are logged only when their answer is
 * not negative. All of it lives in one shared object, so answers and logs carry over from one call
 * to the next.
 */
#include "fake_alsa_sequencer.h"

namespace tessivo::testing {

int FakeSequencer::Answer(const std::string& function) {
  // A name with no answers gets an empty queue here and so answers 0. With -11 queued once, the
  // first call returns -11 and later ones 0.
  std::deque<int>& queued = answers[function];
  if (queued.empty()) return 0;
  const int answer = queued.front();
  queued.pop_front();
  return answer;
}

FakeSequencer& Sequencer() {
  static FakeSequencer sequencer;
  return sequencer;
}

}  // namespace tessivo::testing

using tessivo::testing::Sequencer;

namespace {

// Stands for the client: the port only ever passes it back.
char client;
snd_seq_t* const kClient = reinterpret_cast<snd_seq_t*>(&client);

}  // namespace

extern "C" {

int snd_seq_open(snd_seq_t** handle, const char*, int, int) {
  const int answer = Sequencer().Answer("snd_seq_open");
  *handle = answer < 0 ? nullptr : kClient;
  return answer;
}

int snd_seq_close(snd_seq_t*) {
  return 0;
}

int snd_seq_set_client_name(snd_seq_t*, const char*) {
  return Sequencer().Answer("snd_seq_set_client_name");
}

int snd_seq_create_simple_port(snd_seq_t*, const char*, unsigned int, unsigned int) {
  return Sequencer().Answer("snd_seq_create_simple_port");
}

int snd_seq_alloc_named_queue(snd_seq_t*, const char*) {
  return Sequencer().Answer("snd_seq_alloc_named_queue");
}

int snd_seq_parse_address(snd_seq_t*, snd_seq_addr_t* address, const char*) {
  // Filled in even when the answer is a failure.
  address->client = 128;
  address->port = 0;
  return Sequencer().Answer("snd_seq_parse_address");
}

int snd_seq_connect_to(snd_seq_t*, int, int, int) {
  return Sequencer().Answer("snd_seq_connect_to");
}

int snd_seq_event_output(snd_seq_t*, snd_seq_event_t* event) {
  const int answer = Sequencer().on_output ? Sequencer().on_output(*event) : 0;
  // A shallow copy: variable-length data still points into the caller's memory.
  if (answer >= 0) Sequencer().events.push_back(*event);
  return answer;
}

int snd_seq_drain_output(snd_seq_t*) {
  const int answer = Sequencer().Answer("snd_seq_drain_output");
  if (answer >= 0) ++Sequencer().drains;
  return answer;
}

int snd_seq_drop_output(snd_seq_t*) {
  return Sequencer().Answer("snd_seq_drop_output");
}

int snd_seq_remove_events(snd_seq_t*, snd_seq_remove_events_t*) {
  return Sequencer().Answer("snd_seq_remove_events");
}

int snd_seq_set_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*) {
  return Sequencer().Answer("snd_seq_set_queue_tempo");
}

int snd_seq_control_queue(snd_seq_t*, int, int type, int, snd_seq_event_t*) {
  const int answer = Sequencer().Answer("snd_seq_control_queue");
  if (answer >= 0) Sequencer().controls.push_back(type);
  return answer;
}

int snd_seq_get_queue_status(snd_seq_t*, int, snd_seq_queue_status_t*) {
  return Sequencer().Answer("snd_seq_get_queue_status");
}

const snd_seq_real_time_t* snd_seq_queue_status_get_real_time(const snd_seq_queue_status_t*) {
  // Static so the pointer outlives the call; the next call overwrites it.
  static snd_seq_real_time_t time;
  time.tv_sec = static_cast<unsigned int>(Sequencer().queue_micros / 1'000'000);
  // The remainder is taken before the multiplication: 1,500,000 microseconds give 1 s and
  // 500,000,000 ns.
  time.tv_nsec = static_cast<unsigned int>(Sequencer().queue_micros % 1'000'000 * 1000);
  return &time;
}

}  // extern "C"
