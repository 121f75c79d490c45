/*
 * Shows a tooltip for the line under the mouse and redraws it when a newer card arrives. The event
 * filter catches the tooltip request, shows what is known and asks for the card; CardReady later
 * repaints the same tip in the same place. The shown_ fields carry the path and position from one
 * to the other.
 */
#include "song_card_tips.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <filesystem>

#include "file_list_box.h"

namespace tessivo {

SongCardTips::SongCardTips(TFileListBox* list, SongCards& cards, int polyphony, QObject* parent)
    : QObject(parent), list_(list), cards_(cards), polyphony_(polyphony) {
  // The viewport receives the tooltip events, and their positions are in its coordinates, as
  // itemAt expects.
  list_->viewport()->installEventFilter(this);
  connect(&cards_, &SongCards::Ready, this, &SongCardTips::CardReady);
}

QString SongCardTips::TextFor(const std::string& path) const {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::optional<SongCard> card = cards_.Known(path);
  QString text = card ? SongCardText(name, *card, polyphony_)
                      : QString::fromStdString(name + "\nreading the song...");
  if (notes_) {
    if (const QString notes = notes_(path); !notes.isEmpty()) text += "\n" + notes;
  }
  return text;
}

QString SongCardTips::ToolTip(int index) {
  const std::string path = list_->ItemPath(index);
  if (path.empty()) return {};
  // What is known now shows at once; the request brings it up to date.
  const QString text = TextFor(path);
  cards_.Request(path);
  return text;
}

bool SongCardTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const ListItem* item = list_->itemAt(help->pos());
  const QString text = item != nullptr ? ToolTip(list_->row(item)) : QString();
  if (text.isEmpty()) {
    // With no path remembered, a card that comes late cannot bring the tip back.
    shown_path_.clear();
    QToolTip::hideText();
    return true;
  }
  shown_path_ = list_->ItemPath(list_->row(item));
  shown_at_ = help->globalPos();
  shown_rect_ = list_->visualItemRect(item);
  QToolTip::showText(shown_at_, text, list_->viewport(), shown_rect_);
  return true;
}

void SongCardTips::CardReady(const QByteArray& path) {
  // Cards for other files arrive here too, and a tip that has since vanished must not reappear.
  if (shown_path_.empty() || path.toStdString() != shown_path_ || !QToolTip::isVisible()) return;
  QToolTip::showText(shown_at_, TextFor(shown_path_), list_->viewport(), shown_rect_);
}

}  // namespace tessivo
