#include "transport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "chase.h"
#include "midi_rules.h"

namespace tessivo {
namespace {

// The lock of the transport whose Pump this thread is in, if any.
thread_local const void* pumping_lock = nullptr;

class PumpMark {
 public:
  explicit PumpMark(const void* lock) : before_(std::exchange(pumping_lock, lock)) {}
  ~PumpMark() { pumping_lock = before_; }
  PumpMark(const PumpMark&) = delete;
  PumpMark& operator=(const PumpMark&) = delete;

 private:
  const void* before_;
};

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
  return event.kind == SongEventKind::kChannel && midi::Kind(event.Status()) == midi::kNoteOn &&
         event.Data2() > 0;
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

// What the output may be handed in one go after a jump or a transposition: every note of every
// channel released and struck again, the pedals, and a chase.
constexpr std::size_t kPendingReserve = 2 * midi::kChannelCount * midi::kKeyCount + 1024;

// Releases need a song to go with, also once the song is gone.
const SongEvents kNoSong{};

// What "reset all controllers" leaves as it was and a song expects at its start: the volume,
// the pan and the bank.
constexpr std::array<std::pair<int, int>, 5> kSongStartControllers = {{
    {midi::cc::kResetAllControllers, 0},
    {midi::cc::kChannelVolume, 100},
    {midi::cc::kPan, 64},  // centred
    {midi::cc::kBankMsb, 0},
    {midi::cc::kBankLsb, 0},
}};

}  // namespace

Transport::Transport() {
  pending_.reserve(kPendingReserve);
  scratch_.reserve(kPendingReserve);
}

std::shared_ptr<const SongEvents> Transport::Song() const {
  std::lock_guard lock(mutex_);
  return song_;
}

Transport::LoopPlan Transport::PlanLoop(const SongEvents& song, LoopSpan span) {
  LoopPlan plan{span, FirstEventAt(song, span.start), {}, {}};
  plan.drums = DrumPartsAt(song, plan.cursor);
  plan.chase = ChaseMessages(song, plan.cursor);
  std::erase_if(plan.chase,
                [](const SongEvent& event) { return event.kind != SongEventKind::kChannel; });
  return plan;
}

const Transport::LoopPlan* Transport::ActiveLoop() const {
  if (loop_) return &*loop_;
  if (song_loop_played_ && song_loop_) return &*song_loop_;
  return nullptr;
}

// Playing goes round the loop from before its end.
void Transport::Rearm() {
  const LoopPlan* loop = ActiveLoop();
  loop_armed_ = loop != nullptr && position_.load() <= loop->span.end;
}

// Worked out before the lock, which the output's thread waits for.
std::optional<Transport::LoopPlan> Transport::PlanOwnLoop(const SongEvents* song) {
  if (song == nullptr) return std::nullopt;
  const std::optional<LoopSpan> span = SongOwnLoop(*song);
  if (!span) return std::nullopt;
  return PlanLoop(*song, *span);
}

void Transport::Load(std::shared_ptr<const SongEvents> song) {
  std::optional<LoopPlan> own = PlanOwnLoop(song.get());
  std::shared_ptr<const SongEvents> replaced;
  std::shared_ptr<const SongEvents> next;
  std::shared_ptr<const SongEvents> retired;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(song_, std::move(song));
    next = std::move(next_);
    retired = std::move(retired_);
    next_loop_.reset();
    ++generation_;
    cursor_ = 0;
    start_due_.reset();
    release_due_ = true;
    reset_due_ = song_ != nullptr;
    position_ = 0;
    length_ = song_ ? song_->length_micros : 0;
    loop_.reset();
    song_loop_ = std::move(own);
    loop_armed_ = false;
    SetState(song_ ? TransportState::kStopped : TransportState::kEmpty);
  }
  // The songs let go go here, on the commanding thread: freeing a large song takes
  // milliseconds, which the output's thread does not have.
}

void Transport::Queue(std::shared_ptr<const SongEvents> next) {
  std::optional<LoopPlan> own = PlanOwnLoop(next.get());
  std::shared_ptr<const SongEvents> replaced;
  std::shared_ptr<const SongEvents> retired;
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(next_, std::move(next));
    next_loop_ = std::move(own);
    retired = std::move(retired_);
  }
}

