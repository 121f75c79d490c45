/*
 * Carries playback commands to the attached player and turns what the player reports into signals
 * for the views. Commands that depend on the transport's state first call PlayerReported, so they
 * decide on a fresh state_ and not on the last one seen. The list reaches the queue in two ways:
 * slices posted to the event loop while repeat or shuffle is on, or all that is left at once
 * through Refresh when an answer needs it. list_ records how far that has got, and both ways share
 * it. Changes of level, repeat and shuffle are written to the configuration before their signals
 * go out, unless the path is empty.
 */
#include "playback_session.h"

#include "player_config.h"

#include <QMetaObject>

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
  // Only the exact text "true" turns shuffle on; a missing entry reads as an empty string and
  // leaves it off.
  order.shuffle = values.value(kShuffleKey).toString() == QStringLiteral("true");
  return order;
}

bool PlayOrder::Write(const QString& path) const {
  return UpdatePlayerConfig(
      path, {{kRepeatKey, QString::fromLatin1(RepeatModeName(repeat))}, {kShuffleKey, shuffle}});
}

PlaybackSession::PlaybackSession(QString config_path, QObject* parent, std::uint64_t seed)
    : QObject(parent), config_path_(std::move(config_path)), queue_(seed) {
  if (config_path_.isEmpty()) return;
  level_ = PlayerLevel::Read(config_path_);
  const PlayOrder order = PlayOrder::Read(config_path_);
  // Set on the queue directly: the session's own setters would write the values just read back to
  // the file and emit signals.
  queue_.SetRepeat(order.repeat);
  queue_.SetShuffle(order.shuffle);
}

PlaybackSession::~PlaybackSession() = default;

void PlaybackSession::Attach(SessionPlayer* player) {
  player_ = player;
  // Whatever the queue holds came from the former player's list, so it has to be read again.
  list_ = ListState::kStale;
  if (player_) {
    player_->SetGain(level_.Gain());
    PlayerReported();
    if (queue_.Drives()) StartListIntake();
  }
}

SessionState PlaybackSession::State() const {
  return player_ ? player_->State() : SessionState::kIdle;
}

void PlaybackSession::PlayerOpened() {
  if (!player_) return;
  song_path_ = player_->SongPath();
  // Started needs no list: one being taken in places the song when it is in.
  queue_.Started(song_path_);
  emit SongChanged();
  PlayerReported();
}

void PlaybackSession::PlayerReported() {
  if (!player_) return;
  const SessionState state = player_->State();
  // state_ takes the new value before any signal goes out, so a slot that calls back into the
  // session finds no change and StateChanged and Ended are not emitted twice.
  const SessionState before = std::exchange(state_, state);
  if (state != before) {
    emit StateChanged(state);
    if (state == SessionState::kEnded) emit Ended();
  }
  emit Changed();
}

void PlaybackSession::ListChanged() {
  list_ = ListState::kStale;
  // With repeat and shuffle off nothing asks for the list until a step of the user's.
  if (queue_.Drives()) StartListIntake();
  emit Changed();
}

PlayQueue::FileSource PlaybackSession::ListedFileSource() {
  // Captures the player's pointer and not the session; callers check player_ before they ask for
  // the source.
  return [player = player_](int index) { return player->ListedFile(index); };
}

void PlaybackSession::StartListIntake() {
  if (!player_ || list_ == ListState::kTaken) return;
  // Only a stale list begins anew; one in kTaking keeps what it has and just gets its next slice
  // posted.
  if (list_ == ListState::kStale) {
    queue_.StartFiles(player_->ListedCount());
    list_ = ListState::kTaking;
  }
  // At most one slice is posted at a time, however often the list changes before it runs.
  if (slice_due_) return;
  slice_due_ = true;
  // A posted call: the window's input and painting come between two slices.
  QMetaObject::invokeMethod(this, &PlaybackSession::TakeListSlice, Qt::QueuedConnection);
}

void PlaybackSession::TakeListSlice() {
  // Cleared first, or StartListIntake below would take the slice as still due and post no other.
  slice_due_ = false;
  // Things may have moved on since the call was posted: Refresh may have taken the whole list, or
  // a change with repeat and shuffle off may have made it stale again.
  if (list_ != ListState::kTaking || !player_) return;
  if (!queue_.TakeFiles(ListedFileSource(), kListSliceTime)) {
    StartListIntake();
    return;
  }
  list_ = ListState::kTaken;
  emit QueueUpdated();
  emit Changed();
}

