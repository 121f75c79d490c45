#pragma once
// An output as the transport sees it: a place that takes the song's messages, each at its song
// time, and says how far it has played. The built-in synthesizer, the ALSA sequencer port and
// the test device are such sinks; the transport decides what is due, the sink only sounds it.

#include <cstdint>

#include "song_events.h"

namespace tessivo {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // The output returns to the state a song expects at its start (its own reset).
  virtual void Reset() = 0;
  // A new song comes to the output (after Reset): an output that resets the instrument it
  // drives before each song (a sound module on a port) sends that reset here.
  virtual void BeforeSong(const SongEvents& /*song*/) {}
  // False while the instrument is still taking in the reset BeforeSong sent: the song's first
  // messages, and its clock, wait until it is true.
  virtual bool Settled() { return true; }
  // False while the output cannot play the song from `song_micros` on yet (what its notes
  // there need is still coming in): a start there, chase and all, waits until it is true.
  virtual bool ReadyAt(std::int64_t /*song_micros*/) { return true; }
  // The song's clock starts at `song_micros`; PlayedMicros counts from here.
  virtual void Restart(std::int64_t song_micros) = 0;
  // How long the output has played since the last Restart.
  virtual std::int64_t PlayedMicros() = 0;
  // How far behind PlayedMicros the sound is heard (an output that renders ahead keeps that
  // much in its buffer); the song's position is what is heard.
  virtual std::int64_t LatencyMicros() { return 0; }
  // Playing stops: whatever was handed over to sound later and has not sounded yet is dropped.
  virtual void Halt() = 0;
  // A stop, a pause or a jump: what still sounds, tails included, ends at once. A song that
  // ends by itself keeps its last notes' tails.
  virtual void Silence() {}
  // The note-ons of one channel handed over to sound later and not sounded yet are dropped;
  // its other messages stay. An output that sounds each message as it gets it has none.
  virtual void DropNoteOns(int /*channel*/) {}
  // A message of the song (or made for it: a chase, a release), to sound at `event.micros`, or
  // at once when `now`. False when a message for later does not fit for now; it comes again.
  // A message for now always goes.
  virtual bool Send(const SongEvents& song, const SongEvent& event, bool now) = 0;
  // 1.0 is the output's normal level.
  virtual void SetVolume(double gain) = 0;
};

}  // namespace tessivo
