#pragma once
// The tooltip of a channel row: what the channel asks for and what really sounds.

#include <string>
#include <string_view>

#include "channel_request.h"
#include "channel_rows.h"

namespace tessivo {

// What the window knows of what a row's channel sounds like.
struct RowSounding {
  enum class State {
    kUnknown,        // no output to ask
    kExternalPort,   // an ALSA port: the synthesizer connected to it decides
    kSynthStarting,  // the built-in synthesizer has no SoundFont yet
    kNoSoundFont,    // the SoundFont cannot be loaded
    kAsking,         // the answer is on its way
    kSilent,         // the SoundFont has nothing for the request, not even a fallback
    kPreset,         // `preset` sounds
  };
  State state = State::kUnknown;
  std::string output;  // the port, or the SoundFont's file name
  SoundingPreset preset;
};

// Several lines: the row's text, the request, what sounds and where. UTF-8.
std::string RowToolTip(const ChannelRequest& request, std::string_view row_text,
                       const RowSounding& sounding);

}  // namespace tessivo
