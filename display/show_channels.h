#pragma once
// Writes the channel rows: one row per used channel that has a program in CurrentSegment,
// from row 0 on, in channel order, through ChannelRows.

#include <cstdint>

#include "variation_table.h"

namespace tessivo {

// A flag other than 0 empties all sixteen rows first; with 0, rows past the ones written
// keep what they showed.
void ShowChannels(std::int32_t flag);

// The text of a channel's row while it plays `program` (0..127), as ShowChannels writes it,
// into a buffer of kRowTextSize bytes, for views of the song beside the rows. The standard and
// the indicator stay as they are; what the channel's bank would do to them is returned.
IndicatorEffect FormatChannelRow(char* buffer, int channel, int program);

}  // namespace tessivo
