// Keys that pause, seek and set the level of the song that plays, whichever control has the
// focus. The player bar keeps Space for the button that has its focus, and the lists their
// arrows up and down.
#include <QMessageBox>
#include <QMetaObject>

#include <algorithm>

#include "device_choice.h"
#include "form1.h"
#include "player_config.h"
#include "player_level.h"
#include "window_keys.h"

namespace tessivo {
namespace {

constexpr std::int32_t kShortSeekMs = 5'000;
constexpr std::int32_t kLongSeekMs = 30'000;

constexpr const char* kVolumeKey = "player/volume";
constexpr const char* kMutedKey = "player/muted";

}  // namespace

QString PlayerLevel::Text() const {
  return muted ? QStringLiteral("Muted (%1 %)").arg(percent)
               : QStringLiteral("Volume %1 %").arg(percent);
}

void PlayerLevel::Step(int delta_percent) {
  muted = false;
  percent = std::clamp(percent + delta_percent, 0, kMaxPercent);
}

PlayerLevel PlayerLevel::Read(const QString& path) {
  const PlayerConfigValues values = ReadPlayerConfig(path);
  PlayerLevel level;
  bool ok = false;
  const int percent = values.value(kVolumeKey).toInt(&ok);
  if (ok && percent >= 0 && percent <= kMaxPercent) level.percent = percent;
  level.muted = values.value(kMutedKey).toString() == QStringLiteral("true");
  return level;
}

bool PlayerLevel::Write(const QString& path) const {
  return UpdatePlayerConfig(path, {{kVolumeKey, percent}, {kMutedKey, muted}});
}

QString TForm1::PlayerConfigPath() const {
  return setup_.player_choice_path.isEmpty() ? PlayerChoicePath() : setup_.player_choice_path;
}

void TForm1::ConnectPlayerKeys() {
  level_ = std::make_unique<PlayerLevel>(PlayerLevel::Read(PlayerConfigPath()));
  MediaPlayer1->SetVolume(level_->Gain());

  BindPlayerKeys(*keys_);

  if (device_choice_) {
    device_choice_->AddMenuEntry(tr("Keyboard shortcuts"), [this](QWidget* parent) {
      QMessageBox::information(parent, tr("Keyboard shortcuts"), KeyboardShortcutsText());
    });
  }
}

// The same keys in every window of the player.
void TForm1::BindPlayerKeys(WindowKeys& keys) {
  // The player bar takes Space itself while it has the focus (see TMediaPlayer::event).
  const auto bind = [&keys](const QKeySequence& key, bool repeats, std::function<void()> action) {
    keys.Add({key, nullptr, repeats, std::move(action)});
  };
  bind(Qt::Key_Space, false, [this] { TogglePause(); });
  bind(Qt::Key_Right, true, [this] { SeekBy(kShortSeekMs); });
  bind(Qt::Key_Left, true, [this] { SeekBy(-kShortSeekMs); });
  bind(Qt::CTRL | Qt::Key_Right, true, [this] { SeekBy(kLongSeekMs); });
  bind(Qt::CTRL | Qt::Key_Left, true, [this] { SeekBy(-kLongSeekMs); });
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::SHIFT | Qt::Key_Plus),
        QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
        QKeySequence(Qt::CTRL | Qt::Key_Up)}) {
    bind(key, true, [this] { StepVolume(PlayerLevel::kStepPercent); });
  }
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
        QKeySequence(Qt::CTRL | Qt::Key_Down)}) {
    bind(key, true, [this] { StepVolume(-PlayerLevel::kStepPercent); });
  }
  bind(Qt::Key_M, false, [this] { ToggleMute(); });
}

// Armed, so that the caption says Paused or Playing. A song that resumes has its Play's
// notification taken at once by the time format, as every tick does, so that its end, however
// near, raises none and the next file follows.
void TForm1::TogglePause() {
  switch (MediaPlayer1->Mode()) {
    case mpPlaying:
      RearmPlayer();
      MediaPlayer1->Pause();
      RearmPlayer();
      return;
    case mpPaused:
      RearmPlayer();
      MediaPlayer1->Play();
      MediaPlayer1->SetTimeFormat(kTimeFormatMilliseconds);
      RearmPlayer();
      // After the notification, which sets the bar's range anew.
      QMetaObject::invokeMethod(
          this, [this] { ShowPlayPlace(); }, Qt::QueuedConnection);
      return;
    default:
      return;
  }
}

void TForm1::SeekBy(std::int32_t ms) {
  const TMPModes mode = MediaPlayer1->Mode();
  if (mode != mpPlaying && mode != mpPaused) return;
  SeekTo(std::int64_t{MediaPlayer1->Position()} + ms);
}

// The new place shows at once; the sound there is chased by the transport.
void TForm1::SeekTo(std::int64_t ms) {
  const TMPModes mode = MediaPlayer1->Mode();
  if (mode != mpPlaying && mode != mpPaused) return;
  MediaPlayer1->SeekTo(ms);
  ShowPlayPlace();
}

void TForm1::StepVolume(int percent) {
  level_->Step(percent);
  MediaPlayer1->SetVolume(level_->Gain());
  level_->Write(PlayerConfigPath());
  ShowVolume();
}

// A step to that level: it unmutes, holds within the range and is kept.
void TForm1::SetLevel(int percent) {
  StepVolume(percent - level_->percent);
}

void TForm1::ToggleMute() {
  level_->muted = !level_->muted;
  MediaPlayer1->SetVolume(level_->Gain());
  level_->Write(PlayerConfigPath());
  ShowVolume();
}

void TForm1::ShowVolume() {
  ShowNotice(level_->Text());
}

QString KeyboardShortcutsText() {
  return QStringLiteral(
      "Space\tpause, and resume where it was\n"
      "Right, Left\t5 seconds on, back\n"
      "Ctrl+Right, Ctrl+Left\t30 seconds on, back\n"
      "+ or -\tlouder, softer (10 % a step, up to 200 %)\n"
      "Ctrl+Up, Ctrl+Down\tlouder, softer\n"
      "M\tmute, unmute\n"
      "V\tthe song view: open, close\n"
      "Enter, double-click\tplay the file chosen in the list\n"
      "Up, Down, Home, End\tchoose in the list that has the focus");
}

}  // namespace tessivo
