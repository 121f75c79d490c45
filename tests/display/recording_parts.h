#pragma once
// Window parts that record what the display writes to them, for tests.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "channel_rows.h"
#include "window_parts.h"

namespace tessivo::testing {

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

  std::array<Row, kChannelRowCount> rows{};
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

  Rgb color{};
  Rgb font_color{};
  std::string caption;
  std::vector<std::string> calls;
};

}  // namespace tessivo::testing
