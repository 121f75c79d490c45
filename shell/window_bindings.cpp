/*
 * Carries what the display code writes over to Qt widgets. List lines are gathered in the base
 * class and reach the list box together at EndUpdate, while panel and row calls change their label
 * at once. Rows also keep their caption and request for later reading through State().
 */
#include "window_bindings.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>

#include "image_list.h"
#include "list_box.h"

namespace tessivo {
namespace {

QColor ToColor(Rgb rgb) {
  return QColor(rgb.red, rgb.green, rgb.blue);
}

void SetPaletteColor(QLabel* panel, QPalette::ColorRole role, Rgb rgb) {
  QPalette palette = panel->palette();
  palette.setColor(role, ToColor(rgb));
  panel->setPalette(palette);
}

// The row methods ignore a row outside this range instead of indexing past their arrays.
bool ValidRow(int row) {
  return row >= 0 && row < kChannelRowCount;
}

}  // namespace

QString Latin1Text(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void ListBoxLines::Clear() {
  DecodedTextList::Clear();
  list_->clear();
}

// The base class goes first, since Lines() is read for its result; the lines are taken as UTF-8,
// unlike the Latin-1 of captions.
void ListBoxLines::EndUpdate() {
  DecodedTextList::EndUpdate();
  const std::vector<std::string>& lines = Lines();
  std::vector<ListItem> items;
  items.reserve(lines.size());
  for (const std::string& line : lines) {
    items.emplace_back(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  }
  list_->SetItems(std::move(items));
}

void IndicatorPanel::SetColor(Rgb background) {
  // Without this a plain label leaves its background unpainted and the color would not show.
  panel_->setAutoFillBackground(true);
  SetPaletteColor(panel_, QPalette::Window, background);
}

void IndicatorPanel::SetFontColor(Rgb text) {
  SetPaletteColor(panel_, QPalette::WindowText, text);
}

void IndicatorPanel::SetCaption(std::string_view text) {
  panel_->setText(Latin1Text(text));
}

void IndicatorPanel::SetToolTip(std::string_view text) {
  panel_->setToolTip(Latin1Text(text));
}

void ChannelRowWidgets::SetCaption(int row, std::string_view text) {
  if (!ValidRow(row)) return;
  panels_[row]->setText(Latin1Text(text));
  states_[row].caption = text;
}

void ChannelRowWidgets::SetRequest(int row, const ChannelRequest* request) {
  if (!ValidRow(row)) return;
  RowState& state = states_[row];
  // Copied, so `request` need not outlive the call; null clears both the request and its reset.
  state.request = request != nullptr ? std::optional(*request) : std::nullopt;
  state.song_reset = request != nullptr ? DecidingResetMessage() : ResetMessage{};
  // Last, so that a listener reading State(row) finds the new values.
  if (request_listener_) request_listener_(row);
}

void ChannelRowWidgets::ClearPicture(int row) {
  if (ValidRow(row)) images_[row]->clear();
}

void ChannelRowWidgets::DrawPicture(int row, int index) {
  if (!ValidRow(row)) return;
  // Unscaled at the control's top-left: the picture's last two rows fall outside the
  // 41 x 33 control and a strip at its right stays bare.
  QLabel* image = images_[row];
  QPixmap bitmap;
  ImageList1.GetBitmap(index, bitmap, image->devicePixelRatioF());
  image->setPixmap(bitmap);
}

}  // namespace tessivo
