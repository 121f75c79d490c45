/*
 * Plays a song on a sequencer queue by feeding it a little at a time. Play() records the position
 * and Start() sets up the queue; after that Feed() has to be called again and again until it
 * returns true. Two cursors walk the song's events and its tempo changes, and both move on only
 * when the port has taken an event. sounding_ follows the notes handed to the port, so that
 * ReleaseNotes() knows which keys to let go.
 */
#include "alsa_schedule.h"

#include <algorithm>

namespace tessivo {
namespace {

constexpr int kChannels = 16;
constexpr int kSustain = 64;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;

bool IsNote(const SongEvent& event) {
  const int high = event.Status() >> 4;
  return event.kind == SongEventKind::kChannel && (high == 0x8 || high == 0x9);
}

// Expects a time of 0 or more. Start() skips the events before from_micros_, so the difference
// that Feed() passes in is not negative.
snd_seq_real_time_t RealTime(std::int64_t micros) {
  snd_seq_real_time_t time;
  time.tv_sec = static_cast<unsigned int>(micros / 1'000'000);
  time.tv_nsec = static_cast<unsigned int>(micros % 1'000'000 * 1000);
  return time;
}

}  // namespace

// A sysex event points into the song's own bytes, so the song must outlive the output call. Kinds
// other than sysex and channel messages give false, and the caller steps over them.
bool ToAlsaEvent(const SongEvents& song, const SongEvent& event, snd_seq_event_t& out) {
  snd_seq_ev_clear(&out);
  if (event.kind == SongEventKind::kSysex) {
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
      // The first data byte holds the low 7 bits: bytes 0 and 96 make 12288, a bend of +4096.
      snd_seq_ev_set_pitchbend(&out, channel, (data1 | data2 << 7) - 8192);
      return true;
    default:
      return false;
  }
}

// Nothing is sent to the old port, so it may already be gone. playing_ is kept: a Play() given
// without a port starts here, from from_micros_.
void AlsaScheduler::SetPort(SeqPort* port) {
  port_ = port;
  started_ = false;
  if (port_ && playing_) Start();
}

void AlsaScheduler::Load(std::shared_ptr<const SongEvents> song) {
  Stop();
  song_ = std::move(song);
  cursor_ = 0;
  from_micros_ = 0;
  if (!port_) return;
  // A song finds every controller where a new song expects it.
  for (int channel = 0; channel < kChannels; ++channel) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_controller(&event, channel, kResetControllers, 0);
    SendDirect(event);
  }
  port_->Drain();
}

void AlsaScheduler::Play(std::int64_t from_micros) {
  if (!song_) return;
  if (playing_) Stop();
  from_micros_ = std::clamp<std::int64_t>(from_micros, 0, song_->length_micros);
  playing_ = true;
  started_ = false;
  if (port_) Start();
}

// Needs a port and a song. It leaves the first 500 ms of events queued through its call to Feed().
void AlsaScheduler::Start() {
  const auto& events = song_->events;
  cursor_ = 0;
  tempo_cursor_ = 0;
  // Queue ticks begin at 0, as the song's do, so they agree only when playing from the very start.
  // Other starts use real time, where an offset is easily taken off.
  in_ticks_ = song_->metrical && from_micros_ == 0;
  port_->ResetQueue(in_ticks_ ? song_->division : 96, kDefaultTempo);
  // Starting inside the song: its programs, controllers and sysex before that point, no notes.
  while (cursor_ < events.size() && events[cursor_].micros < from_micros_) {
    snd_seq_event_t event;
    if (!IsNote(events[cursor_]) && ToAlsaEvent(*song_, events[cursor_], event)) SendDirect(event);
    ++cursor_;
  }
  port_->StartQueue();
  started_ = true;
  Feed();
}

// Does nothing when not playing, so Load(), Play() and Unload() can call it freely. Afterwards
// ElapsedMicros() gives the position this play started from.
void AlsaScheduler::Stop() {
  if (!playing_) return;
  playing_ = false;
  if (!port_ || !started_) return;
  port_->StopQueue();
  port_->DropOutput();
  // Comes after DropOutput(), which would throw these messages away as well.
  ReleaseNotes();
  port_->Drain();
  started_ = false;
}

void AlsaScheduler::Unload() {
  Stop();
  song_.reset();
  cursor_ = 0;
  from_micros_ = 0;
}

