#pragma once
// MediaPlayer1's control: a bar of four buttons (Play, Stop, Next, Prev) over a sequencer
// device, with modes, a position and a length in milliseconds, and notifications. Notify and Wait
// apply to the next command only; a command that asked for a notification raises OnNotify on the
// GUI thread when it completes, fails, is aborted or is superseded. When the device's sound output
// goes while a song plays, the song stops where it was heard, OnNotify reports the failure at once
// and the news goes to the notice sink (the error sink without one); once the output is back, the
// song plays on from there unless a command has been given meanwhile.
//
// Slots of OnClick and OnNotify must not throw: an exception must never unwind through the
// toolkit's signals. The window catches at its handlers and shows the error.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sequencer_device.h"
#include "song_file.h"

namespace tessivo {

class SongBuilder;

enum TMPBtnType { btPlay, btStop, btNext, btPrev };
inline constexpr int kPlayerButtonCount = 4;

enum TMPDeviceTypes { dtAutoSelect, dtSequencer };

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

inline constexpr int kTimeFormatMilliseconds = 0;

enum TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The control's errors; the message is for the user.
class EMCIDeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoDeviceOpen = "No MCI device open";

class TMediaPlayer : public QWidget {
  Q_OBJECT

 public:
  // The device the next Open plays on; null when there is none to use.
  using DeviceSource = std::function<std::shared_ptr<SequencerDevice>()>;
  // Where an error goes that no caller can catch: a button's action, a device failing late.
  using ErrorSink = std::function<void(const std::exception& error)>;
  // A file that has just been read and timed for the window, so that Open need not do either
  // again: its bytes and its length.
  struct ReadSong {
    std::vector<std::uint8_t> bytes;
    std::int64_t length_ms = 0;
  };
  // False when there is nothing of that path.
  using SongBytesSource = std::function<bool(const std::string& path, ReadSong& song)>;

  explicit TMediaPlayer(QWidget* parent = nullptr);
  ~TMediaPlayer() override;

  void SetDeviceSource(DeviceSource source) { device_source_ = std::move(source); }
  void SetErrorSink(ErrorSink sink) { error_sink_ = std::move(sink); }
  // Where news goes that asks nothing of the user (the sound output went away under a playing
  // song, which plays on when it is back); without one it goes to the error sink.
  void SetNoticeSink(ErrorSink sink) { notice_sink_ = std::move(sink); }
  void SetSongBytesSource(SongBytesSource source) { song_bytes_source_ = std::move(source); }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }
  TMPDeviceTypes DeviceType() const { return device_type_; }
  void SetDeviceType(TMPDeviceTypes type) { device_type_ = type; }

  // Opens the device on FileName, closing one still open first; throws EMCIDeviceError with
  // the device's error text.
  void Open();
  // Plays from the current position (a paused song resumes there); returns at once. Throws
  // while the device has no sound output.
  void Play();
  // Holds a playing song where it is, mode Paused; Play resumes it.
  void Pause();
  void Stop();
  void Close();

  TMPModes Mode();
  int TimeFormat() const { return time_format_; }
  void SetTimeFormat(int format);
  std::int32_t Position();
  std::int32_t Length();

  // Reads and builds the song at `path` ahead of its Open (the file likely to follow), so that
  // the Open that names it takes it as it is, unless the file has changed since. A song larger
  // than the build-in-place limit is built on the builder's thread (its header is checked
  // here); none is while the song that is open is still being built there. Throws
  // EMCIDeviceError as Open would.
  void Prepare(const std::string& path);
  // The song at `path` is to follow the song that plays with no gap (see Transport::Queue):
  // prepared, then queued on the device, a large one once it is built. Once it follows,
  // FileName is `path`, the mode stays Playing, and Opened and Followed are raised. Empty:
  // nothing follows, the song ends as ever. False when the song cannot be built ahead now
  // (the loop's tick starts it then); throws EMCIDeviceError, with nothing queued, for a file
  // that cannot be played.
  bool QueueNext(const std::string& path);
  // True once the song QueueNext named is on the device to follow (a large one built).
  bool NextQueued() const;

