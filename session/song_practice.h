#pragma once
// The practice settings of the song that is open — tempo, transposition, loop — and the place
// where it was left, kept per song in the song memory: recalled when a song opens (a song with
// nothing kept plays at 100 % and 0, with no loop), written when they change and when the song
// is left. The keys, the menu, the desktop's Rate and the song view give their commands here;
// the player carries them out.
// GUI thread only. Qt Core: the tests drive it without a window.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "song_loop.h"
#include "song_memory.h"
#include "transport.h"

namespace tessivo {

// What the practice settings need of the player.
class PracticePlayer {
 public:
  virtual ~PracticePlayer() = default;
  virtual void SetTempo(int percent) = 0;
  virtual void SetTranspose(int semitones) = 0;
  // nullopt: no loop. kNoSong while no song is open.
  virtual LoopResult SetLoop(std::optional<LoopSpan> loop) = 0;
  // Where the song stands as it is heard, on its own clock.
  virtual std::int64_t PositionMicros() = 0;
};

class SongPractice : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTempoStepPercent = 5;
  // A place this close to the start is no place to resume from.
  static constexpr std::int64_t kMinResumeMicros = 1'000'000;

  // `memory` null keeps nothing.
  explicit SongPractice(std::unique_ptr<SongMemory> memory, QObject* parent = nullptr);
  ~SongPractice() override;

  void Attach(PracticePlayer* player) { player_ = player; }

  // The player has opened `path`: the song before is left where it stood, and this one's
  // settings are recalled and given to the player.
  void SongOpened(const QString& path);
  // News from the player: where the song stands now is where it is left, unless it `ended`
  // by itself (then no place is). While it is `halted` (stopped or paused) the place is kept
  // at once; otherwise when the song is left.
  void PlayerReported(bool halted, bool ended);
  // The player closes: the song is left where it stands.
  void Leave();

  int Tempo() const { return settings_.tempo_percent; }
  int Transpose() const { return settings_.transpose; }
  std::optional<LoopSpan> Loop() const { return settings_.loop; }
  // Where the song was left when it opened, offered as "Resume at m:ss"; Play never takes it.
  std::optional<std::int64_t> ResumeMicros() const { return resume_; }
  bool SongOpen() const { return !key_.isEmpty(); }
  // Anything kept for the open song.
  bool Remembered() const { return !kept_.IsDefault(); }

  void SetTempo(int percent);
  void StepTempo(int delta_percent);
  void SetTranspose(int semitones);
  void StepTranspose(int delta);
  // L: the loop's start at the place heard, then its end there, then no loop.
  void LoopKey();
  // A loop from the song view (nullopt: none); kTooShort is said.
  LoopResult SetLoop(std::optional<LoopSpan> loop);
  // Back to 100 %, 0, no loop and no place, and nothing kept for the song.
  void Forget();

  // "Tempo 75 %", "Transpose +3": what the window shows briefly when they change.
  QString TempoText() const;
  QString TransposeText() const;
  // A song's kept settings, a line each, for its card; empty when nothing is kept.
  static QString SettingsText(const SongSettings& settings);
  std::optional<SongSettings> Recall(const QString& path);
  // "m:ss", or "h:mm:ss".
  static QString Clock(std::int64_t micros);

 signals:
  // Tempo, transposition, loop or place changed.
  void Changed();
  // For the window's transient label.
  void Notice(const QString& text);
  // The song memory cannot be used; said once.
  void Problem(const QString& text);

 private:
  enum class LoopStep { kNone, kStartSet, kLooping };

  void Apply();
  void KeepPlace();
  void Keep();
  void TakeProblem();

  std::unique_ptr<SongMemory> memory_;
  PracticePlayer* player_ = nullptr;
  SongKey key_;
  SongSettings settings_;  // as they are now, the place aside
  SongSettings kept_;      // as the memory has them
  std::optional<std::int64_t> resume_;
  std::optional<std::int64_t> heard_;  // the place as the player last reported it
  LoopStep loop_step_ = LoopStep::kNone;
  std::int64_t loop_start_ = 0;
};

}  // namespace tessivo
