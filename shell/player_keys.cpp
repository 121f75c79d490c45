// Keys that pause, seek, set the level and choose what follows, whichever control has the
// focus: each is a command to the playback session. The player bar keeps Space for the button
// that has its focus, and the lists their arrows up and down.
#include <QMenu>
#include <QMessageBox>

#include "device_choice.h"
#include "form1.h"
#include "playback_session.h"
#include "session_menu.h"
#include "window_keys.h"

namespace tessivo {
namespace {

// KeyboardShortcutsText states these as 5 and 30 seconds in its own words, so a new value here
// needs new text there.
constexpr std::int32_t kShortSeekMs = 5'000;
constexpr std::int32_t kLongSeekMs = 30'000;

}  // namespace

// ConnectPractice puts songs.sqlite into the folder of this path, so a path given in setup_ moves
// the song memory along with the player's settings.
QString TForm1::PlayerConfigPath() const {
  return setup_.player_choice_path.isEmpty() ? PlayerChoicePath() : setup_.player_choice_path;
}

// Needs session_, practice_ and keys_ in place: the first two come from ConnectSession, and the
// bindings take their plain pointers at once. The notices read the session when its signal
// arrives, so they appear whether a key or a menu entry made the change.
void TForm1::ConnectPlayerKeys() {
  PlaybackSession* session = session_.get();
  connect(session, &PlaybackSession::LevelChanged, this,
          [this] { ShowNotice(session_->Level().Text()); });
  connect(session, &PlaybackSession::RepeatChanged, this,
          [this] { ShowNotice(session_->RepeatText()); });
  connect(session, &PlaybackSession::ShuffleChanged, this,
          [this] { ShowNotice(session_->ShuffleText()); });

  BindPlayerKeys(*keys_);

  // device_choice_ is made by ConnectPlayer only when setup_ brings no device source; without it
  // there is no menu to extend here.
  if (device_choice_) {
    device_choice_->AddMenuPart([session](QMenu& menu) { AddSessionEntries(menu, *session); });
    device_choice_->AddMenuEntry(tr("Keyboard shortcuts"), [](QWidget* parent) {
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
  PlaybackSession* session = session_.get();
  // Actions that flip or cycle a state pass false for repeats, so that a held key counts once;
  // seeks and level steps pass true and go on while it is held.
  bind(Qt::Key_Space, false, [session] { session->TogglePause(); });
  bind(Qt::Key_Right, true, [session] { session->SeekBy(kShortSeekMs); });
  bind(Qt::Key_Left, true, [session] { session->SeekBy(-kShortSeekMs); });
  bind(Qt::CTRL | Qt::Key_Right, true, [session] { session->SeekBy(kLongSeekMs); });
  bind(Qt::CTRL | Qt::Key_Left, true, [session] { session->SeekBy(-kLongSeekMs); });
  // Plus arrives with Shift where it shares a key with =, and with the keypad modifier from the
  // number pad, so each form has its own entry. Plain = spares the Shift.
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::SHIFT | Qt::Key_Plus),
        QKeySequence(Qt::Key_Equal), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
        QKeySequence(Qt::CTRL | Qt::Key_Up)}) {
    bind(key, true, [session] { session->StepLevel(PlayerLevel::kStepPercent); });
  }
  for (const QKeySequence& key :
       {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
        QKeySequence(Qt::CTRL | Qt::Key_Down)}) {
    bind(key, true, [session] { session->StepLevel(-PlayerLevel::kStepPercent); });
  }
  bind(Qt::Key_M, false, [session] { session->ToggleMute(); });
  bind(Qt::Key_R, false, [session] { session->CycleRepeat(); });
  bind(Qt::Key_S, false, [session] { session->ToggleShuffle(); });
  BindPracticeKeys(keys);
}

// Written by hand, not built from the bindings: a changed key or step has to be changed here too,
// including those of BindPracticeKeys. A tab parts the keys from their action.
QString KeyboardShortcutsText() {
  return QStringLiteral(
      "Space\tpause, and resume where it was\n"
      "Right, Left\t5 seconds on, back\n"
      "Ctrl+Right, Ctrl+Left\t30 seconds on, back\n"
      "+ or -\tlouder, softer (10 % a step, up to 200 %)\n"
      "Ctrl+Up, Ctrl+Down\tlouder, softer\n"
      "M\tmute, unmute\n"
      "R\trepeat: off, all, one\n"
      "S\tshuffle: on, off\n"
      "[ or ]\tslower, faster (5 % a step, 25 % to 400 %)\n"
      "Backspace\tthe song's own tempo\n"
      "Shift+Up, Shift+Down\ttranspose a semitone up, down (drums stay)\n"
      "Shift+Backspace\tthe song's own key\n"
      "L\tloop: its start here, its end here, no loop\n"
      "V\tthe song view: open, close\n"
      "Enter, double-click\tplay the file chosen in the list\n"
      "Up, Down, Home, End\tchoose in the list that has the focus");
}

}  // namespace tessivo
