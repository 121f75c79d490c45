// Tempo, transposition, loops and the place a song was left, in the window: the practice
// settings follow the song the player opens and the player's news, their changes show in the
// transient label, the menu offers "Resume at m:ss" and forgetting, and the file list's cards
// tell what is kept for a song.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "audio_export.h"
#include "device_choice.h"
#include "form1.h"
#include "playback_session.h"
#include "song_card_tips.h"
#include "song_practice.h"
#include "window_keys.h"
#include "window_player.h"

namespace tessivo {
namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("PlayerMenu", text);
}

void AddPracticeEntries(QMenu& menu, SongPractice& practice, PlaybackSession& session) {
  if (!practice.SongOpen()) return;
  const SessionState state = session.State();
  const std::optional<std::int64_t> resume = practice.ResumeMicros();
  // Play starts a song from its start, as ever; the place it was left is offered beside it.
  if (resume && state != SessionState::kPlaying && state != SessionState::kPaused) {
    QObject::connect(menu.addAction(Tr("Resume at %1").arg(SongPractice::Clock(*resume))),
                     &QAction::triggered, &session, [&session, ms = *resume / 1000] {
                       session.Play();
                       session.SeekTo(ms);
                     });
  }
  QAction* forget = menu.addAction(Tr("Forget this song's settings"));
  forget->setEnabled(practice.Remembered() || practice.Tempo() != kNormalTempoPercent ||
                     practice.Transpose() != 0 || practice.Loop());
  QObject::connect(forget, &QAction::triggered, &practice, &SongPractice::Forget);
}

}  // namespace

void TForm1::ConnectPractice() {
  // Beside player.conf: the tests' own folder, else ~/.config/tessivo.
  const QString memory = QFileInfo(PlayerConfigPath()).absoluteDir().filePath("songs.sqlite");
  practice_ = std::make_unique<SongPractice>(std::make_unique<SongMemory>(memory));
  practice_->Attach(window_player_.get());
  SongPractice* practice = practice_.get();
  connect(MediaPlayer1, &TMediaPlayer::Opened, practice,
          [this] { practice_->SongOpened(QFile::decodeName(MediaPlayer1->FileName().c_str())); });
  const auto report = [this] {
    const SessionState state = session_->State();
    practice_->PlayerReported(state == SessionState::kStopped || state == SessionState::kPaused,
                              state == SessionState::kEnded);
  };
  connect(session_.get(), &PlaybackSession::StateChanged, practice, report);
  connect(Timer1, &QTimer::timeout, practice, report);
  connect(practice, &SongPractice::Notice, this, &TForm1::ShowNotice);
  connect(practice, &SongPractice::Problem, this, &TForm1::ShowNotice);
  // Repeating one song plays the loop the song marks for itself.
  const auto song_loop = [this] {
    MediaPlayer1->SetSongLoopPlayed(session_->Repeat() == RepeatMode::kOne);
  };
  connect(session_.get(), &PlaybackSession::RepeatChanged, this, song_loop);
  song_loop();

  if (song_card_tips_) {
    song_card_tips_->SetNotes([practice](const std::string& path) {
      const std::optional<SongSettings> kept = practice->Recall(QFile::decodeName(path.c_str()));
      return kept ? SongPractice::SettingsText(*kept) : QString();
    });
  }
  if (device_choice_) {
    // The open song as it plays now; another as it would play, with what is kept for it.
    device_choice_->SetExportSettings([this](const std::string& song) {
      if (MediaPlayer1->SongOpen() && MediaPlayer1->FileName() == song) {
        return ExportPlaySettings{practice_->Tempo(), practice_->Transpose()};
      }
      const std::optional<SongSettings> kept = practice_->Recall(QFile::decodeName(song.c_str()));
      return kept ? ExportPlaySettings{kept->tempo_percent, kept->transpose} : ExportPlaySettings{};
    });
    device_choice_->AddMenuPart(
        [this](QMenu& menu) { AddPracticeEntries(menu, *practice_, *session_); });
  }
}

void TForm1::BindPracticeKeys(WindowKeys& keys) {
  SongPractice* practice = practice_.get();
  const auto bind = [&keys](const QKeySequence& key, bool repeats, std::function<void()> action) {
    keys.Add({key, nullptr, repeats, std::move(action)});
  };
  bind(Qt::Key_BracketLeft, true,
       [practice] { practice->StepTempo(-SongPractice::kTempoStepPercent); });
  bind(Qt::Key_BracketRight, true,
       [practice] { practice->StepTempo(SongPractice::kTempoStepPercent); });
  bind(Qt::Key_Backspace, false, [practice] { practice->SetTempo(kNormalTempoPercent); });
  bind(Qt::SHIFT | Qt::Key_Up, true, [practice] { practice->StepTranspose(1); });
  bind(Qt::SHIFT | Qt::Key_Down, true, [practice] { practice->StepTranspose(-1); });
  bind(Qt::SHIFT | Qt::Key_Backspace, false, [practice] { practice->SetTranspose(0); });
  bind(Qt::Key_L, false, [practice] { practice->LoopKey(); });
}

}  // namespace tessivo
