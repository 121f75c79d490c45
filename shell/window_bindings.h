#pragma once
// The window's controls behind the small interfaces the analysis and the display write to.
// Everything they show is plain text: a song's lyric with markup in it shows as written.

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channel_rows.h"
#include "standard_evidence.h"
#include "text_encoding.h"
#include "window_parts.h"

class QLabel;

namespace tessivo {

class TListBox;

// Bytes shown one character each: the display's own texts are ASCII.
QString Latin1Text(std::string_view bytes);

// ListBox1: once the song's text is complete, shows every line decoded with the one encoding
// decided from all of them.
class ListBoxLines : public DecodedTextList {
 public:
  explicit ListBoxLines(TListBox* list) : list_(list) {}
  void Clear() override;
  void EndUpdate() override;

 private:
  TListBox* list_;
};

// Panel21: the standard indicator.
class IndicatorPanel : public Indicator {
 public:
  explicit IndicatorPanel(QLabel* panel) : panel_(panel) {}
  void SetColor(Rgb background) override;
  void SetFontColor(Rgb text) override;
  void SetCaption(std::string_view text) override;
  void SetToolTip(std::string_view text) override;

 private:
  QLabel* panel_;
};

// What a channel row shows and what its channel asks for, for its tooltip.
struct RowState {
  std::string caption;
  std::optional<ChannelRequest> request;
  ResetMessage song_reset;  // the song's deciding reset when the request was told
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
  void SetRequest(int row, const ChannelRequest* request) override;

  const RowState& State(int row) const { return states_[row]; }
  // Called whenever a row is told what its channel asks for, or that it has none.
  void SetRequestListener(std::function<void(int row)> listener) {
    request_listener_ = std::move(listener);
  }

 private:
  std::array<QLabel*, kChannelRowCount> panels_;
  std::array<QLabel*, kChannelRowCount> images_;
  std::array<RowState, kChannelRowCount> states_;
  std::function<void(int row)> request_listener_;
};

}  // namespace tessivo
