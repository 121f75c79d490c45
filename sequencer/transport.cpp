#include "transport.h"

#include <algorithm>
#include <utility>

#include "chase.h"
#include "midi_rules.h"

namespace tessivo {
namespace {

SongEvent ChannelMessage(int status, int data1, int data2) {
  return {0, 0, static_cast<std::uint32_t>(status | data1 << 8 | data2 << 16),
          SongEventKind::kChannel};
}

// The first event at or after a song time: the events before it are the past.
std::size_t FirstEventAt(const SongEvents& song, std::int64_t micros) {
  const auto at = std::lower_bound(
      song.events.begin(), song.events.end(), micros,
      [](const SongEvent& event, std::int64_t time) { return event.micros < time; });
  return static_cast<std::size_t>(at - song.events.begin());
}

bool Contains(ChannelSet channels, int channel) {
  return (channels >> channel & 1) != 0;
}

bool IsNoteOn(const SongEvent& event) {
  return event.kind == SongEventKind::kChannel && event.Status() >> 4 == 0x9 && event.Data2() > 0;
}

// Releases need a song to go with, also once the song is gone.
const SongEvents kNoSong{};

}  // namespace

std::shared_ptr<const SongEvents> Transport::Song() const {
  std::lock_guard lock(mutex_);
  return song_;
}

void Transport::Load(std::shared_ptr<const SongEvents> song) {
  std::shared_ptr<const SongEvents> replaced;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(song_, std::move(song));
    ++generation_;
    cursor_ = 0;
    start_due_.reset();
    release_due_ = true;
    reset_due_ = song_ != nullptr;
    position_ = 0;
    length_ = song_ ? song_->length_micros : 0;
    SetState(song_ ? TransportState::kStopped : TransportState::kEmpty);
  }
  // `replaced` goes here, on the commanding thread: freeing a large song takes milliseconds,
  // which the output's thread does not have.
}

void Transport::Unload() {
  Load(nullptr);
}

void Transport::Play() {
  std::unique_lock lock(mutex_);
  const TransportState state = State();
  if (state == TransportState::kEmpty || state == TransportState::kPlaying) return;
  BeginStart(lock, state == TransportState::kEnded ? length_.load() : position_.load());
}

void Transport::BeginStart(std::unique_lock<std::mutex>& lock, std::int64_t micros) {
  const std::shared_ptr<const SongEvents> song = song_;
  micros = std::clamp<std::int64_t>(micros, 0, song->length_micros);
  const std::uint64_t generation = ++generation_;
  SetState(TransportState::kPlaying);
  position_ = micros;
  release_due_ = true;
  // Until the chase is ready the output plays nothing of this song.
  start_due_ = Start{};
  lock.unlock();

  // The chase reads the whole song up to the start: off the lock, so the output plays on.
  Start start{micros, FirstEventAt(*song, micros), {}, 0, true};
  if (micros < song->length_micros) start.chase = ChaseMessages(*song, start.cursor);

  lock.lock();
  if (generation_ == generation) start_due_ = std::move(start);
}

void Transport::Pause() {
  std::lock_guard lock(mutex_);
  if (State() != TransportState::kPlaying) return;
  ++generation_;
  start_due_.reset();
  release_due_ = true;
  SetState(TransportState::kPaused);
}

void Transport::Stop() {
  std::lock_guard lock(mutex_);
  const TransportState state = State();
  if (state != TransportState::kPlaying && state != TransportState::kPaused) return;
  ++generation_;
  start_due_.reset();
  release_due_ = true;
  SetState(TransportState::kStopped);
}

void Transport::Seek(std::int64_t micros) {
  std::unique_lock lock(mutex_);
  if (!song_) return;
  micros = std::clamp<std::int64_t>(micros, 0, song_->length_micros);
  switch (State()) {
    case TransportState::kPlaying:
      BeginStart(lock, micros);
      return;
    case TransportState::kPaused:
      position_ = micros;
      return;
    case TransportState::kStopped:
    case TransportState::kEnded:
      position_ = micros;
      SetState(TransportState::kStopped);
      return;
    case TransportState::kEmpty:
      return;
  }
}

void Transport::SetVolume(double gain) {
  gain = std::clamp(gain, 0.0, kMaxVolume);
  std::lock_guard lock(mutex_);
  volume_ = gain;
  volume_due_ = gain;
}

void Transport::SetAudibleChannels(ChannelSet channels) {
  std::lock_guard lock(mutex_);
  const ChannelSet taken_out = audible_.load() & ~channels;
  // A channel back in before the output heard of its going keeps what it had handed over.
  silence_due_ = (silence_due_ | taken_out) & ~channels;
  audible_ = channels;
}

