/*
 * Replaces the window's row controls and indicator with fakes that keep the latest value of each
 * property and log calls in order. Tests can therefore check the final state or the exact
 * sequence. Row numbers index the arrays unchecked and must lie from 0 to kChannelRowCount - 1.
 */
#pragma once
// Window parts that record what the display writes to them, for tests.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_rows.h"
#include "window_parts.h"

namespace tessivo::testing {

// Below any array index, so a row never drawn and a row cleared again read the same.
inline constexpr int kNoPicture = -1;

class RecordingRows : public ChannelRowControls {
 public:
  struct Row {
    std::string caption;
    int picture = kNoPicture;
  };

  void SetCaption(int row, std::string_view text) override {
    rows[row].caption = text;
    calls.push_back("caption " + std::to_string(row) + " '" + std::string(text) + "'");
  }
  void ClearPicture(int row) override {
    rows[row].picture = kNoPicture;
    calls.push_back("clear " + std::to_string(row));
  }
  void DrawPicture(int row, int index) override {
    rows[row].picture = index;
    calls.push_back("draw " + std::to_string(row) + " " + std::to_string(index));
  }
  // Kept apart from `calls`, whose order the row controls' own tests follow.
  void SetRequest(int row, const ChannelRequest* request) override {
    // Stores a copy, so the record outlives the caller's request. Null means the row has none.
    requests[row] = request != nullptr ? std::optional(*request) : std::nullopt;
  }

  std::array<Row, kChannelRowCount> rows{};
  std::array<std::optional<ChannelRequest>, kChannelRowCount> requests{};
  std::vector<std::string> calls;
};

class RecordingIndicator : public Indicator {
 public:
  void SetColor(Rgb background) override {
    color = background;
    calls.push_back("color");
  }
  void SetFontColor(Rgb text) override {
    font_color = text;
    calls.push_back("font");
  }
  void SetCaption(std::string_view text) override {
    caption = text;
    calls.push_back("caption");
  }
  // Not logged, so `calls` stays empty when only the tooltip changes.
  void SetToolTip(std::string_view text) override { tooltip = text; }

  Rgb color{};
  Rgb font_color{};
  std::string caption;
  std::string tooltip;
  std::vector<std::string> calls;
};

}  // namespace tessivo::testing
