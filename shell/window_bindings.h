#pragma once
// The window's controls behind the small interfaces the analysis and the display write to.
// Everything they show is plain text: a song's lyric with markup in it shows as written.

#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "channel_rows.h"
#include "window_parts.h"

class QLabel;
class QListWidget;

namespace tessivo {

// The song's text bytes as the window shows them, until the song's own encoding is known.
QString Latin1Text(std::string_view bytes);

// ListBox1: keeps the song's lines as they came and shows them decoded.
class ListBoxLines : public TextList {
 public:
  explicit ListBoxLines(QListWidget* list) : list_(list) {}
  void Clear() override;
  void Add(std::string_view raw_line) override;
  void EndUpdate() override;

 private:
  QListWidget* list_;
  std::vector<std::string> raw_lines_;
};

// Panel21: the standard indicator.
class IndicatorPanel : public Indicator {
 public:
  explicit IndicatorPanel(QLabel* panel) : panel_(panel) {}
  void SetColor(Rgb background) override;
  void SetFontColor(Rgb text) override;
  void SetCaption(std::string_view text) override;

 private:
  QLabel* panel_;
};

// Panel5..Panel20 beside Image1..Image16.
class ChannelRowWidgets : public ChannelRowControls {
 public:
  ChannelRowWidgets(const std::array<QLabel*, kChannelRowCount>& panels,
                    const std::array<QLabel*, kChannelRowCount>& images)
      : panels_(panels), images_(images) {}
  void SetCaption(int row, std::string_view text) override;
  void ClearPicture(int row) override;
  void DrawPicture(int row, int index) override;

 private:
  std::array<QLabel*, kChannelRowCount> panels_;
  std::array<QLabel*, kChannelRowCount> images_;
};

}  // namespace tessivo
