#pragma once
// The playback session's entries in the player's menu: "Resume" while a song is paused, the
// three ways to repeat as one choice, and shuffle.

class QMenu;

namespace tessivo {

class PlaybackSession;

void AddSessionEntries(QMenu& menu, PlaybackSession& session);

}  // namespace tessivo
