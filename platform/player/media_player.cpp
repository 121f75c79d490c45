#include "media_player.h"
#include "media_player_accessible.h"

#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "song_builder.h"
#include "song_file.h"

namespace tessivo {
namespace {

std::int32_t Milliseconds(std::int64_t micros) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(micros / 1000, 0, std::numeric_limits<std::int32_t>::max()));
}

// What a file is now, to know a prepared song still stands for it.
bool FileStamp(const std::string& path, std::uintmax_t& size, std::int64_t& modified) {
  std::error_code error;
  size = std::filesystem::file_size(path, error);
  if (error) return false;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return false;
  modified = time.time_since_epoch().count();
  return true;
}

}  // namespace

TMediaPlayer::TMediaPlayer(QWidget* parent) : QWidget(parent) {
  InstallMediaPlayerAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(50, 10);
  setMaximumSize(200, 30);
}

TMediaPlayer::~TMediaPlayer() {
  builder_.reset();  // a build in progress ends before the control it reports to
  if (device_) {
    device_->SetListener(nullptr);
    device_->Unload();
  }
}

void TMediaPlayer::SetNotify(bool notify) {
  notify_ = notify;
  use_notify_ = true;
}

void TMediaPlayer::SetWait(bool wait) {
  wait_ = wait;
  use_wait_ = true;
}

// Unset, Play asks for a notification and does not wait; the other commands wait and ask for
// none. Either way the settings are forgotten once a command has used them.
TMediaPlayer::CommandFlags TMediaPlayer::TakeFlags(bool play) {
  const CommandFlags flags{use_notify_ ? notify_ : play, use_wait_ ? wait_ : !play};
  use_notify_ = false;
  use_wait_ = false;
  return flags;
}

void TMediaPlayer::CheckOpen() const {
  if (!device_) throw EMCIDeviceError(kNoDeviceOpen);
}

void TMediaPlayer::Open() {
  const CommandFlags flags = TakeFlags(false);
  if (device_) CloseDevice();
  // The file has usually just been read and timed for the window; then Open takes it from there.
  ReadSong known;
  const bool read_for_window = song_bytes_source_ && song_bytes_source_(file_name_, known);
  std::vector<std::uint8_t> bytes = std::move(known.bytes);
  if (!read_for_window) {
    if (const std::string error = ReadSongFile(file_name_, bytes); !error.empty()) {
      throw EMCIDeviceError(error);
    }
  }
  // A large song's events are put in order on the builder's thread; its length, which the
  // window asks for at once, is the window's or comes from a quick first pass here.
  // A song built ahead is ready whatever its size.
  std::shared_ptr<const SongEvents> song = TakePrepared(file_name_);
  const bool in_place = song != nullptr || bytes.size() <= build_in_place_limit_;
  const SongDetail detail = in_place          ? SongDetail::kEvents
                            : read_for_window ? SongDetail::kHeaderOnly
                                              : SongDetail::kLengthOnly;
  if (!song) {
    auto read = std::make_shared<SongEvents>();
    if (const std::string error = tessivo::ReadSong(file_name_, bytes, *read, detail);
        !error.empty()) {
      throw EMCIDeviceError(error);
    }
    if (detail == SongDetail::kHeaderOnly) read->length_micros = known.length_ms * 1000;
    song = std::move(read);
  }
  std::shared_ptr<SequencerDevice> device = device_source_ ? device_source_() : nullptr;
  if (!device) throw EMCIDeviceError("There is no sequencer device to play on.");
  if (device->State() == DeviceState::kFailed) {
    const std::string error = device->ErrorText();
    device->Restart();  // the next Open finds out whether things have been put right
    throw EMCIDeviceError(error);
  }
  // It tries again by itself.
  if (device->State() == DeviceState::kOutputLost) throw EMCIDeviceError(device->ErrorText());
  // The device reports from its own thread; the news crosses to this one as a queued call.
  device->SetListener([this] {
    QMetaObject::invokeMethod(this, &TMediaPlayer::DeviceReported, Qt::QueuedConnection);
  });
  device_ = std::move(device);
  advances_ = device_->Advances();
  queued_path_.clear();
  device_state_ = device_->State();
  device_->SetVolume(volume_);
  device_->SetAudibleChannels(audible_);
  device_->SetTempo(tempo_);
  device_->SetTranspose(transpose_);
  device_->SetSongLoopPlayed(song_loop_played_);
  song_ = std::move(song);
  mode_ = mpStopped;
  position_micros_ = 0;
  if (in_place) {
    device_->Load(song_);
    song_loaded_ = true;
    ApplyLoop();
  } else {
    // This build supersedes one of Prepare's that has not started.
    if (prepared_.stage == PrepareStage::kBuilding) prepared_ = {};
    if (!builder_) builder_ = std::make_unique<SongBuilder>();
    builder_->Build(
        std::move(bytes),
        [this, opened = opened_](std::shared_ptr<const SongEvents> built) {
          QMetaObject::invokeMethod(
              this, [this, opened, built] { SongBuilt(opened, built); }, Qt::QueuedConnection);
        },
        file_name_);
  }
  if (flags.notify) PostNotify(nvSuccessful);
  emit Opened();
}

