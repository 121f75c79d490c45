#include "player_output.h"

#include "alsa_device.h"
#include "synth_device.h"

namespace tessivo {

PlayerOutput OutputOf(const std::shared_ptr<SequencerDevice>& device) {
  PlayerOutput output;
  if (const auto* synth = dynamic_cast<const SynthDevice*>(device.get())) {
    output.kind = PlayerOutput::Kind::kSynth;
    output.starting = synth->State() == DeviceState::kStarting;
    // When that SoundFont failed to load, the question about it says so.
    output.soundfont = synth->SoundFontPath();
    output.stack = synth->Stack();
  } else if (const auto* port = dynamic_cast<const AlsaDevice*>(device.get())) {
    output.kind = PlayerOutput::Kind::kAlsaPort;
    output.port = port->Address();
  }
  return output;
}

}  // namespace tessivo