void PlaybackSession::Refresh() {
  if (list_ == ListState::kTaken || !player_) return;
  // An intake already begun is continued, not restarted, so the files taken by earlier slices are
  // not read twice.
  if (list_ == ListState::kStale) queue_.StartFiles(player_->ListedCount());
  // The largest budget asks for all that is left in one call. A slice still posted then finds
  // kTaken and does nothing.
  queue_.TakeFiles(ListedFileSource(), std::chrono::microseconds::max());
  list_ = ListState::kTaken;
  emit QueueUpdated();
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
  // With 5 files, 3 leads to 4 and 4 to kNoFile; kNoFile (-1) as the selection leads to 0, and an
  // empty list gives kNoFile.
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
    // Idle, stopped and ended all start the selected file afresh.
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
    // The else matters: Pause updates state_, so a separate test here would resume the song at
    // once.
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
  Go(1);
}

void PlaybackSession::Previous() {
  Go(-1);
}

void PlaybackSession::Go(int step) {
  if (!player_) return;
  PlayerReported();
  const int selected = player_->Selected();
  if (queue_.Shuffle()) {
    Refresh();
    // Asking does not move the order or the history; that happens when the song opens and
    // PlayerOpened passes it to Started.
    const int index = step > 0 ? queue_.Next(selected) : queue_.Previous(selected);
    if (index != kNoFile) player_->PlayFile(index);
  } else {
    // The list's own step needs its length only: a long list is not read for it.
    const int count = player_->ListedCount();
    // True at the end the step would leave: with 5 files under repeat all, Next from 4 or Previous
    // from 0. PlayFile then gets the index ListStep goes round to, in place of the player's own
    // Step.
    const bool wraps =
        queue_.Repeat() == RepeatMode::kAll && selected == (step > 0 ? count - 1 : 0);
    if (!SongOpen() || wraps) {
      if (const int index = ListStep(selected, step, count, queue_.Repeat()); index != kNoFile) {
        player_->PlayFile(index);
      }
    } else {
      player_->Step(step);
    }
  }
  PlayerReported();
}

// The desktop asks at every change: the answers need the list's length, not the list.
bool PlaybackSession::CanGoNext() {
  if (!player_) return false;
  const int count = player_->ListedCount();
  if (queue_.Shuffle()) return count > 0;
  // No selection (-1) still allows Next when the list has a file, since -1 < count - 1 from one
  // file on.
  return player_->Selected() < count - 1 || (queue_.Repeat() == RepeatMode::kAll && count > 0);
}

bool PlaybackSession::CanPlay() {
  return player_ && (player_->Selected() != kNoFile || PlaysOrPauses());
}

bool PlaybackSession::CanGoPrevious() {
  if (!player_) return false;
  const int count = player_->ListedCount();
  if (queue_.Shuffle()) return count > 0;
  return player_->Selected() > 0 || (queue_.Repeat() == RepeatMode::kAll && count > 0);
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
  // Relative to the position the player gives now; SeekTo checks the state again and emits Moved.
  SeekTo(player_->PositionMs() + ms);
}

void PlaybackSession::OpenPath(const std::string& path) {
  if (!player_) return;
  player_->OpenPath(path);
  PlayerReported();
}

void PlaybackSession::SetLevel(int percent) {
  // Turned into a difference so that one path changes the level: from 80, a request for 50 is a
  // step of -30.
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
  // Setting the same mode again writes no file and emits nothing.
  if (mode == queue_.Repeat()) return;
  queue_.SetRepeat(mode);
  // The list may have been left stale while nothing needed it; this does nothing if it is already
  // in.
  if (queue_.Drives()) StartListIntake();
  KeepOrder();
  emit RepeatChanged();
  emit Changed();
}

void PlaybackSession::CycleRepeat() {
  SetRepeat(NextRepeatMode(queue_.Repeat()));
}

// The queue orders the list it holds and carries the order over to a list on its way in:
// the key is never held up by reading a long list.
void PlaybackSession::SetShuffle(bool on) {
  if (on == queue_.Shuffle()) return;
  queue_.SetShuffle(on);
  if (queue_.Drives()) StartListIntake();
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
  // Reached only by a value outside the enumerators.
  return {};
}

QString PlaybackSession::ShuffleText() const {
  return queue_.Shuffle() ? QStringLiteral("Shuffle on") : QStringLiteral("Shuffle off");
}

}  // namespace tessivo
