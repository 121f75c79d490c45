/*
 * Builds the tooltip from the top down: the row's own text, the request, a sentence on what sounds
 * and, where it adds something, the SoundFont in use. Sounds picks that sentence from the state
 * and looks at the preset only when the state is kPreset. The functions keep no state, so the same
 * arguments give the same text.
 */
#include "row_tooltip.h"

#include "instrument_catalogue.h"

namespace tessivo {
namespace {

constexpr std::string_view kKeysFromStandardKit = "; keys the kit lacks play from the Standard kit";

std::string Number(int value) {
  return std::to_string(value);
}

std::string Bank(const ChannelRequest& request) {
  return "bank " + Number(request.msb) + "/" + Number(request.lsb);
}

// What the synthesizer was asked for, as the user reads the request.
std::string Wanted(const ChannelRequest& request, bool as_drum_kit) {
  if (as_drum_kit) return "drum kit " + Number(request.program);
  return Bank(request) + " program " + Number(request.program);
}

std::string Sounds(const ChannelRequest& request, const RowSounding& sounding) {
  const SoundingPreset& preset = sounding.preset;
  switch (sounding.state) {
    case RowSounding::State::kUnknown:
      return {};
    case RowSounding::State::kExternalPort:
      return "plays on ALSA port " + sounding.output +
             ": the instrument that sounds is up to the connected synthesizer";
    case RowSounding::State::kSynthStarting:
      return "the built-in synthesizer is still loading its SoundFont";
    case RowSounding::State::kNoSoundFont:
      return "the built-in synthesizer has no SoundFont it can load" +
             (sounding.output.empty() ? std::string() : " (" + sounding.output + ")");
    case RowSounding::State::kAsking:
      return "asking the built-in synthesizer what it plays...";
    case RowSounding::State::kSilent:
      // With no preset to judge by, the request's own drum flag decides whether a kit or a bank
      // and program is named as absent.
      return "the SoundFont has no " + Wanted(request, request.drum) +
             " and nothing to fall back to: the channel is silent";
    case RowSounding::State::kPreset:
      break;
  }
  // From here on the state is kPreset, the one case that leaves the switch without returning.
  if (!preset.fallback) {
    std::string text = "plays " + preset.name + " (bank " + Number(preset.bank) + ", program " +
                       Number(preset.program) + ")";
    if (!preset.match.empty()) text += ", " + preset.match;
    if (!preset.origin.empty()) text += ", from the SoundFont " + preset.origin;
    if (preset.keys_from_standard_kit) text += std::string(kKeysFromStandardKit);
    return text;
  }
  // A preset from the drum bank answers a drum channel, whatever bank select it has.
  const bool drum_kit = preset.bank == kDrumKitBank;
  // A request for bank 8/0 program 5 answered from bank 0 reads "the SoundFont has no bank 8/0
  // program 5: plays NAME, bank 0"; the program is added only if it differs from the one asked
  // for.
  std::string text = "the SoundFont has no " + Wanted(request, drum_kit) + ": plays " +
                     preset.name + ", bank " + Number(preset.bank);
  if (preset.program != request.program) text += " program " + Number(preset.program);
  if (!preset.match.empty()) text += " (fallback: " + preset.match + ")";
  if (!preset.origin.empty()) text += ", from the SoundFont " + preset.origin;
  if (preset.keys_from_standard_kit) text += std::string(kKeysFromStandardKit);
  return text;
}

}  // namespace

std::string RowToolTip(const ChannelRequest& request, std::string_view row_text,
                       const RowSounding& sounding) {
  std::string text(row_text);
  text += "\nasks for " + Bank(request) + ", program " + Number(request.program);
  // The bound keeps the index inside DrumKits. The kit name is the catalogue's, so it can differ
  // from the preset name in the next line.
  if (request.drum && request.program < kProgramCount) {
    text += ", drum kit ";
    text += DrumKits[request.program].Name.data();
  }
  const std::string sounds = Sounds(request, sounding);
  // kUnknown yields an empty sentence, and the test spares the tooltip a blank last line.
  if (!sounds.empty()) text += "\n" + sounds;
  // The port and the SoundFont that fails to load are already named in their own sentences, so
  // only these two states need the extra line.
  const bool on_synth = sounding.state == RowSounding::State::kPreset ||
                        sounding.state == RowSounding::State::kSilent;
  if (on_synth && !sounding.output.empty()) {
    text += "\nbuilt-in synthesizer, SoundFont " + sounding.output;
  }
  return text;
}

}  // namespace tessivo