bool TMediaPlayer::PreparedUnchanged() const {
  std::uintmax_t size = 0;
  std::int64_t modified = 0;
  return FileStamp(prepared_.path, size, modified) && size == prepared_.size &&
         modified == prepared_.modified;
}

std::shared_ptr<const SongEvents> TMediaPlayer::TakePrepared(const std::string& path) {
  if (prepared_.stage != PrepareStage::kReady || prepared_.path != path) return nullptr;
  const bool unchanged = PreparedUnchanged();
  Prepared prepared = std::exchange(prepared_, {});
  return unchanged ? prepared.song : nullptr;
}

void TMediaPlayer::Prepare(const std::string& path) {
  if (prepared_.stage != PrepareStage::kNone && prepared_.path == path && PreparedUnchanged()) {
    return;
  }
  prepared_ = {};
  Prepared prepared;
  prepared.path = path;
  if (!FileStamp(path, prepared.size, prepared.modified)) {
    std::vector<std::uint8_t> none;
    throw EMCIDeviceError(ReadSongFile(path, none));
  }
  // The builder's one waiting place belongs to the song that is open until it is built.
  const bool open_song_building = device_ != nullptr && !song_loaded_;
  const bool in_place = prepared.size <= build_in_place_limit_;
  if (static_cast<std::int64_t>(prepared.size) > kBuildAheadBytes ||
      (!in_place && open_song_building)) {
    return;
  }
  std::vector<std::uint8_t> bytes;
  if (const std::string error = ReadSongFile(path, bytes); !error.empty()) {
    throw EMCIDeviceError(error);
  }
  auto song = std::make_shared<SongEvents>();
  const SongDetail detail = in_place ? SongDetail::kEvents : SongDetail::kHeaderOnly;
  if (const std::string error = tessivo::ReadSong(path, bytes, *song, detail); !error.empty()) {
    throw EMCIDeviceError(error);
  }
  if (in_place) {
    prepared.stage = PrepareStage::kReady;
    prepared.song = std::move(song);
    prepared_ = std::move(prepared);
    return;
  }
  prepared.stage = PrepareStage::kBuilding;
  prepared.build = ++prepare_builds_;
  if (!builder_) builder_ = std::make_unique<SongBuilder>();
  builder_->Build(
      std::move(bytes),
      [this, build = prepared.build](std::shared_ptr<const SongEvents> built) {
        QMetaObject::invokeMethod(
            this, [this, build, built] { SongPrepared(build, built); }, Qt::QueuedConnection);
      },
      path);
  prepared_ = std::move(prepared);
}

void TMediaPlayer::SongPrepared(std::uint64_t build, std::shared_ptr<const SongEvents> built) {
  if (prepared_.stage != PrepareStage::kBuilding || prepared_.build != build) return;
  if (!built) {
    // Its Open builds it again, and plays it as such a song is played.
    prepared_ = {};
    return;
  }
  prepared_.stage = PrepareStage::kReady;
  prepared_.song = std::move(built);
  // Asked to follow meanwhile: it does, unless the song before has already ended (the loop's
  // tick then opens it, built).
  if (device_ && song_loaded_ && queued_path_ == prepared_.path) device_->Queue(prepared_.song);
}

