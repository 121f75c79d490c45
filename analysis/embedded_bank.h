#pragma once
// Whether the bank a RIFF MIDI file carries can be handed to a synthesizer: its chunks lie
// inside it, and every sample its instruments play lies inside its sample data. A bank that
// fails is left out, and the song plays with the player's SoundFonts.

#include <cstdint>
#include <span>
#include <string_view>

#include "riff_midi.h"

namespace tessivo {

enum class EmbeddedBankProblem {
  kNone,
  kNotABank,        // not the form it claims to be, or without its sample or preset tables
  kCutShort,        // a chunk inside it claims more bytes than the bank holds
  kSamplesOutside,  // a sample header points outside the sample data
};

// `bank` is the bank's whole RIFF chunk, header included.
EmbeddedBankProblem CheckEmbeddedBank(std::span<const std::uint8_t> bank,
                                      EmbeddedBankFormat format);

// The problem in words, after "the bank it carries" ("is cut short inside", ...).
std::string_view EmbeddedBankProblemWords(EmbeddedBankProblem problem);

}  // namespace tessivo