  // Moves the song to `ms` (held within the song) and goes on as it was: a playing song plays
  // on from there (chased, nothing left sounding), a paused or stopped one waits there. A
  // playing song moved to its end or past it ends as if it had played there. No notification.
  void SeekTo(std::int64_t ms);
  // The output's level, 0 to 2 (1 is the output's normal level); kept for every song and
  // device from now on.
  void SetVolume(double gain);
  double Volume() const { return volume_; }
  // The channels that sound (mute and solo), at once; kept for every song and device from
  // now on, as the volume is.
  void SetAudibleChannels(ChannelSet channels);
  ChannelSet AudibleChannels() const { return audible_; }
  // The tempo (kMinTempoPercent to kMaxTempoPercent of the song's own) and the transposition
  // (semitones of the melodic channels), held within their ranges; kept for every song and
  // device from now on, as the volume is. Positions and lengths stay on the song's own clock.
  void SetTempo(int percent);
  int Tempo() const { return tempo_; }
  void SetTranspose(int semitones);
  int Transpose() const { return transpose_; }
  // A loop of the song that is open, held within it (nullopt: none); it goes with the song.
  // kTooShort, and no loop, under kMinLoopMicros; kNoSong while none is open.
  LoopResult SetLoop(std::optional<LoopSpan> loop);
  std::optional<LoopSpan> Loop() const { return loop_; }
  // Whether a song's own loop marks are played (as repeating one song does); kept.
  void SetSongLoopPlayed(bool played);

  // For views of the song beside the window, at display rate: they give no command and raise
  // no notification. The song's events as the device plays them, shared and never changed;
  // null while no song is open, and while a large song's events are still being put in order.
  std::shared_ptr<const SongEvents> Song() const { return song_loaded_ ? song_ : nullptr; }
  // True while a song is open, its events ready or not.
  bool SongOpen() const { return device_ != nullptr; }
  // Where the song stands, to the microsecond, as the device last reported it; 0 with none.
  std::int64_t PositionMicros() const;
  // True while the device's clock runs: the song plays and has not ended.
  bool Advancing() const;
  // The transport's own state: kEnded once a song has played to its end by itself; kEmpty
  // while no song is open.
  TransportState PlayState() const;

  bool Notify() const { return notify_; }
  void SetNotify(bool notify);
  bool Wait() const { return wait_; }
  void SetWait(bool wait);
  TMPNotifyValues NotifyValue() const { return notify_value_; }

  // A press of a button: OnClick, then, unless the handler cleared DoDefault, the button's own
  // action (Play plays, Stop stops, Next seeks to the end, Prev to the start). Throws.
  void Click(TMPBtnType button);

  // Where a button lies, for whoever presses it from outside (tests).
  QRect ButtonRect(TMPBtnType button) const;
  // The button at `point` of the bar, or -1.
  int ButtonAt(QPoint point) const;
  // The button that Space presses while the bar has the focus.
  int FocusedButton() const { return focus_button_; }
  // For screen readers (media_player_accessible.h): the bar takes the focus on that button; a
  // press as a click releases it, an error reported as the button's own.
  void FocusButton(TMPBtnType button);
  void PressButton(TMPBtnType button) { Press(button); }

  // Songs up to this size have their events built within Open; larger ones on a thread.
  static constexpr std::size_t kBuildInPlaceBytes = 256 * 1024;
  // The largest song built ahead of its Open. One song at a time is, so what the player holds
  // besides the song that plays is one song's events at most; the bound is the largest file
  // that plays at all, so that every song under repeat and shuffle follows with no gap.
  static constexpr std::int64_t kBuildAheadBytes = kMaxSongFileBytes;
  void SetBuildInPlaceLimit(std::size_t bytes) { build_in_place_limit_ = bytes; }

