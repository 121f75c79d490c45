// Built while the channel display is not part of the program: the rows stay empty and the
// song's text shows byte for byte as Latin-1.
#include "display_binding.h"

namespace tessivo {

void BindChannelDisplay(ChannelRowControls* /*rows*/) {}

void UnbindChannelDisplay(ChannelRowControls* /*rows*/) {}

std::optional<std::vector<std::string>> DecodeSongText(std::span<const std::string> /*raw_lines*/) {
  return std::nullopt;
}

}  // namespace tessivo
