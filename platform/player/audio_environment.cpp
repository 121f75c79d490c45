/*
 * Sets two environment defaults; the final 0 keeps existing values.
 */
#include "audio_environment.h"

#include <cstdlib>

namespace tessivo {

void SetAudioEnvironment() {
  ::setenv("JACK_NO_START_SERVER", "1", 0);
  ::setenv("PULSE_PROP_media.role", "music", 0);
}

}  // namespace tessivo
