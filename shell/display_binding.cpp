/*
 * Connects the channel display to the window through two globals, ChannelRows and
 * Window.ShowChannels, set and cleared together, and decodes the song's text.
 */
#include "display_binding.h"

#include "show_channels.h"
#include "text_encoding.h"
#include "window_parts.h"

namespace tessivo {

void BindChannelDisplay(ChannelRowControls* rows) {
  ChannelRows = rows;
  Window.ShowChannels = &ShowChannels;
}

void UnbindChannelDisplay(ChannelRowControls* rows) {
  // Rows bound later stay bound.
  if (ChannelRows != rows) return;
  ChannelRows = nullptr;
  Window.ShowChannels = nullptr;
}

std::optional<std::vector<std::string>> DecodeSongText(std::span<const std::string> raw_lines) {
  return DecodeTextLines(raw_lines, DetectTextEncoding(raw_lines));
}

}  // namespace tessivo
