#pragma once
// A sequencer port that records what it is given, with a clock the test sets.

#include <cstdint>
#include <vector>

#include "alsa_output.h"

namespace tessivo::testing {

struct SentEvent {
  snd_seq_event_t event;
  std::vector<std::uint8_t> sysex;
  bool Direct() const { return event.queue == SND_SEQ_QUEUE_DIRECT; }
};

class FakeSeqPort final : public SeqPort {
 public:
  static constexpr int kQueue = 3;

  int Queue() const override { return kQueue; }
  bool Output(snd_seq_event_t& event) override {
    if (room == 0) return false;
    if (room > 0) --room;
    SentEvent sent{event, {}};
    if (snd_seq_ev_is_variable(&event)) {
      const auto* data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
      sent.sysex.assign(data, data + event.data.ext.len);
    }
    events.push_back(sent);
    return true;
  }
  void Drain() override { ++drains; }
  void ResetQueue(int queue_ppq, std::uint32_t queue_tempo) override {
    ppq = queue_ppq;
    tempo = queue_tempo;
    running = false;
    now = 0;
  }
  void StartQueue() override {
    running = true;
    ++starts;
  }
  void StopQueue() override { running = false; }
  void DropOutput() override { ++drops; }
  // As the sequencer does: the channel's queued note-ons go, the rest stays.
  void DropNoteOns(int channel) override {
    std::erase_if(events, [channel](const SentEvent& sent) {
      return !sent.Direct() && sent.event.type == SND_SEQ_EVENT_NOTEON &&
             sent.event.data.note.channel == channel;
    });
    dropped_note_channels.push_back(channel);
  }
  std::int64_t QueueMicros() override { return now; }

  std::vector<SentEvent> events;
  int room = -1;  // events Output still takes; -1 for no limit
  std::int64_t now = 0;
  int ppq = 0;
  std::uint32_t tempo = 0;
  bool running = false;
  int starts = 0;
  int drains = 0;
  int drops = 0;
  std::vector<int> dropped_note_channels;
};

}  // namespace tessivo::testing