void Transport::Panic() {
  std::lock_guard lock(mutex_);
  panic_due_ = true;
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

void Transport::BeginStart(std::unique_lock<Lock>& lock, std::int64_t micros) {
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
  Start start{micros, FirstEventAt(*song, micros), {}, 0, {}, true};
  if (micros < song->length_micros) start.chase = ChaseMessages(*song, start.cursor);
  start.drums = DrumPartsAt(*song, start.cursor);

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

void Transport::SetTempo(int percent) {
  percent = std::clamp(percent, kMinTempoPercent, kMaxTempoPercent);
  std::lock_guard lock(mutex_);
  if (tempo_.exchange(percent) != percent) retime_due_ = true;
}

void Transport::SetTranspose(int semitones) {
  semitones = std::clamp(semitones, -kMaxTranspose, kMaxTranspose);
  std::lock_guard lock(mutex_);
  if (transpose_.exchange(semitones) != semitones) retune_due_ = true;
}

LoopResult Transport::SetLoop(std::int64_t start, std::int64_t end) {
  const std::shared_ptr<const SongEvents> song = Song();
  if (!song) return LoopResult::kNoSong;
  start = std::clamp<std::int64_t>(start, 0, song->length_micros);
  end = std::clamp<std::int64_t>(end, 0, song->length_micros);
  if (end < start) std::swap(start, end);
  if (end - start < kMinLoopMicros) return LoopResult::kTooShort;
  // The chase of its start reads the song up to it: off the lock, as a start's does.
  LoopPlan plan = PlanLoop(*song, {start, end});
  std::lock_guard lock(mutex_);
  if (song_ != song) return LoopResult::kNoSong;  // another song came meanwhile
  loop_ = std::move(plan);
  Rearm();
  return LoopResult::kSet;
}

void Transport::ClearLoop() {
  std::lock_guard lock(mutex_);
  loop_.reset();
  Rearm();
}

void Transport::SetSongLoopPlayed(bool played) {
  std::lock_guard lock(mutex_);
  song_loop_played_ = played;
  Rearm();
}

std::optional<LoopSpan> Transport::Loop() const {
  std::lock_guard lock(mutex_);
  if (!loop_) return std::nullopt;
  return loop_->span;
}

std::optional<LoopSpan> Transport::PlayingLoop() const {
  std::lock_guard lock(mutex_);
  const LoopPlan* loop = ActiveLoop();
  if (loop == nullptr) return std::nullopt;
  return loop->span;
}

void Transport::Lock::lock() {
  if (pumping_lock == this) {
    std::fputs(
        "tessivo: a transport command came from inside the transport's own pump (an output's "
        "callback), where it would wait for itself for ever\n",
        stderr);
    std::abort();
  }
  mutex_.lock();
}

bool Transport::Pump(EventSink& sink, std::int64_t lookahead_micros, std::size_t budget) {
  std::lock_guard lock(mutex_);
  const PumpMark pumping(&mutex_);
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
    if (song_) sink.BeforeSong(*song_);
    reset_due_ = false;
  }
  if (panic_due_) {
    // "All sound off" last: a synthesizer may bring voices back to life on a controllers' reset
    // (FluidSynth does, for the voices a sound off has just stopped).
    const SongEvents& song = song_ ? *song_ : kNoSong;
    for (int channel = 0; channel < midi::kChannelCount; ++channel) {
      for (int control :
           {midi::cc::kResetAllControllers, midi::cc::kAllNotesOff, midi::cc::kAllSoundOff}) {
        sink.Send(song, ChannelMessage(midi::kControlChange | channel, control, 0), true);
      }
    }
    panic_due_ = false;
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
    if (start.chased == 0) {
      if (!sink.Settled()) return false;  // the song's reset is still being taken in
      // Asked here, under the lock a seek takes: a seek since the output last looked at the
      // position does not start past what it has ready.
      if (!sink.ReadyAt(start.micros)) return false;
      sink.Reset();                       // the chase sets up channels from their defaults
    }
    for (; start.chased < start.chase.size() && budget > 0; --budget) {
      sink.Send(song, start.chase[start.chased++], true);
    }
    if (start.chased < start.chase.size()) return false;  // more of the chase next time
    sink.Restart(start.micros);
    origin_micros_ = start.micros;
    clock_.Restart(start.micros, tempo_.load());
    cursor_ = start.cursor;
    handed_until_ = start.micros;
    drums_ = start.drums;
    const LoopPlan* loop = ActiveLoop();
    loop_armed_ = loop != nullptr && start.micros < loop->span.end;
    // The start has the tempo and transposition as they are now.
    retime_due_ = retune_due_ = false;
    start_due_.reset();
  }

  const std::int64_t played = sink.PlayedMicros();
  const std::int64_t now = SaturatedAdd(origin_micros_, played);
  const std::int64_t heard =
      SaturatedAdd(origin_micros_, std::max<std::int64_t>(0, played - sink.LatencyMicros()));
  ApplyPracticeChanges(now);
  const bool all_handed = HandOver(sink, now, lookahead_micros, budget);
  clock_.Forget(heard);
  const std::int64_t heard_song = clock_.SongAt(heard);
  position_ = std::clamp<std::int64_t>(heard_song, 0, song.length_micros);
  // The next song follows as soon as this one's end is handed over: its first notes come
  // right behind this one's last in the output.
  if (next_ && all_handed && !loop_armed_ && cursor_ >= song.events.size() &&
      clock_.SongAt(now) >= song.length_micros) {
    FollowOn(sink);
    if (!start_due_) HandOver(sink, 0, lookahead_micros, budget);
    return true;
  }
  // The song ends once its end is heard, not when it was handed over.
  if (!all_handed || loop_armed_ || cursor_ < song.events.size() || heard_song < song.length_micros)
    return false;

  // Notes the song never releases would sound on for ever.
  sink.Halt();
  ReleaseNotes(sink);
  position_ = song.length_micros;
  SetState(TransportState::kEnded);
  return true;
}

int Transport::ShiftOf(int channel) const {
  return drums_.IsDrum(channel) ? 0 : transpose_.load();
}

// A new tempo or transposition holds from where the song has been handed over, or from now if
// that is further on: what the output holds already sounds as it was handed.
void Transport::ApplyPracticeChanges(std::int64_t output_now) {
  if (!retime_due_ && !retune_due_) return;
  if (retime_due_ && clock_.Full()) return;  // once the lines before it have been heard
  const std::int64_t at = std::max(handed_until_, clock_.Newest().SongAt(output_now));
  const std::int64_t output_at = clock_.OutputAt(at);
  if (retime_due_) clock_.Push({output_at, at, tempo_.load()});
  if (retune_due_) {
    notes_.Restrike(static_cast<std::uint16_t>(~drums_.Channels()), transpose_.load(), output_at,
                    pending_);
  }
  retime_due_ = retune_due_ = false;
  handed_until_ = at;
}

bool Transport::HandOver(EventSink& sink, std::int64_t output_now, std::int64_t lookahead,
                         std::size_t& budget) {
  if (!SendPending(sink, budget)) return false;
  const std::int64_t horizon = SaturatedAdd(output_now, lookahead);
  for (;;) {
    const LoopPlan* loop = loop_armed_ ? ActiveLoop() : nullptr;
    const std::int64_t until = clock_.Newest().SongAt(horizon);
    const std::int64_t stop = loop != nullptr ? std::min(until, loop->span.end - 1) : until;
    if (!HandEvents(sink, stop, budget)) return false;
    handed_until_ = std::max(handed_until_, stop);
    if (loop == nullptr || until < loop->span.end) return true;
    if (clock_.Full()) return true;  // the jump waits until the lines before it are heard
    JumpToLoopStart(*loop);
    if (!SendPending(sink, budget)) return false;
  }
}

bool Transport::HandEvents(EventSink& sink, std::int64_t until, std::size_t& budget) {
  const SongEvents& song = *song_;
  const auto& events = song.events;
  const ChannelSet audible = audible_.load();
  for (; cursor_ < events.size() && events[cursor_].micros <= until; ++cursor_) {
    if (budget == 0) return false;
    const SongEvent& event = events[cursor_];
    const int channel = midi::ChannelOf(event.Status());
    if (IsNoteOn(event) && !Contains(audible, channel)) continue;
    std::optional<SongEvent> sounded = notes_.Sounded(event, ShiftOf(channel));
    if (!sounded) continue;  // transposed out of the keyboard
    sounded->micros = clock_.OutputAt(event.micros);
    if (!sink.Send(song, *sounded, false)) return false;  // full: the rest at the next pump
    --budget;
    notes_.Given(event, *sounded);
    FollowDrumParts(drums_, song, event);
  }
  return true;
}

bool Transport::SendPending(EventSink& sink, std::size_t& budget) {
  const SongEvents& song = song_ ? *song_ : kNoSong;
  for (; pending_sent_ < pending_.size(); ++pending_sent_) {
    if (budget == 0) return false;
    if (!sink.Send(song, pending_[pending_sent_], false)) return false;
    --budget;
  }
  pending_.clear();
  pending_sent_ = 0;
  return true;
}

// At the loop's end (or where the song has been handed over to, when the loop came later): the
// notes released, the pedals up, the channels chased to the loop's start, and the song's clock
// back there, all at one instant of the output's.
void Transport::JumpToLoopStart(const LoopPlan& loop) {
  const std::int64_t at = std::max(loop.span.end, handed_until_);
  const std::int64_t output_at = clock_.OutputAt(at);
  notes_.ReleaseAll(output_at, pending_);
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    for (int control : {midi::cc::kSustain, midi::cc::kSostenuto}) {
      SongEvent pedal = ChannelMessage(midi::kControlChange | channel, control, 0);
      pedal.micros = output_at;
      pending_.push_back(pedal);
    }
  }
  for (SongEvent message : loop.chase) {
    message.micros = output_at;
    pending_.push_back(message);
  }
  clock_.Push({output_at, loop.span.start, tempo_.load()});
  cursor_ = loop.cursor;
  drums_ = loop.drums;
  handed_until_ = loop.span.start;
}

