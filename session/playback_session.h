#pragma once
// The playback session: the one object every view of the player reaches playback through.
// It owns the queue (the files of the list shown, in its order), the song that plays, the
// transport's state as the player reports it (with an "ended" event), the output level, and
// what follows (repeat and shuffle). The window, the keys, the desktop's media controls and
// the song view send it commands and show what it reports; none of them presses another's
// controls.
//
// The session carries out its commands through a SessionPlayer: the window's playback loop
// and its player control, which stay as they are described and which the session serves.
// GUI thread only. Qt Core: the tests drive it without a window.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "play_queue.h"
#include "player_level.h"

namespace tessivo {

// Where the song stands, as its transport says: no song, stopped (by the user, or not yet
// started), playing, paused, or ended by itself.
enum class SessionState { kIdle, kStopped, kPlaying, kPaused, kEnded };

// What the session needs of the player that carries out its commands.
class SessionPlayer {
 public:
  virtual ~SessionPlayer() = default;

  virtual SessionState State() = 0;
  // The file the player has open, or empty.
  virtual std::string SongPath() = 0;
  virtual std::int64_t PositionMs() = 0;
  virtual std::int64_t LengthMs() = 0;
  // The files of the list shown, in its order: how many, and the full path of one; its
  // selection (kNoFile: none).
  virtual int ListedCount() = 0;
  virtual std::string ListedFile(int index) = 0;
  virtual int Selected() = 0;

  // Play as the Play button plays: the selected file, from its start.
  virtual void PlaySelected() = 0;
  // Selects the file at `index` of the list and plays it as Play does.
  virtual void PlayFile(int index) = 0;
  // The Next (+1) and Prev (-1) buttons, as pressed.
  virtual void Step(int step) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;
  virtual void SeekTo(std::int64_t ms) = 0;
  virtual void SetGain(double gain) = 0;
  // A file or folder from outside the list, as the command line opens it; throws for a path
  // that is neither.
  virtual void OpenPath(const std::string& path) = 0;
};

// How long one turn of the GUI thread takes the list in: a long list goes in over many turns,
// well within the 100 ms after which a pause is seen, with time left for the turn's painting.
inline constexpr std::chrono::milliseconds kListSliceTime{8};

class PlaybackSession : public QObject {
  Q_OBJECT

 public:
  // `config_path`: the player's configuration (player.conf), where the level, repeat and
  // shuffle are kept; empty keeps nothing. `seed` orders the shuffle (tests give their own).
  explicit PlaybackSession(QString config_path, QObject* parent = nullptr,
                           std::uint64_t seed = std::random_device{}());
  ~PlaybackSession() override;

  void Attach(SessionPlayer* player);

  // News from the player: its state or the song's place may have changed. A change of state
  // goes out as StateChanged (and Ended), once; anything else as Changed.
  void PlayerReported();
  // The player has opened a song (SongPath): it is the queue's current song.
  void PlayerOpened();
  // The list shown has changed (a new folder, files added, removed, renamed); the queue reads
  // it again: a slice at each turn of the event loop while repeat or shuffle decide what
  // follows, otherwise when it is next needed. A question that needs the list before it is in
  // takes the rest at once.
  void ListChanged();
  // The queue holds the list as shown (QueueUpdated once it does again).
  bool QueueUpToDate() const { return list_ == ListState::kTaken; }

  // Read from the player anew at every call.
  SessionState State() const;
  bool SongOpen() const { return State() != SessionState::kIdle; }
  bool PlaysOrPauses() const {
    const SessionState state = State();
    return state == SessionState::kPlaying || state == SessionState::kPaused;
  }
  // The song the player opened last; empty before the first.
  const std::string& SongPath() const { return song_path_; }
  std::int64_t PositionMs() const;
  std::int64_t LengthMs() const;
  // The queue as the list shows it now.
  const PlayQueue& Queue();

  // What follows the song that ended by itself, for the loop's step: with repeat and shuffle
  // off the list's next file after `selected` of `count` (kNoFile after the last), as the loop
  // has always taken it; otherwise the queue's answer.
  int Following(int selected, int count);
  // Whether repeat or shuffle decides what follows (and the session drives the advance).
  bool Drives() const { return queue_.Drives(); }
  // A file that could not be played: true the first time, when the user is to be told.
  bool MarkUnplayable(const std::string& path) { return queue_.MarkUnplayable(path); }

  // Commands.
  // Resumes a paused song; otherwise, unless a song plays, plays the selected file from its
  // start as the Play button does.
  void Play();
  void Pause();
  void Resume();
  void TogglePause();  // Space
  void Stop();
  // The desktop's Next and Previous: the shuffle order and its history under shuffle, the
  // Next and Prev buttons otherwise; with no song open, the file they lead to is played.
  void Next();
  void Previous();
  bool CanGoNext();
  bool CanGoPrevious();
  // A song to resume, or a file selected to play.
  bool CanPlay();
  // Moves a playing or paused song; nothing otherwise.
  void SeekTo(std::int64_t ms);
  void SeekBy(std::int64_t ms);
  // The folder is listed; a song file is selected there and played.
  void OpenPath(const std::string& path);

  const PlayerLevel& Level() const { return level_; }
  // To that level (unmuted, within 0 to 200 %), by a step, or muted and back; kept.
  void SetLevel(int percent);
  void StepLevel(int delta_percent);
  void ToggleMute();

  RepeatMode Repeat() const { return queue_.Repeat(); }
  void SetRepeat(RepeatMode mode);
  void CycleRepeat();  // R
  bool Shuffle() const { return queue_.Shuffle(); }
  void SetShuffle(bool on);
  void ToggleShuffle();  // S
  // "Repeat off", "Repeat all", "Repeat one", "Shuffle on", "Shuffle off": what the window
  // shows briefly where it shows the level.
  QString RepeatText() const;
  QString ShuffleText() const;

 signals:
  void StateChanged(tessivo::SessionState state);
  // The song that played has ended by itself.
  void Ended();
  // Another song has been opened.
  void SongChanged();
  // The song was moved other than by playing on.
  void Moved();
  void LevelChanged();
  void RepeatChanged();
  void ShuffleChanged();
  // Anything a view shows may have changed: a report, a command, a change of the list.
  void Changed();
  // The queue has taken in the list as it is shown now.
  void QueueUpdated();

 private:
  void KeepLevel();
  void KeepOrder();
  void Refresh();
  // Next (+1) or Previous (-1).
  void Go(int step);
  // The list taken in a slice at a time, from a turn of the event loop.
  void StartListIntake();
  void TakeListSlice();
  PlayQueue::FileSource ListedFileSource();

  const QString config_path_;
  SessionPlayer* player_ = nullptr;
  PlayQueue queue_;
  // The list shown, as the queue has it: changed since, being taken in, or in.
  enum class ListState { kStale, kTaking, kTaken };
  ListState list_ = ListState::kStale;
  bool slice_due_ = false;  // a turn of the event loop is to take the next slice
  SessionState state_ = SessionState::kIdle;
  std::string song_path_;
  PlayerLevel level_;
};

// The repeat and shuffle kept in the player's configuration; off when missing or odd.
struct PlayOrder {
  RepeatMode repeat = RepeatMode::kOff;
  bool shuffle = false;
  static PlayOrder Read(const QString& path);
  // The file's other entries stay as they are. False when it cannot be written.
  bool Write(const QString& path) const;
};

}  // namespace tessivo
