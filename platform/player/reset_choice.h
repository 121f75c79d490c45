#pragma once
// The reset an ALSA port's module gets before each song, and the pause after it, as the user
// chose them: kept in player.conf (player_config.h). Qt Core only.

#include <QString>

#include "song_reset.h"

namespace tessivo {

// The choice in the file; the defaults (kAuto, kDefaultResetPauseMs) for what it lacks or holds
// in a form this version does not know. The pause is held within 0..kMaxResetPauseMs.
PortReset ReadPortReset(const QString& path);
// Sets the choice's keys and keeps every other key of the file; false when it cannot be written.
bool WritePortReset(const QString& path, const PortReset& reset);

}  // namespace tessivo
