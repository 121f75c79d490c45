#pragma once
// The sixteen channel rows of the window (Panel5..Panel20 beside Image1..Image16) as a
// small interface, so that ShowChannels runs without a display.

#include <cstdint>
#include <string_view>

#include "channel_request.h"

namespace tessivo {

inline constexpr int kChannelRowCount = 16;

class ChannelRowControls {
 public:
  virtual ~ChannelRowControls() = default;
  // Caption of row r's text panel; the text is the display's own bytes (ASCII).
  virtual void SetCaption(int row, std::string_view text) = 0;
  // Empties row r's picture.
  virtual void ClearPicture(int row) = 0;
  // Draws picture `index` (0..96) of ImageList1 into row r's image.
  virtual void DrawPicture(int row, int index) = 0;
  // What row r's channel asks for, once the row is written; nullptr when it is emptied.
  virtual void SetRequest(int /*row*/, const ChannelRequest* /*request*/) {}
};

// The rows ShowChannels writes to; unbound, it writes nowhere.
extern ChannelRowControls* ChannelRows;

}  // namespace tessivo
