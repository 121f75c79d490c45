#pragma once
// Where the player's songs sound now, as the row tooltips tell it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack_soundfont.h"

namespace tessivo {

class SequencerDevice;

struct PlayerOutput {
  enum class Kind {
    kUnknown,   // no device the window knows of
    kSynth,     // the built-in synthesizer
    kAlsaPort,  // an ALSA sequencer port
  };
  Kind kind = Kind::kUnknown;
  std::string soundfont;  // kSynth: the SoundFont it uses; empty while none is loaded
  // kSynth: the whole stack the song sounds with, top first; empty: `soundfont` alone.
  SoundFontStack stack;
  bool starting = false;  // kSynth: still setting up
  std::string port;       // kAlsaPort: "client:port"
};

using PlayerOutputSource = std::function<PlayerOutput()>;

// What a device of the player's is; kUnknown for none or a device of another kind.
PlayerOutput OutputOf(const std::shared_ptr<SequencerDevice>& device);

}  // namespace tessivo
