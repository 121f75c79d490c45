#pragma once
// Mute and solo per channel, and the channels that sound from them: with any channel on solo
// only the soloed ones, less any muted.

#include "transport.h"

namespace tessivo {

struct ChannelToggles {
  ChannelSet muted = 0;
  ChannelSet soloed = 0;

  ChannelSet Audible() const {
    return static_cast<ChannelSet>((soloed != 0 ? soloed : kAllChannels) & ~muted);
  }
  static ChannelSet Toggle(ChannelSet set, int channel) {
    return static_cast<ChannelSet>(set ^ (1u << channel));
  }
};

}  // namespace tessivo
