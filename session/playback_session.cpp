#include "playback_session.h"

#include "player_config.h"

#include <utility>

namespace tessivo {
namespace {

constexpr const char* kRepeatKey = "player/repeat";
constexpr const char* kShuffleKey = "player/shuffle";

}  // namespace

PlayOrder PlayOrder::Read(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PlayOrder order;
  order.repeat = RepeatModeNamed(values.value(kRepeatKey).toString().toStdString());
  order.shuffle = values.value(kShuffleKey).toString() == QStringLiteral("true");
  return order;
}

bool PlayOrder::Write(const QString& path) const {
  return UpdatePlayerConfig(path, {{kRepeatKey, QString::fromLatin1(RepeatModeName(repeat))},
                                   {kShuffleKey, shuffle}});
}

PlaybackSession::PlaybackSession(QString config_path, QObject* parent, std::uint64_t seed)
    : QObject(parent), config_path_(std::move(config_path)), queue_(seed) {
  if (config_path_.isEmpty()) return;
  level_ = PlayerLevel::Read(config_path_);
  const PlayOrder order = PlayOrder::Read(config_path_);
  queue_.SetRepeat(order.repeat);
  queue_.SetShuffle(order.shuffle);
}

PlaybackSession::~PlaybackSession() = default;

void PlaybackSession::Attach(SessionPlayer* player) {
  player_ = player;
  list_stale_ = true;
  if (player_) {
    player_->SetGain(level_.Gain());
    PlayerReported();
  }
}

SessionState PlaybackSession::State() const {
  return player_ ? player_->State() : SessionState::kIdle;
}

void PlaybackSession::PlayerOpened() {
  if (!player_) return;
  song_path_ = player_->SongPath();
  Refresh();
  queue_.Started(song_path_);
  emit SongChanged();
  PlayerReported();
}

void PlaybackSession::PlayerReported() {
  if (!player_) return;
  const SessionState state = player_->State();
  const SessionState before = std::exchange(state_, state);
  if (state != before) {
    emit StateChanged(state);
    if (state == SessionState::kEnded) emit Ended();
  }
  emit Changed();
}

void PlaybackSession::ListChanged() {
  list_stale_ = true;
  emit Changed();
}

void PlaybackSession::Refresh() {
  if (!list_stale_ || !player_) return;
  list_stale_ = false;
  queue_.SetFiles(player_->ListedFiles());
}

const PlayQueue& PlaybackSession::Queue() {
  Refresh();
  return queue_;
}

std::int64_t PlaybackSession::PositionMs() const {
  return player_ && SongOpen() ? player_->PositionMs() : 0;
}

std::int64_t PlaybackSession::LengthMs() const {
  return player_ && SongOpen() ? player_->LengthMs() : 0;
}

int PlaybackSession::Following(int selected, int count) {
  if (!queue_.Drives()) return selected < count - 1 ? selected + 1 : kNoFile;
  Refresh();
  return queue_.Following(selected);
}

void PlaybackSession::Play() {
  if (!player_) return;
  PlayerReported();
  switch (state_) {
    case SessionState::kPlaying:
      return;
    case SessionState::kPaused:
      Resume();
      return;
    default:
      player_->PlaySelected();
      PlayerReported();
      return;
  }
}

void PlaybackSession::Pause() {
  if (!player_) return;
  PlayerReported();
  if (state_ != SessionState::kPlaying) return;
  player_->Pause();
  PlayerReported();
}

void PlaybackSession::Resume() {
  if (!player_) return;
  PlayerReported();
  if (state_ != SessionState::kPaused) return;
  player_->Resume();
  PlayerReported();
}

void PlaybackSession::TogglePause() {
  if (!player_) return;
  PlayerReported();
  if (state_ == SessionState::kPlaying) {
    Pause();
  } else if (state_ == SessionState::kPaused) {
    Resume();
  }
}

void PlaybackSession::Stop() {
  if (!player_) return;
  PlayerReported();
  if (!PlaysOrPauses()) return;
  player_->Stop();
  PlayerReported();
}

// The buttons move the list's selection and the loop starts the file; they need a song open,
// and the shuffle's order is the queue's own.
void PlaybackSession::Next() {
  if (!player_) return;
  PlayerReported();
  Refresh();
  if (queue_.Shuffle() || !SongOpen() ||
      (queue_.Repeat() == RepeatMode::kAll && player_->Selected() == queue_.Count() - 1)) {
    if (const int index = queue_.Next(player_->Selected()); index != kNoFile) {
      player_->PlayFile(index);
    }
  } else {
    player_->Step(1);
  }
  PlayerReported();
}

void PlaybackSession::Previous() {
  if (!player_) return;
  PlayerReported();
  Refresh();
  if (queue_.Shuffle() || !SongOpen() ||
      (queue_.Repeat() == RepeatMode::kAll && player_->Selected() == 0)) {
    if (const int index = queue_.Previous(player_->Selected()); index != kNoFile) {
      player_->PlayFile(index);
    }
  } else {
    player_->Step(-1);
  }
  PlayerReported();
}

bool PlaybackSession::CanGoNext() {
  if (!player_) return false;
  Refresh();
  if (queue_.Shuffle()) return queue_.Count() > 0;
  return player_->Selected() < queue_.Count() - 1 ||
         (queue_.Repeat() == RepeatMode::kAll && queue_.Count() > 0);
}

bool PlaybackSession::CanPlay() {
  return player_ && (player_->Selected() != kNoFile || PlaysOrPauses());
}

bool PlaybackSession::CanGoPrevious() {
  if (!player_) return false;
  Refresh();
  if (queue_.Shuffle()) return queue_.Count() > 0;
  return player_->Selected() > 0 || (queue_.Repeat() == RepeatMode::kAll && queue_.Count() > 0);
}

void PlaybackSession::SeekTo(std::int64_t ms) {
  if (!player_) return;
  PlayerReported();
  if (!PlaysOrPauses()) return;
  player_->SeekTo(ms);
  emit Moved();
  PlayerReported();
}

void PlaybackSession::SeekBy(std::int64_t ms) {
  if (!player_) return;
  PlayerReported();
  if (!PlaysOrPauses()) return;
  SeekTo(player_->PositionMs() + ms);
}

void PlaybackSession::OpenPath(const std::string& path) {
  if (!player_) return;
  player_->OpenPath(path);
  PlayerReported();
}

void PlaybackSession::SetLevel(int percent) {
  StepLevel(percent - level_.percent);
}

void PlaybackSession::StepLevel(int delta_percent) {
  level_.Step(delta_percent);
  KeepLevel();
}

void PlaybackSession::ToggleMute() {
  level_.muted = !level_.muted;
  KeepLevel();
}

void PlaybackSession::KeepLevel() {
  if (player_) player_->SetGain(level_.Gain());
  if (!config_path_.isEmpty()) level_.Write(config_path_);
  emit LevelChanged();
  emit Changed();
}

void PlaybackSession::SetRepeat(RepeatMode mode) {
  if (mode == queue_.Repeat()) return;
  queue_.SetRepeat(mode);
  KeepOrder();
  emit RepeatChanged();
  emit Changed();
}

void PlaybackSession::CycleRepeat() {
  SetRepeat(NextRepeatMode(queue_.Repeat()));
}

void PlaybackSession::SetShuffle(bool on) {
  if (on == queue_.Shuffle()) return;
  Refresh();
  queue_.SetShuffle(on);
  KeepOrder();
  emit ShuffleChanged();
  emit Changed();
}

void PlaybackSession::ToggleShuffle() {
  SetShuffle(!queue_.Shuffle());
}

void PlaybackSession::KeepOrder() {
  if (config_path_.isEmpty()) return;
  PlayOrder{queue_.Repeat(), queue_.Shuffle()}.Write(config_path_);
}

QString PlaybackSession::RepeatText() const {
  switch (queue_.Repeat()) {
    case RepeatMode::kOff:
      return QStringLiteral("Repeat off");
    case RepeatMode::kAll:
      return QStringLiteral("Repeat all");
    case RepeatMode::kOne:
      return QStringLiteral("Repeat one");
  }
  return {};
}

QString PlaybackSession::ShuffleText() const {
  return queue_.Shuffle() ? QStringLiteral("Shuffle on") : QStringLiteral("Shuffle off");
}

}  // namespace tessivo
