#pragma once
// A short text shown for a moment inside the main window: the level a key set, and news that
// needs no answer (a SoundFont that stood in for the chosen one, a sound server that went
// away). It stays clear of the controls it is told to keep clear (the player buttons, the
// standard indicator), never leaves the window's client area, and goes by itself. Screen
// readers meet it as an alert.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace tessivo {

class WindowOverlay : public QWidget {
  Q_OBJECT

 public:
  // A short text stays this long; a longer one the time it takes to read, up to the most.
  static constexpr int kMinShownMs = 1500;
  static constexpr int kShownMsPerCharacter = 60;
  static constexpr int kMaxShownMs = 15000;
  // Apart from the window's edges and from the controls it keeps clear of.
  static constexpr int kMarginPixels = 6;
  // Wider texts wrap; the rest of the window stays in sight.
  static constexpr int kMaxWidthPixels = 480;
  static constexpr int kPaddingPixels = 4;

  // A child of `window`, in its bottom right-hand corner; the top edge it may reach is below
  // every control of `keep_clear`.
  WindowOverlay(QWidget* window, std::vector<const QWidget*> keep_clear);

  // Shows `text` (plain text) in place of whatever was on show, and hides it once it has been
  // there for its time. A press on it hides it at once; the pointer over it holds it.
  void Show(const QString& text);
  QString Text() const { return text_; }
  // The text as drawn: the whole of it, or as much as the window holds with an ellipsis.
  QString ShownText() const { return QString(shown_).replace(QChar::LineSeparator, '\n'); }
  // How long `text` stays.
  static int ShownMs(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Place();

  std::vector<const QWidget*> keep_clear_;
  QString text_;
  QString shown_;  // the text as it fits, elided when the window cannot hold all of it
  QTimer hide_;
};

}  // namespace tessivo
