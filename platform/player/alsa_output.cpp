#include "alsa_output.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "midi_rules.h"
#include "song_clock.h"

namespace tessivo {
namespace {

constexpr int kQueuePpq = 96;  // the queue runs in real time; its ticks are not used

// Splits microseconds into seconds and nanoseconds: 1,234,567 becomes 1 s and 234,567,000 ns.
// Negative times become 0, as the unsigned fields would otherwise wrap to a far future.
snd_seq_real_time_t RealTime(std::int64_t micros) {
  micros = std::max<std::int64_t>(micros, 0);
  snd_seq_real_time_t time;
  time.tv_sec = static_cast<unsigned int>(micros / 1'000'000);
  time.tv_nsec = static_cast<unsigned int>(micros % 1'000'000 * 1000);
  return time;
}

}  // namespace

bool ToAlsaEvent(const SongEvents& song, const SongEvent& event, snd_seq_event_t& out) {
  snd_seq_ev_clear(&out);
  if (event.kind == SongEventKind::kSysex) {
    // The event only points at the song's bytes, so the song must stay alive until the event has
    // been output.
    const auto message = song.Sysex(event);
    snd_seq_ev_set_sysex(&out, message.size(), const_cast<std::uint8_t*>(message.data()));
    return true;
  }
  if (event.kind != SongEventKind::kChannel) return false;
  const int channel = event.Status() & 0x0F;
  const int data1 = event.Data1();
  const int data2 = event.Data2();
  switch (event.Status() >> 4) {
    case 0x8:
      snd_seq_ev_set_noteoff(&out, channel, data1, data2);
      return true;
    case 0x9:
      snd_seq_ev_set_noteon(&out, channel, data1, data2);
      return true;
    case 0xA:
      snd_seq_ev_set_keypress(&out, channel, data1, data2);
      return true;
    case 0xB:
      snd_seq_ev_set_controller(&out, channel, data1, data2);
      return true;
    case 0xC:
      snd_seq_ev_set_pgmchange(&out, channel, data1);
      return true;
    case 0xD:
      snd_seq_ev_set_chanpress(&out, channel, data1);
      return true;
    case 0xE:
      // Joins two 7-bit halves, low one first, and centres them on 0: bytes 0 and 64 give 8192 -
      // 8192 = 0, bytes 127 and 127 give 8191.
      snd_seq_ev_set_pitchbend(&out, channel, (data1 | data2 << 7) - 8192);
      return true;
    default:
      return false;
  }
}

std::int64_t AlsaOutput::SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A song finds every controller where a new song expects it, and the module at the level asked
// for, which the song's reset may have undone.
void AlsaOutput::Reset() {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_controller(&event, channel, midi::cc::kResetAllControllers, 0);
    SendNow(event);
  }
  if (gain_) SendMasterVolume();
  port_.Drain();
}

void AlsaOutput::BeforeSong(const SongEvents& song) {
  const std::span<const std::uint8_t> message = ResetBeforeSong(reset_.policy, song);
  if (message.empty()) return;
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_sysex(&event, message.size(), const_cast<std::uint8_t*>(message.data()));
  SendNow(event);
  port_.Drain();
  const int pause_ms = std::clamp(reset_.pause_ms, 0, kMaxResetPauseMs);
  if (pause_ms > 0) settled_at_ = clock_() + std::int64_t{pause_ms} * 1000;
}

bool AlsaOutput::Settled() {
  if (settled_at_ && clock_() < *settled_at_) return false;
  settled_at_.reset();
  return true;
}

void AlsaOutput::Restart(std::int64_t song_micros) {
  origin_micros_ = song_micros;
  port_.ResetQueue(kQueuePpq, kDefaultTempo);
  port_.StartQueue();
  running_ = true;
  port_.Drain();
}

// Time since the last Restart(), not the position in the song; 0 while halted.
std::int64_t AlsaOutput::PlayedMicros() {
  return running_ ? port_.QueueMicros() : 0;
}

void AlsaOutput::Halt() {
  if (!running_) return;
  port_.StopQueue();
  port_.DropOutput();
  running_ = false;
}

void AlsaOutput::DropNoteOns(int channel) {
  if (running_) port_.DropNoteOns(channel);
}

// "All sound off" on every channel: a module's tails end too.
void AlsaOutput::Silence() {
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_controller(&event, channel, midi::cc::kAllSoundOff, 0);
    SendNow(event);
  }
  port_.Drain();
}

// False means only that a scheduled event found the output full and has to be offered again. An
// event with no ALSA form returns true, or the caller would be stuck on it.
bool AlsaOutput::Send(const SongEvents& song, const SongEvent& event, bool now) {
  snd_seq_event_t out;
  if (!ToAlsaEvent(song, event, out)) return true;  // nothing to send: done with it
  if (now) {
    SendNow(out);
    return true;
  }
  // An event at 12 s after a start at 10 s falls due at queue time 2 s.
  const snd_seq_real_time_t time = RealTime(event.micros - origin_micros_);
  snd_seq_ev_schedule_real(&out, port_.Queue(), 0, &time);
  return port_.Output(out);
}

// The universal Master Volume message; a module cannot play louder than its full level.
void AlsaOutput::SetVolume(double gain) {
  gain_ = gain;
  // A module taking in a reset would drop it; the start after the pause sends it (Reset).
  if (settled_at_ && !Settled()) return;
  SendMasterVolume();
  port_.Drain();
}

void AlsaOutput::SendMasterVolume() {
  const int level =
      static_cast<int>(std::lround(std::clamp(gain_.value_or(1.0), 0.0, 1.0) * 16383));
  std::array<std::uint8_t, 8> message = {0xF0,
                                         0x7F,
                                         0x7F,
                                         0x04,
                                         0x01,
                                         static_cast<std::uint8_t>(level & 0x7F),
                                         static_cast<std::uint8_t>(level >> 7),
                                         0xF7};
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  snd_seq_ev_set_sysex(&event, message.size(), message.data());
  SendNow(event);
}

// At once, past whatever is queued; a full output is emptied first so nothing is lost.
void AlsaOutput::SendNow(snd_seq_event_t& event) {
  snd_seq_ev_set_direct(&event);
  if (!port_.Output(event)) {
    port_.Drain();
    port_.Output(event);
  }
}

}  // namespace tessivo
