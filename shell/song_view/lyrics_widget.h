#pragma once
// The words in time: the line being sung large, the part sung so far and the syllable being
// sung in colour, the next line below it.

#include <QWidget>

#include <vector>

#include "lyric_lines.h"

namespace tessivo {

class LyricsWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LyricsWidget(QWidget* parent = nullptr);

  // The lines stay the caller's; null or empty: no words to show.
  void SetLines(const std::vector<LyricLine>* lines);
  void SetPlace(LyricPlace place);

  // What shows, for tests: the current line, the syllable sung in it, the next line.
  QString CurrentLine() const;
  QString SungSyllable() const;
  QString NextLine() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const LyricLine* Line(int index) const;

  const std::vector<LyricLine>* lines_ = nullptr;
  LyricPlace place_;
};

}  // namespace tessivo
