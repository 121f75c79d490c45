#pragma once
// The transport: where a song stands and what happens to it, the same for every output. Commands
// (any thread, one at a time) change the state at once; the output's own thread pumps the
// transport, which then hands the sink what is due — the song's events, the chase before a start,
// the release of every sounding note when playing stops.
//
//   kEmpty --Load--> kStopped --Play--> kPlaying --Pause--> kPaused --Play--> kPlaying
//   kPlaying --Stop--> kStopped;  kPlaying --(last event played, or a seek past the end)--> kEnded
//   kEnded --Seek--> kStopped;  kEnded --Play--> kPlaying, which ends again at once
//   kPlaying --(last event handed over, with a song queued)--> kPlaying on the queued song
//
// Apart from the state, the channels that sound (mute and solo): a channel taken out has its
// notes released at once and starts none while it is out; its controllers, programs and the
// rest still go through, so that it sounds as the song has it the moment it comes back.
//
// The practice settings, also for every song from now on until changed: a tempo, the rate the
// song's time runs at against the output's (positions, seeks and loops stay on the song's own
// clock); a transposition of every melodic channel; a loop. A change of tempo or transposition
// while playing holds from where the song has been handed over to the output (at once for an
// output that renders as it goes, within its look-ahead for one that queues); the notes held
// across a transposition are struck again at the new pitch. A loop jumps back inside the pump,
// from its end to its start, chasing the channels there: no gap and no note held over.
//
// The lock. One lock guards the state; Pump holds it while it hands the sink what is due, so
// the sink's calls (into FluidSynth, into ALSA) run under it, and a command waits for the pump
// in progress. Hence: a sink is quick and never waits for anything a command's caller may hold;
// a command never comes from inside Pump (a sink, or the output callback that pumps): the lock
// is not recursive, and such a command, which would wait for itself for ever, ends the program
// with a message instead. An output that must stop the song (its sound went) does it from its
// own worker thread, after the render; news for the owner goes through the device's listener,
// which only hands it on.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "drum_parts.h"
#include "event_sink.h"
#include "note_ledger.h"
#include "song_events.h"
#include "song_loop.h"
#include "tempo_clock.h"

namespace tessivo {

enum class TransportState { kEmpty, kStopped, kPlaying, kPaused, kEnded };

// Bit n stands for channel n (0..15).
using ChannelSet = std::uint16_t;
inline constexpr ChannelSet kAllChannels = 0xFFFF;

enum class LoopResult { kSet, kTooShort, kNoSong };

class Transport {
 public:
  static constexpr double kMaxVolume = 2.0;

  Transport();

  // Commands. A start (Play, or a Seek while playing) chases the song up to the new place and
  // releases whatever sounds; so do a stop, a pause and a change of song.
  void Load(std::shared_ptr<const SongEvents> song);
  void Unload();
  void Play();
  void Pause();
  void Stop();
  // To a song time, held within the song. While playing, a seek to the end or past it ends the
  // song as if it had played there.
  void Seek(std::int64_t micros);
  // 0 (silent) to kMaxVolume; 1.0 is the output's normal level.
  void SetVolume(double gain);
  // The channels that sound, for every song from now on; kAllChannels at first.
  void SetAudibleChannels(ChannelSet channels);
  // kMinTempoPercent to kMaxTempoPercent of the song's own tempo; held within them.
  void SetTempo(int percent);
  // -kMaxTranspose to kMaxTranspose semitones, for the melodic channels; held within them. A
  // note moved out of 0-127 does not sound.
  void SetTranspose(int semitones);
  // The song loops from `start` to `end` (song times, held within the song) once playing
  // reaches `end` from before it; a start at or past it plays on past it. kTooShort, and no
  // loop, under kMinLoopMicros. The loop goes with the song.
  LoopResult SetLoop(std::int64_t start, std::int64_t end);
  void ClearLoop();
  // Whether a song's own loop (SongOwnLoop) is played, when no loop is set: as repeating the
  // song does. For every song from now on; off at first.
  void SetSongLoopPlayed(bool played);
  // The song that follows this one with no gap: once this one's last event has been handed
  // over and its end reached on the output's clock, its notes are let go to ring out and the
  // queued song starts there, from its start, in the same pump; the state stays kPlaying and
  // Advances() counts one more. The same song again repeats it. Null: this song ends as
  // before. Load forgets it.
  void Queue(std::shared_ptr<const SongEvents> next);
  // "All sound off", "reset all controllers" and "all notes off" on every channel, at once, for
  // whatever hangs on the output; the song goes on (or stays stopped) as it was.
  void Panic();

