#pragma once
// The ALSA sequencer calls of the port, answered in memory: a test binary that links
// fake_alsa_sequencer.cpp gets these in place of the library's own, so the port's handling of
// every answer runs on any machine. The calls that only fill records stay the library's.

#include <alsa/asoundlib.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessivo::testing {

struct FakeSequencer {
  // What the next calls of a function answer, by its name; once used up, 0.
  std::map<std::string, std::deque<int>> answers;
  // Decides what snd_seq_event_output answers for an event; null: 0, it is taken.
  std::function<int(const snd_seq_event_t&)> on_output;

  // What was taken: events handed out, queue controls given (their types), drains.
  std::vector<snd_seq_event_t> events;
  std::vector<int> controls;
  int drains = 0;
  std::int64_t queue_micros = 0;

  int Answer(const std::string& function);
};

// The one sequencer the fake calls answer from; reset between tests.
FakeSequencer& Sequencer();

}  // namespace tessivo::testing
