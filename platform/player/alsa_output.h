#pragma once
// The transport's sink for an ALSA sequencer queue: the song's events become sequencer events,
// queued in real time by the song's own clock a little ahead of the queue.

#include <alsa/asoundlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "event_sink.h"
#include "song_events.h"
#include "song_reset.h"

namespace tessivo {

// The few sequencer calls the output makes, so that it runs against a fake port in tests.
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
  // Forgets the note-ons of one channel not yet delivered; everything else stays queued.
  virtual void DropNoteOns(int channel) = 0;
  // Real time of the queue since its start.
  virtual std::int64_t QueueMicros() = 0;
};

// The sequencer event of a song event, without address or time; false for nothing to send.
bool ToAlsaEvent(const SongEvents& song, const SongEvent& event, snd_seq_event_t& out);

class AlsaOutput final : public EventSink {
 public:
  static constexpr std::int64_t kLookaheadMicros = 500'000;
  static constexpr std::size_t kMessagesPerPump = 4096;

  // A monotonic clock in microseconds, for the pause after a reset.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t SteadyMicros();

  explicit AlsaOutput(SeqPort& port, Clock clock = SteadyMicros)
      : port_(port), clock_(std::move(clock)) {}

  // For the songs from the next one on.
  void SetReset(PortReset reset) { reset_ = reset; }

  void Reset() override;
  void BeforeSong(const SongEvents& song) override;
  bool Settled() override;
  void Restart(std::int64_t song_micros) override;
  std::int64_t PlayedMicros() override;
  void Halt() override;
  void DropNoteOns(int channel) override;
  void Silence() override;
  bool Send(const SongEvents& song, const SongEvent& event, bool now) override;
  void SetVolume(double gain) override;

 private:
  void SendNow(snd_seq_event_t& event);
  void SendMasterVolume();

  SeqPort& port_;
  const Clock clock_;
  PortReset reset_;
  std::optional<std::int64_t> settled_at_;  // on clock_, while the module takes in a reset
  std::optional<double> gain_;              // the level asked for, which a reset undoes
  std::int64_t origin_micros_ = 0;
  bool running_ = false;  // the queue runs for the current start
};

}  // namespace tessivo