std::int64_t AlsaScheduler::ElapsedMicros() {
  if (!song_) return 0;
  if (!playing_ || !started_) return from_micros_;
  // A start at 30 s with the queue at 5 s gives 35 s. The cap holds the position at the song's end
  // if the queue runs on.
  return std::min(from_micros_ + port_->QueueMicros(), song_->length_micros);
}

bool AlsaScheduler::Feed() {
  if (!playing_ || !started_) return false;
  const auto& events = song_->events;
  const auto& tempo = song_->tempo;
  const std::int64_t until = ElapsedMicros() + kLookaheadMicros;
  for (;;) {
    // In ticks the queue follows the song's tempo changes, each ahead of the events of its tick.
    const bool more_events = cursor_ < events.size() && events[cursor_].micros <= until;
    // At the same tick the tempo change wins, so the events of that tick and later are timed by
    // the new tempo.
    const bool more_tempo = in_ticks_ && tempo_cursor_ < tempo.size() &&
                            tempo[tempo_cursor_].micros <= until &&
                            (!more_events || tempo[tempo_cursor_].tick <= events[cursor_].tick);
    if (!more_events && !more_tempo) break;
    const SongEvent& song_event = more_tempo ? tempo[tempo_cursor_] : events[cursor_];
    snd_seq_event_t event;
    if (more_tempo) {
      snd_seq_ev_clear(&event);
      // The queue cannot run at tempo 0; the song's clock stands nearly still there too.
      snd_seq_ev_set_queue_tempo(&event, port_->Queue(),
                                 std::max<std::uint32_t>(song_event.value, 1));
    } else if (!ToAlsaEvent(*song_, song_event, event)) {
      ++cursor_;
      continue;
    }
    if (in_ticks_) {
      // Absolute ticks, taken from the song unchanged, since ResetQueue() was given the song's own
      // division.
      snd_seq_ev_schedule_tick(&event, port_->Queue(), 0,
                               static_cast<snd_seq_tick_time_t>(song_event.tick));
    } else {
      const snd_seq_real_time_t time = RealTime(song_event.micros - from_micros_);
      snd_seq_ev_schedule_real(&event, port_->Queue(), 0, &time);
    }
    // Leaves before the cursor moves, so the next feed begins with this same event.
    if (!port_->Output(event)) break;  // full: the rest goes at the next feed
    Track(event);
    ++(more_tempo ? tempo_cursor_ : cursor_);
  }
  const std::int64_t now = ElapsedMicros();
  port_->Drain();
  // Having queued the last event is not enough: the queue must also have reached the song's
  // length, so the lookahead and any closing silence are played out.
  if (cursor_ < events.size() || now < song_->length_micros) return false;
  // Notes the song never releases would sound on for ever.
  port_->StopQueue();
  ReleaseNotes();
  port_->Drain();
  playing_ = false;
  started_ = false;
  // Keeps ElapsedMicros() at the end of the song now that the queue no longer counts.
  from_micros_ = song_->length_micros;
  return true;
}

// Direct events pass the queue by, which is why controllers and note-offs can be sent while it
// stands still.
void AlsaScheduler::SendDirect(snd_seq_event_t& event) {
  snd_seq_ev_set_direct(&event);
  if (port_->Output(event)) Track(event);
}

// A note-on with velocity 0 is a release in MIDI and clears the key. The masks keep the indexes
// inside 16 channels and 128 keys.
void AlsaScheduler::Track(const snd_seq_event_t& event) {
  if (event.type == SND_SEQ_EVENT_NOTEON && event.data.note.velocity > 0) {
    sounding_[event.data.note.channel & 0x0F].set(event.data.note.note & 0x7F);
  } else if (event.type == SND_SEQ_EVENT_NOTEOFF || event.type == SND_SEQ_EVENT_NOTEON) {
    sounding_[event.data.note.channel & 0x0F].reset(event.data.note.note & 0x7F);
  }
}

// Note-offs for every note sent and not released (for modules that ignore "all notes off"),
// then the pedal up and "all notes off" on every channel.
void AlsaScheduler::ReleaseNotes() {
  for (int channel = 0; channel < kChannels; ++channel) {
    for (int key = 0; key < 128; ++key) {
      if (!sounding_[channel].test(key)) continue;
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_noteoff(&event, channel, key, 0);
      SendDirect(event);
    }
    sounding_[channel].reset();
    // The pedal goes up first, because a held pedal lets notes sound on after "all notes off".
    for (int control : {kSustain, kAllNotesOff}) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_controller(&event, channel, control, 0);
      SendDirect(event);
    }
  }
}

}  // namespace tessivo
