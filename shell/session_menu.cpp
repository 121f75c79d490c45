/*
 * Adds the session's entries to a menu, with the checks and the Resume entry set from the
 * session's state at the time of the call; a chosen entry calls straight back into the session.
 */
#include "session_menu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <array>
#include <utility>

#include "playback_session.h"

namespace tessivo {
namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("PlayerMenu", text);
}

}  // namespace

void AddSessionEntries(QMenu& menu, PlaybackSession& session) {
  if (session.State() == SessionState::kPaused) {
    QObject::connect(menu.addAction(Tr("Resume")), &QAction::triggered, &session,
                     &PlaybackSession::Resume);
  }
  // The group is exclusive by default, so checking one mode unchecks the others; the menu owns it.
  auto* repeats = new QActionGroup(&menu);
  const std::array<std::pair<RepeatMode, const char*>, kRepeatModeCount> modes = {{
      {RepeatMode::kOff, "Repeat off"},
      {RepeatMode::kAll, "Repeat all"},
      {RepeatMode::kOne, "Repeat one"},
  }};
  for (const auto& [mode, text] : modes) {
    QAction* action = menu.addAction(Tr(text));
    action->setCheckable(true);
    action->setChecked(session.Repeat() == mode);
    repeats->addAction(action);
    QObject::connect(action, &QAction::triggered, &session,
                     [&session, mode = mode] { session.SetRepeat(mode); });
  }
  QAction* shuffle = menu.addAction(Tr("Shuffle"));
  shuffle->setCheckable(true);
  // Set before connecting: toggled also fires when setChecked changes the state, so filling the
  // menu with shuffle on would otherwise call SetShuffle.
  shuffle->setChecked(session.Shuffle());
  QObject::connect(shuffle, &QAction::toggled, &session, &PlaybackSession::SetShuffle);
}

}  // namespace tessivo