bool TMediaPlayer::QueueNext(const std::string& path) {
  if (!device_ || !song_loaded_) return false;
  if (path.empty()) {
    queued_path_.clear();
    device_->Queue(nullptr);
    return true;
  }
  // The song that plays again: its own events, as they are.
  std::shared_ptr<const SongEvents> next = path == file_name_ ? song_ : nullptr;
  if (!next) {
    Prepare(path);
    if (prepared_.stage == PrepareStage::kNone || prepared_.path != path) {
      queued_path_.clear();
      device_->Queue(nullptr);
      return false;
    }
    next = prepared_.song;  // null while it is built: SongPrepared queues it then
  }
  queued_path_ = path;
  device_->Queue(std::move(next));
  return true;
}

bool TMediaPlayer::NextQueued() const {
  if (queued_path_.empty()) return false;
  return queued_path_ == file_name_ ||
         (prepared_.stage == PrepareStage::kReady && prepared_.path == queued_path_);
}

// The queued song plays now: the player holds it as if it had been opened.
void TMediaPlayer::FollowedOn() {
  song_ = device_->PlayingSong();
  // The song's own path: a song queued before another replaced it may have followed first.
  const std::string queued = std::exchange(queued_path_, {});
  file_name_ = song_ && !song_->path.empty() ? song_->path : queued;
  if (prepared_.path == file_name_) prepared_ = {};
  position_micros_ = 0;
  emit Opened();
  emit Followed();
}

// The events of a large song are ready: the device gets them, and plays if asked to meanwhile.
void TMediaPlayer::SongBuilt(std::uint64_t opened, std::shared_ptr<const SongEvents> built) {
  if (opened != opened_ || !device_) return;  // that song has been closed since
  // A song whose events could not be built (the builder said why) plays as an empty one: it
  // ends at once, and what follows it plays.
  song_ = built ? std::move(built) : std::make_shared<const SongEvents>();
  device_->Load(song_);
  song_loaded_ = true;
  ApplyLoop();
  device_->Seek(position_micros_);
  if (mode_ == mpPlaying) device_->Play();
  Refresh();
  emit Built();
}

void TMediaPlayer::Play() {
  CheckOpen();
  // Without sound the time would run on in silence.
  if (device_->State() == DeviceState::kOutputLost) throw EMCIDeviceError(device_->ErrorText());
  const CommandFlags flags = TakeFlags(true);
  resume_after_loss_ = false;
  Refresh();
  if (flags.notify) {
    if (play_notify_pending_) PostNotify(nvSuperseded);
    play_notify_pending_ = true;
  }
  // Waiting for a whole song would freeze the window: a waiting Play returns at once too.
  if (mode_ != mpPlaying) {
    if (song_loaded_) device_->Play();
    mode_ = mpPlaying;
  }
  Refresh();
}

void TMediaPlayer::Pause() {
  CheckOpen();
  const CommandFlags flags = TakeFlags(false);
  Refresh();
  resume_after_loss_ = false;
  if (mode_ == mpPlaying) {
    if (song_loaded_) device_->Pause();
    mode_ = mpPaused;
  }
  if (play_notify_pending_) {
    play_notify_pending_ = false;
    PostNotify(nvAborted);
  }
  if (flags.notify) PostNotify(nvSuccessful);
}

void TMediaPlayer::Stop() {
  CheckOpen();
  const CommandFlags flags = TakeFlags(false);
  HaltPlayback();
  if (flags.notify) PostNotify(nvSuccessful);
}

void TMediaPlayer::Seek(bool to_end) {
  CheckOpen();
  const CommandFlags flags = TakeFlags(false);
  HaltPlayback();
  position_micros_ = to_end ? song_->length_micros : 0;
  if (song_loaded_) device_->Seek(position_micros_);
  if (flags.notify) PostNotify(nvSuccessful);
}

void TMediaPlayer::Close() {
  const CommandFlags flags = TakeFlags(false);
  if (!device_) return;
  CloseDevice();
  if (flags.notify) PostNotify(nvSuccessful);
}

