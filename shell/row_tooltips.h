#pragma once
// The tooltips of the channel rows: what each channel asks for and what the player's output
// plays for it, asked of the built-in synthesizer off the GUI thread and kept per question.

#include <QObject>
#include <QPoint>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <tuple>

#include "channel_rows.h"
#include "player_output.h"
#include "row_tooltip.h"
#include "synth_module.h"

class QLabel;
class QWidget;

namespace tessivo {

class ChannelRowWidgets;

class RowToolTips : public QObject {
  Q_OBJECT

 public:
  // The rows' widgets get the tooltips; `rows` tells what each row shows and asks for.
  RowToolTips(const std::array<QLabel*, kChannelRowCount>& panels,
              const std::array<QLabel*, kChannelRowCount>& images, ChannelRowWidgets& rows,
              QObject* parent = nullptr);
  ~RowToolTips() override;

  void SetOutputSource(PlayerOutputSource source) { output_ = std::move(source); }

  // Row r's tooltip as it stands; asks what sounds when that is not known yet. Empty for a
  // row without a channel.
  QString ToolTip(int row);
  // A row was told what its channel asks for: a tooltip up on it follows.
  void RowChanged(int row);

 signals:
  // An answer came in; the tooltips that waited for it now read differently.
  void Answered();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Key = std::tuple<SoundFontStack, std::string, int, int, int, int, std::string>;
  static Key KeyOf(const SoundingQuestion& question);
  // Answers kept; the whole store is dropped when it fills.
  static constexpr std::size_t kAnswerCapacity = 1024;

  // What row r's channel sounds like, as far as it is known; asks when it is not.
  RowSounding SoundingOf(int row);
  void Ask(SoundingQuestion question);
  void TakeAnswer(const SoundingQuestion& question, const SoundingAnswer& answer);
  int RowOf(const QObject* widget) const;
  void Show(int row, QWidget* over);

  std::array<QLabel*, kChannelRowCount> panels_;
  std::array<QLabel*, kChannelRowCount> images_;
  ChannelRowWidgets& rows_;
  PlayerOutputSource output_;
  std::map<Key, SoundingAnswer> answers_;
  int shown_row_ = -1;  // whose tooltip is up, where, over which of its widgets
  QPoint shown_at_;
  QWidget* shown_over_ = nullptr;
  // Made at the first question, once the synthesizer's module is in; null without it.
  std::unique_ptr<SoundingAsker> worker_;  // last: it calls back into the members above
};

}  // namespace tessivo
