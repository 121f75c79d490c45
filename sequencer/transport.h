#pragma once
// The transport: where a song stands and what happens to it, the same for every output. Commands
// (any thread, one at a time) change the state at once; the output's own thread pumps the
// transport, which then hands the sink what is due — the song's events, the chase before a start,
// the release of every sounding note when playing stops.
//
//   kEmpty --Load--> kStopped --Play--> kPlaying --Pause--> kPaused --Play--> kPlaying
//   kPlaying --Stop--> kStopped;  kPlaying --(last event played, or a seek past the end)--> kEnded
//   kEnded --Seek--> kStopped;  kEnded --Play--> kPlaying, which ends again at once
//
// Apart from the state, the channels that sound (mute and solo): a channel taken out has its
// notes released at once and starts none while it is out; its controllers, programs and the
// rest still go through, so that it sounds as the song has it the moment it comes back.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "event_sink.h"
#include "song_events.h"

namespace tessivo {

enum class TransportState { kEmpty, kStopped, kPlaying, kPaused, kEnded };

// Bit n stands for channel n (0..15).
using ChannelSet = std::uint16_t;
inline constexpr ChannelSet kAllChannels = 0xFFFF;

class Transport {
 public:
  static constexpr double kMaxVolume = 2.0;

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

  // Any thread.
  TransportState State() const { return state_.load(); }
  std::int64_t PositionMicros() const { return position_.load(); }
  std::int64_t LengthMicros() const { return length_.load(); }
  double Volume() const { return volume_.load(); }
  ChannelSet AudibleChannels() const { return audible_.load(); }
  std::shared_ptr<const SongEvents> Song() const;

  // The output's thread: hands the sink what is due up to `lookahead_micros` past the output's
  // clock, at most `budget` messages this time (the rest at the next pump). True once, when the
  // song has just ended.
  bool Pump(EventSink& sink, std::int64_t lookahead_micros, std::size_t budget);

 private:
  struct Start {
    std::int64_t micros = 0;
    std::size_t cursor = 0;  // the first event to play
    std::vector<SongEvent> chase;
    std::size_t chased = 0;  // messages of the chase sent so far
    bool ready = false;      // false while the chase is still being worked out
  };

  void BeginStart(std::unique_lock<std::mutex>& lock, std::int64_t micros);
  void ReleaseNotes(EventSink& sink);
  void SilenceChannels(EventSink& sink, ChannelSet channels);
  void Track(const SongEvent& event);
  void SetState(TransportState state) { state_ = state; }

  mutable std::mutex mutex_;
  std::shared_ptr<const SongEvents> song_;
  std::uint64_t generation_ = 0;  // counts the commands that start or change the song
  std::size_t cursor_ = 0;
  std::int64_t origin_micros_ = 0;  // the song time of the output's last Restart

  // Work for the output's thread, in this order.
  bool reset_due_ = false;
  bool release_due_ = false;
  std::optional<double> volume_due_;
  ChannelSet silence_due_ = 0;  // channels taken out since the last pump
  std::optional<Start> start_due_;

  std::array<std::bitset<128>, 16> sounding_;  // notes handed to the sink and not released

  std::atomic<TransportState> state_{TransportState::kEmpty};
  std::atomic<std::int64_t> position_{0};
  std::atomic<std::int64_t> length_{0};
  std::atomic<double> volume_{1.0};
  std::atomic<ChannelSet> audible_{kAllChannels};
};

}  // namespace tessivo