void TMediaPlayer::SeekTo(std::int64_t ms) {
  CheckOpen();
  Refresh();
  resume_after_loss_ = false;
  const std::int64_t length = song_->length_micros;
  const std::int64_t micros = std::clamp<std::int64_t>(ms, 0, length / 1000 + 1) * 1000;
  position_micros_ = std::min(micros, length);
  if (song_loaded_) device_->Seek(position_micros_);
  Refresh();
  emit Moved();
}

void TMediaPlayer::SetVolume(double gain) {
  const double volume = std::clamp(gain, 0.0, Transport::kMaxVolume);
  if (device_) device_->SetVolume(volume);
  if (volume == volume_) return;
  volume_ = volume;
  emit VolumeChanged();
}

void TMediaPlayer::SetAudibleChannels(ChannelSet channels) {
  audible_ = channels;
  if (device_) device_->SetAudibleChannels(audible_);
}

void TMediaPlayer::SetTempo(int percent) {
  tempo_ = std::clamp(percent, kMinTempoPercent, kMaxTempoPercent);
  if (device_) device_->SetTempo(tempo_);
}

void TMediaPlayer::SetTranspose(int semitones) {
  transpose_ = std::clamp(semitones, -kMaxTranspose, kMaxTranspose);
  if (device_) device_->SetTranspose(transpose_);
}

void TMediaPlayer::SetSongLoopPlayed(bool played) {
  song_loop_played_ = played;
  if (device_) device_->SetSongLoopPlayed(played);
}

LoopResult TMediaPlayer::SetLoop(std::optional<LoopSpan> loop) {
  if (!device_ || !song_) return LoopResult::kNoSong;
  if (!loop) {
    loop_.reset();
    if (song_loaded_) device_->ClearLoop();
    return LoopResult::kSet;
  }
  // As the transport holds it: within the song, its ends in order.
  const std::int64_t length = song_->length_micros;
  std::int64_t start = std::clamp<std::int64_t>(loop->start, 0, length);
  std::int64_t end = std::clamp<std::int64_t>(loop->end, 0, length);
  if (end < start) std::swap(start, end);
  if (end - start < kMinLoopMicros) return LoopResult::kTooShort;
  loop_ = LoopSpan{start, end};
  if (song_loaded_) ApplyLoop();
  return LoopResult::kSet;
}

// The device forgets a loop with its song: it is given again once it holds this one.
void TMediaPlayer::ApplyLoop() {
  if (loop_) {
    device_->SetLoop(loop_->start, loop_->end);
  } else {
    device_->ClearLoop();
  }
}

std::int64_t TMediaPlayer::PositionMicros() const {
  if (!device_) return 0;
  return song_loaded_ ? device_->ElapsedMicros() : position_micros_;
}

bool TMediaPlayer::Advancing() const {
  return device_ && song_loaded_ && device_->PlayState() == TransportState::kPlaying;
}

TransportState TMediaPlayer::PlayState() const {
  if (!device_) return TransportState::kEmpty;
  return song_loaded_ ? device_->PlayState() : TransportState::kStopped;
}

TMPModes TMediaPlayer::Mode() {
  Refresh();
  return mode_;
}

// Setting the time format is a command of its own that asks for a notification nobody
// receives, so it supersedes a Play still waiting to report.
void TMediaPlayer::SetTimeFormat(int format) {
  CheckOpen();
  if (format != kTimeFormatMilliseconds) {
    throw EMCIDeviceError("The sequencer device measures time in milliseconds only.");
  }
  time_format_ = format;
  if (play_notify_pending_) {
    play_notify_pending_ = false;
    PostNotify(nvSuperseded);
  }
}

std::int32_t TMediaPlayer::Position() {
  CheckOpen();
  Refresh();
  return Milliseconds(song_loaded_ ? device_->ElapsedMicros() : position_micros_);
}

std::int32_t TMediaPlayer::Length() {
  CheckOpen();
  return Milliseconds(song_->length_micros);
}