 signals:
  void OnClick(tessivo::TMPBtnType button, bool& do_default);
  void OnNotify();
  // For whoever follows the player from outside the window (the desktop's media controls):
  // Open has opened FileName; SeekTo has moved the song; SetVolume has changed the level.
  void Opened();
  void Moved();
  void VolumeChanged();
  // A queued song has followed the one before with no gap (after Opened).
  void Followed();
  // The events of a large song that Open left to the builder's thread are in: Song() answers
  // them now.
  void Built();
  // The device has told of a change of its state or of the song's (its end, above all).
  void Reported();

 protected:
  // Space stays the bar's own while it has the focus: it presses the button with the focus,
  // whatever the window binds Space to.
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct CommandFlags {
    bool notify = false;
    bool wait = false;
  };

  CommandFlags TakeFlags(bool play);
  void CheckOpen() const;
  void Seek(bool to_end);
  void Refresh();
  void HaltPlayback();
  void CloseDevice();
  void DeviceReported();
  void SongBuilt(std::uint64_t opened, std::shared_ptr<const SongEvents> built);
  // A song built ahead by Prepare on the builder's thread is in (null: it could not be).
  void SongPrepared(std::uint64_t build, std::shared_ptr<const SongEvents> built);
  void FollowedOn();
  // The prepared song of `path` when the file is as it was when prepared.
  std::shared_ptr<const SongEvents> TakePrepared(const std::string& path);
  void ApplyLoop();
  void OutputLost();
  void OutputBack();
  void PostNotify(TMPNotifyValues value);
  void RaiseNotify(TMPNotifyValues value);
  void Report(const std::exception& error);
  void Press(TMPBtnType button);

  DeviceSource device_source_;
  ErrorSink error_sink_;
  ErrorSink notice_sink_;
  SongBytesSource song_bytes_source_;
  std::string file_name_;
  TMPDeviceTypes device_type_ = dtAutoSelect;
  int time_format_ = kTimeFormatMilliseconds;

  std::shared_ptr<SequencerDevice> device_;
  DeviceState device_state_ = DeviceState::kStarting;  // as the device last reported it
  bool resume_after_loss_ = false;  // the song stopped because the sound output went
  std::shared_ptr<const SongEvents> song_;
  bool song_loaded_ = false;  // the device holds the song's events
  std::uint64_t opened_ = 0;  // counts the songs closed, so a late build is known as such
  std::size_t build_in_place_limit_ = kBuildInPlaceBytes;
  std::unique_ptr<SongBuilder> builder_;
  // The song built ahead by Prepare, with what its file was then.
  enum class PrepareStage {
    kNone,
    kBuilding,  // on the builder's thread; `song` is null until it is in
    kReady,
  };
  struct Prepared {
    PrepareStage stage = PrepareStage::kNone;
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t build = 0;  // which of Prepare's builds, so that a superseded one is known
    std::shared_ptr<const SongEvents> song;
  };
  // Whether the prepared song still stands for its file.
  bool PreparedUnchanged() const;
  Prepared prepared_;
  std::uint64_t prepare_builds_ = 0;
  std::string queued_path_;     // the song queued on the device to follow
  std::uint64_t advances_ = 0;  // the device's follow-ons seen
  TMPModes mode_ = mpNotReady;
  std::int64_t position_micros_ = 0;  // until the device holds the song
  bool play_notify_pending_ = false;  // a Play waits to report its end
  double volume_ = 1.0;
  ChannelSet audible_ = kAllChannels;
  int tempo_ = kNormalTempoPercent;
  int transpose_ = 0;
  std::optional<LoopSpan> loop_;
  bool song_loop_played_ = false;

  bool notify_ = false;
  bool wait_ = false;
  bool use_notify_ = false;
  bool use_wait_ = false;
  TMPNotifyValues notify_value_ = nvSuccessful;

  int pressed_button_ = -1;  // held down by the mouse or Space
  bool pressed_inside_ = false;
  int focus_button_ = btPlay;
};

}  // namespace tessivo
