#pragma once
// Playing a song on an ALSA sequencer queue: the events of the song become sequencer events,
// fed a little ahead of the queue's clock. From its start a song with one tempo map is queued in
// ticks with its tempo changes, as the system's sequencer plays a file; anything else (format 2,
// time-code divisions, a start inside the song) is queued in real time by the song's clock.

#include <alsa/asoundlib.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "song_clock.h"
#include "song_events.h"

namespace tessivo {

// The few sequencer calls the scheduler makes, so that it runs against a fake port in tests.
class SeqPort {
 public:
  virtual ~SeqPort() = default;
  virtual int Queue() const = 0;
  // Sends one event from our port to its subscribers (a queue control goes to the queue);
  // false when the output is full for now.
  virtual bool Output(snd_seq_event_t& event) = 0;
  virtual void Drain() = 0;
  // Stops the queue and sets its timing; the next start begins at 0.
  virtual void ResetQueue(int ppq, std::uint32_t micros_per_quarter) = 0;
  virtual void StartQueue() = 0;
  virtual void StopQueue() = 0;
  // Forgets every event not yet delivered.
  virtual void DropOutput() = 0;
  // Real time of the queue since its start.
  virtual std::int64_t QueueMicros() = 0;
};

// The sequencer event of a song event, without address or time; false for nothing to send.
bool ToAlsaEvent(const SongEvents& song, const SongEvent& event, snd_seq_event_t& out);

class AlsaScheduler {
 public:
  static constexpr std::int64_t kLookaheadMicros = 500'000;

  // The port may come later, once it is open; commands given before take effect then.
  void SetPort(SeqPort* port);

  void Load(std::shared_ptr<const SongEvents> song);
  void Play(std::int64_t from_micros);
  void Stop();
  void Unload();

  // Sends what falls due within the lookahead; true once, when the song has ended.
  bool Feed();
  std::int64_t ElapsedMicros();
  bool Playing() const { return playing_; }
  bool InTicks() const { return in_ticks_; }

 private:
  void Start();
  void SendDirect(snd_seq_event_t& event);
  void ReleaseNotes();
  void Track(const snd_seq_event_t& event);

  SeqPort* port_ = nullptr;
  std::shared_ptr<const SongEvents> song_;
  std::size_t cursor_ = 0;
  std::size_t tempo_cursor_ = 0;
  std::int64_t from_micros_ = 0;
  bool playing_ = false;
  bool started_ = false;  // the queue runs for the current play
  bool in_ticks_ = false;
  std::array<std::bitset<128>, 16> sounding_;
};

}  // namespace tessivo
