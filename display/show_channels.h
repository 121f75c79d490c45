#pragma once
// Writes the channel rows: one row per used channel that has a program in CurrentSegment,
// from row 0 on, in channel order, through ChannelRows.

#include <cstdint>

namespace tessivo {

// A flag other than 0 empties all sixteen rows first; with 0, rows past the ones written
// keep what they showed.
void ShowChannels(std::int32_t flag);

}  // namespace tessivo