// The song's last notes are let go and ring out (nothing is halted or silenced); every
// channel's controllers and program return to their defaults without cutting those tails, as
// a song expects at its start; the next song's clock starts here, at the tempo of now.
// An output that resets its instrument before each song and must give it time starts the next
// song as a start does instead, once it has.
void Transport::FollowOn(EventSink& sink) {
  ReleaseNotes(sink);
  const SongEvents& song = *next_;
  sink.BeforeSong(song);
  const bool settled = sink.Settled();
  if (settled) {
    for (int channel = 0; channel < midi::kChannelCount; ++channel) {
      for (const auto& [controller, value] : kSongStartControllers) {
        sink.Send(song, ChannelMessage(midi::kControlChange | channel, controller, value), true);
      }
      sink.Send(song, ChannelMessage(midi::kProgramChange | channel, 0, 0), true);
    }
  }
  // Freed by the commanding thread at its next command: the output's thread has no time for it.
  retired_ = std::exchange(song_, std::move(next_));
  // A loop set goes with the song it was set on; the next song's own comes with it.
  loop_.reset();
  song_loop_ = std::move(next_loop_);
  next_loop_.reset();
  if (settled) {
    sink.Restart(0);
    origin_micros_ = 0;
    clock_.Restart(0, tempo_.load());
    cursor_ = 0;
    handed_until_ = 0;
    drums_ = DrumPartsAt(*song_, 0);
    const LoopPlan* loop = ActiveLoop();
    loop_armed_ = loop != nullptr && 0 < loop->span.end;
  } else {
    start_due_ = Start{0, 0, {}, 0, DrumPartsAt(*song_, 0), true};
  }
  retime_due_ = retune_due_ = false;
  position_ = 0;
  length_ = song_->length_micros;
  ++advances_;
}

