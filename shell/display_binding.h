#pragma once
// Where the window meets the channel display: ShowChannels and the rows it writes, and the
// decoding of the song's text.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel_rows.h"

namespace tessivo {

// Makes ShowChannels write to `rows` and LoadSong call it.
void BindChannelDisplay(ChannelRowControls* rows);
// Undoes BindChannelDisplay while `rows` are still the bound ones.
void UnbindChannelDisplay(ChannelRowControls* rows);

// The song's lines in UTF-8, decoded with the one encoding decided from all of them; nothing
// when the program has no decoder for them.
std::optional<std::vector<std::string>> DecodeSongText(std::span<const std::string> raw_lines);

}  // namespace tessivo
