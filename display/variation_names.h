#pragma once
// The row text of a channel that has selected a bank other than 0/0.

#include <cstddef>

#include "variation_table.h"

namespace tessivo {

// Size of the text buffer a row is built in; a text is at most 299 characters.
inline constexpr std::size_t kRowTextSize = 300;

// Writes "NN.  name" for the channel (0..15) and program (0..127) into a buffer of
// kRowTextSize bytes: the bank's variation name, the tagged catalogue name or the catalogue
// name. Banks of the XG-VL and GM2 families also set SongStandard and the indicator.
// The catalogue must have been filled.
void FormatVariationName(char* buffer, int channel, int program);

// The same text, leaving the standard and the indicator as they are: what the bank's family
// would do to them is returned for the caller to apply (ApplyIndicatorEffect) or not.
IndicatorEffect FormatVariationText(char* buffer, int channel, int program);
// The effect on the standard and the indicator, with `channel` as the one whose bank decided.
void ApplyIndicatorEffect(IndicatorEffect effect, int channel);

}  // namespace tessivo