bool Transport::Pump(EventSink& sink, std::int64_t lookahead_micros, std::size_t budget) {
  std::lock_guard lock(mutex_);
  if (silence_due_ != 0) {
    SilenceChannels(sink, silence_due_);
    silence_due_ = 0;
  }
  if (reset_due_ || release_due_) {
    sink.Halt();
    ReleaseNotes(sink);
    sink.Silence();
    release_due_ = false;
  }
  if (reset_due_) {
    sink.Reset();
    reset_due_ = false;
  }
  if (volume_due_) {
    sink.SetVolume(*volume_due_);
    volume_due_.reset();
  }
  if (State() != TransportState::kPlaying || !song_) return false;
  const SongEvents& song = *song_;

  if (start_due_) {
    Start& start = *start_due_;
    if (!start.ready) return false;
    if (start.chased == 0) sink.Reset();  // the chase sets up channels from their defaults
    for (; start.chased < start.chase.size() && budget > 0; --budget) {
      sink.Send(song, start.chase[start.chased++], true);
    }
    if (start.chased < start.chase.size()) return false;  // more of the chase next time
    sink.Restart(start.micros);
    origin_micros_ = start.micros;
    cursor_ = start.cursor;
    start_due_.reset();
  }

  const auto& events = song.events;
  const std::int64_t played = sink.PlayedMicros();
  const std::int64_t now = origin_micros_ + played;
  const std::int64_t heard =
      origin_micros_ + std::max<std::int64_t>(0, played - sink.LatencyMicros());
  const std::int64_t until = now + lookahead_micros;
  const ChannelSet audible = audible_.load();
  for (; cursor_ < events.size() && events[cursor_].micros <= until && budget > 0; --budget) {
    const SongEvent& event = events[cursor_];
    if (IsNoteOn(event) && !Contains(audible, event.Status() & 0x0F)) {
      ++cursor_;
      continue;
    }
    if (!sink.Send(song, event, false)) break;  // full: the rest at the next pump
    Track(events[cursor_]);
    ++cursor_;
  }
  position_ = std::min(heard, song.length_micros);
  // The song ends once its end is heard, not when it was handed over.
  if (cursor_ < events.size() || heard < song.length_micros) return false;

  // Notes the song never releases would sound on for ever.
  sink.Halt();
  ReleaseNotes(sink);
  position_ = song.length_micros;
  SetState(TransportState::kEnded);
  return true;
}

void Transport::Track(const SongEvent& event) {
  if (event.kind != SongEventKind::kChannel) return;
  const int kind = event.Status() >> 4;
  if (kind != 0x8 && kind != 0x9) return;
  auto& channel = sounding_[event.Status() & 0x0F];
  if (kind == 0x9 && event.Data2() > 0) {
    channel.set(event.Data1());
  } else {
    channel.reset(event.Data1());
  }
}

// The queued note-ons go, each sounding note is released, and "all sound off" silences what a
// held pedal would keep ringing; the pedal itself stays as the song set it.
void Transport::SilenceChannels(EventSink& sink, ChannelSet channels) {
  const SongEvents& song = song_ ? *song_ : kNoSong;
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    if (!Contains(channels, channel)) continue;
    sink.DropNoteOns(channel);
    for (int key = 0; key < midi::kKeyCount; ++key) {
      if (sounding_[channel].test(key))
        sink.Send(song, ChannelMessage(midi::kNoteOff | channel, key, 0), true);
    }
    sounding_[channel].reset();
    sink.Send(song, ChannelMessage(midi::kControlChange | channel, midi::cc::kAllSoundOff, 0),
              true);
  }
}

// Note-offs for every note handed over and not released (for modules that ignore "all notes
// off"), then the pedals up and "all notes off" on every channel.
void Transport::ReleaseNotes(EventSink& sink) {
  const SongEvents& song = song_ ? *song_ : kNoSong;
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    for (int key = 0; key < midi::kKeyCount; ++key) {
      if (sounding_[channel].test(key))
        sink.Send(song, ChannelMessage(midi::kNoteOff | channel, key, 0), true);
    }
    sounding_[channel].reset();
  }
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    for (int control : {midi::cc::kSustain, midi::cc::kSostenuto, midi::cc::kAllNotesOff}) {
      sink.Send(song, ChannelMessage(midi::kControlChange | channel, control, 0), true);
    }
  }
}

}  // namespace tessivo