void TMediaPlayer::Click(TMPBtnType button) {
  bool do_default = true;
  emit OnClick(button, do_default);
  if (!do_default) return;
  switch (button) {
    case btPlay:
      Play();
      break;
    case btStop:
      Stop();
      break;
    case btNext:
      Seek(true);
      break;
    case btPrev:
      Seek(false);
      break;
  }
}

// A playing song that has reached its end is stopped there, and its Play reports.
void TMediaPlayer::Refresh() {
  if (!device_ || !song_loaded_ || mode_ != mpPlaying || !device_->Finished()) return;
  mode_ = mpStopped;
  if (play_notify_pending_) {
    play_notify_pending_ = false;
    PostNotify(nvSuccessful);
  }
}

void TMediaPlayer::HaltPlayback() {
  Refresh();
  resume_after_loss_ = false;
  if (mode_ == mpPlaying || mode_ == mpPaused) {
    if (song_loaded_) device_->Stop();
    mode_ = mpStopped;
  }
  if (play_notify_pending_) {
    play_notify_pending_ = false;
    PostNotify(nvAborted);
  }
}

void TMediaPlayer::CloseDevice() {
  HaltPlayback();
  device_->SetListener(nullptr);
  device_->Unload();
  device_.reset();
  song_.reset();
  song_loaded_ = false;
  loop_.reset();
  resume_after_loss_ = false;
  ++opened_;
  mode_ = mpNotReady;
  position_micros_ = 0;
}

void TMediaPlayer::DeviceReported() {
  if (!device_) return;
  Refresh();
  if (const std::uint64_t advances = device_->Advances(); advances != advances_) {
    advances_ = advances;
    if (song_loaded_ && !queued_path_.empty()) FollowedOn();
  }
  emit Reported();
  const DeviceState state = device_->State();
  const DeviceState before = std::exchange(device_state_, state);
  if (state == DeviceState::kOutputLost && before != DeviceState::kOutputLost) return OutputLost();
  if (state == DeviceState::kReady && before == DeviceState::kOutputLost) return OutputBack();
  if (state != DeviceState::kFailed) return;
  // The device could not start after all: what was asked of it fails, and the user is told.
  const EMCIDeviceError error(device_->ErrorText());
  const bool pending = play_notify_pending_;
  play_notify_pending_ = false;
  std::shared_ptr<SequencerDevice> device = device_;
  CloseDevice();
  device->Restart();
  if (pending) PostNotify(nvFailure);
  Report(error);
}

// The sound went away under a playing song: it stops where it was heard, as if Stop had been
// pressed. The notification comes at once, before any tick could take the stop for the song's
// end, and the user is told once.
void TMediaPlayer::OutputLost() {
  if (mode_ != mpPlaying) return;  // nothing sounded: the next Play says why it cannot
  if (song_loaded_) device_->Stop();
  mode_ = mpStopped;
  play_notify_pending_ = false;
  resume_after_loss_ = true;
  const EMCIDeviceError error(device_->ErrorText());
  RaiseNotify(nvFailure);
  if (notice_sink_) {
    notice_sink_(error);
  } else {
    Report(error);
  }
}

// The sound is back: a song the loss stopped plays on from there, unless a command came since.
void TMediaPlayer::OutputBack() {
  if (!std::exchange(resume_after_loss_, false) || mode_ != mpStopped) return;
  if (song_loaded_) device_->Play();
  mode_ = mpPlaying;
  RaiseNotify(nvSuccessful);
}

void TMediaPlayer::PostNotify(TMPNotifyValues value) {
  QMetaObject::invokeMethod(
      this, [this, value] { RaiseNotify(value); }, Qt::QueuedConnection);
}

void TMediaPlayer::RaiseNotify(TMPNotifyValues value) {
  notify_value_ = value;
  emit OnNotify();
}

void TMediaPlayer::Report(const std::exception& error) {
  if (error_sink_) {
    error_sink_(error);
  } else {
    std::fprintf(stderr, "%s\n", error.what());
  }
}

void TMediaPlayer::Press(TMPBtnType button) {
  try {
    Click(button);
  } catch (const std::exception& error) {
    Report(error);
  }
}

}  // namespace tessivo
