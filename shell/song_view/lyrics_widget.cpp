/*
 * Paints two lines of lyrics from a borrowed list of lines and a place in it. SetLines and
 * SetPlace store these and ask for a repaint, and paintEvent works out the layout afresh each
 * time. Line() does the bounds checks for painting and for the text getters alike, so a place
 * outside the list shows no words.
 */
#include "lyrics_widget.h"

#include <QPainter>

#include <algorithm>

namespace tessivo {
namespace {

constexpr double kCurrentScale = 1.9;
constexpr int kPadding = 8;

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LyricsWidget::LyricsWidget(QWidget* parent) : QWidget(parent) {
  QFont large = font();
  large.setPointSizeF(large.pointSizeF() * kCurrentScale);
  // Room for one large and one ordinary line, with padding above, between and below.
  const int height = QFontMetrics(large).height() + fontMetrics().height() + 3 * kPadding;
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only the pointer is kept, so the list must outlive its use here. The place goes back to -1, and
// no words are painted until SetPlace gives a line.
void LyricsWidget::SetLines(const std::vector<LyricLine>* lines) {
  lines_ = lines;
  place_ = {};
  update();
}

void LyricsWidget::SetPlace(LyricPlace place) {
  if (place == place_) return;
  place_ = place;
  update();
}

const LyricLine* LyricsWidget::Line(int index) const {
  if (!lines_ || index < 0 || index >= static_cast<int>(lines_->size())) return nullptr;
  return &(*lines_)[static_cast<std::size_t>(index)];
}

QString LyricsWidget::CurrentLine() const {
  const LyricLine* line = Line(place_.line);
  return line ? Utf8(line->Text()) : QString();
}

QString LyricsWidget::SungSyllable() const {
  const LyricLine* line = Line(place_.line);
  if (!line || place_.syllable < 0) return {};
  // The syllable index must belong to the lines now set, as a place found in those same lines
  // does.
  return Utf8(line->syllables[static_cast<std::size_t>(place_.syllable)].text);
}

QString LyricsWidget::NextLine() const {
  // At place -1 this is the first line.
  const LyricLine* line = Line(place_.line + 1);
  return line ? Utf8(line->Text()) : QString();
}

void LyricsWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const LyricLine* line = Line(place_.line);
  if (!line) return;

  // The current line, made smaller when it would not fit.
  QFont large = font();
  large.setPointSizeF(large.pointSizeF() * kCurrentScale);
  const QString whole = Utf8(line->Text());
  const int room = width() - 2 * kPadding;
  const int wide = QFontMetrics(large).horizontalAdvance(whole);
  if (wide > room && wide > 0) large.setPointSizeF(large.pointSizeF() * room / wide);
  painter.setFont(large);
  const QFontMetrics metrics(large);
  int x = (width() - metrics.horizontalAdvance(whole)) / 2;
  const int baseline = kPadding + metrics.ascent();
  const QColor sung = palette().color(QPalette::Highlight);
  const QColor singing = QColor(208, 16, 58);
  const QColor waiting = palette().color(QPalette::Text);
  for (int i = 0; i < static_cast<int>(line->syllables.size()); ++i) {
    const QString text = Utf8(line->syllables[static_cast<std::size_t>(i)].text);
    // At syllable 2, syllables 0 and 1 are sung, 2 is being sung and the rest wait; at -1 all of
    // them wait.
    painter.setPen(i < place_.syllable ? sung : i == place_.syllable ? singing : waiting);
    painter.drawText(x, baseline, text);
    x += metrics.horizontalAdvance(text);
  }

  if (const LyricLine* next = Line(place_.line + 1)) {
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // Placed by the height of the font actually used, so the next line moves up under a shrunken
    // one.
    const QRect below(kPadding, kPadding * 2 + metrics.height(), room, fontMetrics().height());
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop,
                     fontMetrics().elidedText(Utf8(next->Text()), Qt::ElideRight, room));
  }
}

}  // namespace tessivo
