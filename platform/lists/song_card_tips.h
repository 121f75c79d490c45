#pragma once
// The file list's tooltips: the song card of the file under the mouse, shown at once when it
// is known and brought up to date when the card comes.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>
#include <string>
#include <utility>

#include "song_cards.h"

namespace tessivo {

class TFileListBox;

class SongCardTips : public QObject {
  Q_OBJECT

 public:
  // `polyphony`: the built-in synthesizer's voices, 0 when not known.
  SongCardTips(TFileListBox* list, SongCards& cards, int polyphony, QObject* parent = nullptr);

  // The voices the built-in synthesizer now has (the user may set them while the window runs).
  void SetPolyphony(int polyphony) { polyphony_ = polyphony; }

  // Lines of the player's own about a song (what it remembers of it), shown under its card.
  using Notes = std::function<QString(const std::string& path)>;
  void SetNotes(Notes notes) { notes_ = std::move(notes); }

  // The tooltip for the file at `index` as it stands; asks for its card.
  QString ToolTip(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CardReady(const QByteArray& path);
  QString TextFor(const std::string& path) const;

  TFileListBox* list_;
  SongCards& cards_;
  int polyphony_;
  Notes notes_;
  std::string shown_path_;  // whose card is up, where
  QPoint shown_at_;
  QRect shown_rect_;
};

}  // namespace tessivo