// The queued note-ons go, each sounding note is released, and "all sound off" silences what a
// held pedal would keep ringing; the pedal itself stays as the song set it.
void Transport::SilenceChannels(EventSink& sink, ChannelSet channels) {
  const SongEvents& song = song_ ? *song_ : kNoSong;
  // Notes made for the output and not handed over yet go with the channel's others.
  const auto unsent = pending_.begin() + static_cast<std::ptrdiff_t>(pending_sent_);
  pending_.erase(std::remove_if(unsent, pending_.end(),
                                [&](const SongEvent& event) {
                                  return IsNoteOn(event) &&
                                         Contains(channels, midi::ChannelOf(event.Status()));
                                }),
                 pending_.end());
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    if (!Contains(channels, channel)) continue;
    sink.DropNoteOns(channel);
    scratch_.clear();
    notes_.ReleaseChannel(channel, 0, scratch_);
    for (const SongEvent& release : scratch_) sink.Send(song, release, true);
    sink.Send(song, ChannelMessage(midi::kControlChange | channel, midi::cc::kAllSoundOff, 0),
              true);
  }
}

// Note-offs for every note handed over and not released (for modules that ignore "all notes
// off"), then the pedals up and "all notes off" on every channel.
void Transport::ReleaseNotes(EventSink& sink) {
  const SongEvents& song = song_ ? *song_ : kNoSong;
  pending_.clear();
  pending_sent_ = 0;
  scratch_.clear();
  notes_.ReleaseAll(0, scratch_);
  for (const SongEvent& release : scratch_) sink.Send(song, release, true);
  for (int channel = 0; channel < midi::kChannelCount; ++channel) {
    for (int control : {midi::cc::kSustain, midi::cc::kSostenuto, midi::cc::kAllNotesOff}) {
      sink.Send(song, ChannelMessage(midi::kControlChange | channel, control, 0), true);
    }
  }
}

}  // namespace tessivo