  // Any thread.
  TransportState State() const { return state_.load(); }
  std::int64_t PositionMicros() const { return position_.load(); }
  std::int64_t LengthMicros() const { return length_.load(); }
  double Volume() const { return volume_.load(); }
  ChannelSet AudibleChannels() const { return audible_.load(); }
  int TempoPercent() const { return tempo_.load(); }
  int Transpose() const { return transpose_.load(); }
  std::shared_ptr<const SongEvents> Song() const;
  // How many queued songs have followed on so far.
  std::uint64_t Advances() const { return advances_.load(); }
  // The loop set by SetLoop; and the one that plays, which may be the song's own.
  std::optional<LoopSpan> Loop() const;
  std::optional<LoopSpan> PlayingLoop() const;

  // The output's thread: hands the sink what is due up to `lookahead_micros` past the output's
  // clock, at most `budget` messages this time (the rest at the next pump). True once, when the
  // song has just ended, and when a queued song has just followed it.
  bool Pump(EventSink& sink, std::int64_t lookahead_micros, std::size_t budget);

 private:
  struct Start {
    std::int64_t micros = 0;
    std::size_t cursor = 0;  // the first event to play
    std::vector<SongEvent> chase;
    std::size_t chased = 0;  // messages of the chase sent so far
    midi::DrumParts drums;
    bool ready = false;  // false while the chase is still being worked out
  };
  // What a jump to a loop's start needs, worked out when the loop is set.
  struct LoopPlan {
    LoopSpan span;
    std::size_t cursor = 0;        // the first event at its start
    std::vector<SongEvent> chase;  // channel messages only: the song's sysex stays as it is
    midi::DrumParts drums;
  };

  static LoopPlan PlanLoop(const SongEvents& song, LoopSpan span);
  // The song's own loop (SongOwnLoop), planned; none for no song or a song without one.
  static std::optional<LoopPlan> PlanOwnLoop(const SongEvents* song);
  const LoopPlan* ActiveLoop() const;
  void Rearm();
  // The lock above: a std::mutex that refuses the thread that is inside this transport's Pump.
  class Lock {
   public:
    void lock();
    void unlock() { mutex_.unlock(); }

   private:
    std::mutex mutex_;
  };

  void BeginStart(std::unique_lock<Lock>& lock, std::int64_t micros);
  void ReleaseNotes(EventSink& sink);
  void SilenceChannels(EventSink& sink, ChannelSet channels);
  // The song's events up to `until` (song time), then the loop's jumps; false when the sink or
  // the budget stopped it.
  bool HandOver(EventSink& sink, std::int64_t output_now, std::int64_t lookahead,
                std::size_t& budget);
  bool HandEvents(EventSink& sink, std::int64_t until, std::size_t& budget);
  bool SendPending(EventSink& sink, std::size_t& budget);
  void JumpToLoopStart(const LoopPlan& loop);
  void FollowOn(EventSink& sink);
  void ApplyPracticeChanges(std::int64_t output_now);
  int ShiftOf(int channel) const;
  void SetState(TransportState state) { state_ = state; }

  mutable Lock mutex_;
  std::shared_ptr<const SongEvents> song_;
  std::shared_ptr<const SongEvents> next_;  // queued to follow song_, with its own loop
  std::optional<LoopPlan> next_loop_;
  std::shared_ptr<const SongEvents> retired_;  // followed on from; freed by the next command
  std::uint64_t generation_ = 0;               // counts the commands that start or change the song
  std::size_t cursor_ = 0;
  std::int64_t origin_micros_ = 0;  // the output's clock at its last Restart
  TempoClock clock_;
  std::int64_t handed_until_ = 0;  // song time: the events up to here are with the output
  midi::DrumParts drums_;          // as the events handed over left them
  std::optional<LoopPlan> loop_, song_loop_;
  bool song_loop_played_ = false;
  bool loop_armed_ = false;  // playing is before the active loop's end and goes round it
  bool retime_due_ = false;
  bool retune_due_ = false;
  std::vector<SongEvent> pending_;  // made for the output, at its times: sent before the song's
  std::size_t pending_sent_ = 0;

  // Work for the output's thread, in this order.
  bool reset_due_ = false;
  bool panic_due_ = false;
  bool release_due_ = false;
  std::optional<double> volume_due_;
  ChannelSet silence_due_ = 0;  // channels taken out since the last pump
  std::optional<Start> start_due_;

  NoteLedger notes_;  // notes handed to the sink and not released
  std::vector<SongEvent> scratch_;

  std::atomic<TransportState> state_{TransportState::kEmpty};
  std::atomic<std::int64_t> position_{0};
  std::atomic<std::int64_t> length_{0};
  std::atomic<std::uint64_t> advances_{0};
  std::atomic<double> volume_{1.0};
  std::atomic<ChannelSet> audible_{kAllChannels};
  std::atomic<int> tempo_{kNormalTempoPercent};
  std::atomic<int> transpose_{0};
};

}  // namespace tessivo
