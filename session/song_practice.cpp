/*
 * Holds the open song's tempo, transposition and loop, hands changes to the player and stores them
 * under the song's key. SongOpened leaves the previous song, then loads the kept row, with its
 * place going to resume_ and heard_. PlayerReported refreshes heard_, and KeepPlace moves it to
 * resume_ on a halt, an end or Leave. Keep joins settings_ and resume_ into one row and writes it
 * only when it differs from kept_.
 */
#include "song_practice.h"

#include <algorithm>
#include <utility>

namespace tessivo {

SongPractice::SongPractice(std::unique_ptr<SongMemory> memory, QObject* parent)
    : QObject(parent), memory_(std::move(memory)) {}

SongPractice::~SongPractice() = default;

QString SongPractice::Clock(std::int64_t micros) {
  // Negative times show as 0:00. For 3,725,000,000 the seconds are 3725, which gives 1:02:05.
  const std::int64_t seconds = std::max<std::int64_t>(0, micros / 1'000'000);
  const auto two = [](std::int64_t value) { return QString::number(value).rightJustified(2, '0'); };
  if (seconds >= 3600) {
    return QString::number(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
  }
  return QString::number(seconds / 60) + ":" + two(seconds % 60);
}

QString SongPractice::TempoText() const {
  return tr("Tempo %1 %").arg(settings_.tempo_percent);
}

QString SongPractice::TransposeText() const {
  const int t = settings_.transpose;
  return tr("Transpose %1").arg(t > 0 ? "+" + QString::number(t) : QString::number(t));
}

QString SongPractice::SettingsText(const SongSettings& settings) {
  QStringList lines;
  if (settings.tempo_percent != kNormalTempoPercent) {
    lines << tr("Tempo %1 %").arg(settings.tempo_percent);
  }
  if (settings.transpose != 0) {
    lines << tr("Transpose %1")
                 .arg(settings.transpose > 0 ? "+" + QString::number(settings.transpose)
                                             : QString::number(settings.transpose));
  }
  if (settings.loop) {
    lines << tr("Loop %1 to %2").arg(Clock(settings.loop->start), Clock(settings.loop->end));
  }
  if (settings.resume_micros) lines << tr("Resume at %1").arg(Clock(*settings.resume_micros));
  return lines.join('\n');
}

std::optional<SongSettings> SongPractice::Recall(const QString& path) {
  if (!memory_) return std::nullopt;
  std::optional<SongSettings> settings = memory_->Recall(SongKeyOfFile(path));
  TakeProblem();
  return settings;
}

void SongPractice::TakeProblem() {
  if (!memory_) return;
  const QString problem = memory_->TakeProblem();
  if (!problem.isEmpty()) emit Problem(problem);
}

void SongPractice::SongOpened(const QString& path) {
  // Must come first: Keep writes settings_ under key_, and both still belong to the previous song
  // here.
  Leave();
  key_ = SongKeyOfFile(path);
  kept_ = {};
  if (memory_ && !key_.isEmpty()) {
    if (std::optional<SongSettings> kept = memory_->Recall(key_)) kept_ = *kept;
    TakeProblem();
  }
  settings_ = kept_;
  settings_.resume_micros.reset();
  // heard_ starts equal to resume_, so a song left before the player reports anything keeps its
  // old place.
  resume_ = heard_ = kept_.resume_micros;
  loop_step_ = settings_.loop ? LoopStep::kLooping : LoopStep::kNone;
  Apply();
  emit Changed();
}

void SongPractice::Apply() {
  if (player_ == nullptr) return;
  player_->SetTempo(settings_.tempo_percent);
  player_->SetTranspose(settings_.transpose);
  if (player_->SetLoop(settings_.loop) != LoopResult::kSet) settings_.loop.reset();
}

// What is kept is the settings and the place where the song was left, in one row.
void SongPractice::Keep() {
  if (!memory_ || key_.isEmpty()) return;
  SongSettings row = settings_;
  row.resume_micros = resume_;
  if (row == kept_) return;
  // kept_ changes only after a successful write, so after a failure the row still differs and the
  // next Keep tries again.
  if (memory_->Remember(key_, row)) kept_ = row;
  TakeProblem();
}

void SongPractice::PlayerReported(bool halted, bool ended) {
  if (key_.isEmpty() || player_ == nullptr) return;
  const std::int64_t position = player_->PositionMicros();
  // Cleared first, so an ended song or a position under one second leaves no place: 400,000 gives
  // none, 2,500,000 is taken.
  heard_.reset();
  if (!ended && position >= kMinResumeMicros) heard_ = position;
  if (halted || ended) KeepPlace();
}

void SongPractice::KeepPlace() {
  if (heard_ == resume_) return;
  resume_ = heard_;
  Keep();
  emit Changed();
}

// The player has already gone on to another song or closed: the place is the one last heard.
void SongPractice::Leave() {
  if (key_.isEmpty()) return;
  KeepPlace();
  // With the key empty, later reports and a second Leave do nothing until another song opens.
  key_.clear();
}

void SongPractice::SetTempo(int percent) {
  // Clamped before the comparison, so a step at the limit writes nothing but still shows the
  // notice. With no song open the value changes without being kept, and the next SongOpened
  // replaces it.
  percent = std::clamp(percent, kMinTempoPercent, kMaxTempoPercent);
  if (percent != settings_.tempo_percent) {
    settings_.tempo_percent = percent;
    if (player_ != nullptr) player_->SetTempo(percent);
    Keep();
    emit Changed();
  }
  emit Notice(TempoText());
}

void SongPractice::StepTempo(int delta_percent) {
  SetTempo(settings_.tempo_percent + delta_percent);
}

void SongPractice::SetTranspose(int semitones) {
  semitones = std::clamp(semitones, -kMaxTranspose, kMaxTranspose);
  if (semitones != settings_.transpose) {
    settings_.transpose = semitones;
    if (player_ != nullptr) player_->SetTranspose(semitones);
    Keep();
    emit Changed();
  }
  emit Notice(TransposeText());
}

void SongPractice::StepTranspose(int delta) {
  SetTranspose(settings_.transpose + delta);
}

LoopResult SongPractice::SetLoop(std::optional<LoopSpan> loop) {
  if (player_ == nullptr || key_.isEmpty()) return LoopResult::kNoSong;
  // The player decides first; settings_ and the stored row change only when it answers kSet.
  const LoopResult result = player_->SetLoop(loop);
  if (result == LoopResult::kTooShort) {
    emit Notice(tr("A loop must be at least %1 ms long").arg(kMinLoopMicros / 1000));
    return result;
  }
  if (result != LoopResult::kSet) return result;
  // The ends can come in reverse when the player has moved back between two key presses: 9 s then
  // 4 s is kept as 4 to 9, the order FromRow accepts.
  if (loop && loop->end < loop->start) std::swap(loop->start, loop->end);
  settings_.loop = loop;
  loop_step_ = loop ? LoopStep::kLooping : LoopStep::kNone;
  Keep();
  emit Changed();
  emit Notice(loop ? tr("Loop %1 to %2").arg(Clock(loop->start), Clock(loop->end))
                   : tr("Loop off"));
  return result;
}

void SongPractice::LoopKey() {
  if (player_ == nullptr || key_.isEmpty()) return;
  switch (loop_step_) {
    case LoopStep::kNone:
      loop_start_ = player_->PositionMicros();
      loop_step_ = LoopStep::kStartSet;
      emit Notice(tr("Loop from %1").arg(Clock(loop_start_)));
      return;
    case LoopStep::kStartSet:
      // On success SetLoop has already moved the step to kLooping; on refusal the next press marks
      // a new start.
      if (SetLoop(LoopSpan{loop_start_, player_->PositionMicros()}) != LoopResult::kSet) {
        loop_step_ = LoopStep::kNone;
      }
      return;
    case LoopStep::kLooping:
      SetLoop(std::nullopt);
      return;
  }
}

void SongPractice::Forget() {
  if (key_.isEmpty()) return;
  settings_ = {};
  resume_.reset();
  // Were heard_ left set, it would differ from the emptied resume_ and Leave would store the place
  // again.
  heard_.reset();
  loop_step_ = LoopStep::kNone;
  Apply();
  if (memory_ && memory_->Forget(key_)) kept_ = {};
  TakeProblem();
  emit Changed();
  emit Notice(tr("Settings forgotten"));
}

}  // namespace tessivo
