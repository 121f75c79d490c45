#pragma once
// Where MediaPlayer1 finds its sequencer device: the user's choice (the built-in synthesizer or
// an ALSA port, from the player's context menu), unless a test puts its own device in place.

#include "media_player.h"

namespace tessivo {

// Takes effect for windows created afterwards; an empty source restores the user's choice.
void SetPlayerDeviceSource(TMediaPlayer::DeviceSource source);

}  // namespace tessivo
