/*
 * Shows a notice in the bottom right corner of its window for a time that grows with the text's
 * length. Show has Place measure the text, cut it if need be and set the geometry, then starts the
 * timer that hides it and notifies accessibility. Place and paintEvent share LayOut, so that lines
 * are painted as they were measured. The mouse over the notice holds the timer, and a click hides
 * it.
 */
#include "window_overlay.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessivo {
namespace {

// Its name is the text on show, its role an alert: a screen reader says it as it appears.
class OverlayAccessible : public QAccessibleWidget {
 public:
  explicit OverlayAccessible(WindowOverlay* overlay)
      : QAccessibleWidget(overlay, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name || kind == QAccessible::Description) {
      return static_cast<const WindowOverlay*>(widget())->Text();
    }
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* MakeOverlayAccessible(const QString& class_name, QObject* object) {
  // Null leaves other classes to Qt's other factories; the exact name is also what makes the cast
  // below valid.
  if (class_name != QLatin1String(WindowOverlay::staticMetaObject.className())) return nullptr;
  return new OverlayAccessible(static_cast<WindowOverlay*>(object));
}

struct TextFit {
  int width = 0;
  int height = 0;
  qsizetype cut = -1;  // where the last line that fits starts, when the text needs more room
};

// Wrapped at words, or anywhere in a word wider than the room (a long path).
TextFit LayOut(QTextLayout& layout, const QFont& font, QSize room) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setFont(font);
  TextFit fit;
  qreal height = 0;
  qreal width = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room.width());
    // The line just created is already counted, so the last one that fits is second from the end:
    // when the fourth overflows, lineAt(2) is the third. A first line is kept even if it is higher
    // than the room, so there is always something to show.
    if (height + line.height() > room.height() && layout.lineCount() > 1) {
      fit.cut = layout.lineAt(layout.lineCount() - 2).textStart();
      break;
    }
    line.setPosition(QPointF(0, height));
    height += line.height();
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  // Rounded up, since a widget narrower than its widest line would make paintEvent wrap that line
  // again.
  fit.width = static_cast<int>(std::ceil(width));
  fit.height = static_cast<int>(std::ceil(height));
  return fit;
}

}  // namespace

WindowOverlay::WindowOverlay(QWidget* window, std::vector<const QWidget*> keep_clear)
    : QWidget(window), keep_clear_(std::move(keep_clear)) {
  // A function's static is initialised once, so further overlays do not install the factory again.
  static const bool factory_installed = [] {
    QAccessible::installFactory(&MakeOverlayAccessible);
    return true;
  }();
  static_cast<void>(factory_installed);
  setObjectName(QStringLiteral("WindowOverlay"));
  setAccessibleName(QStringLiteral("Notice"));
  setFocusPolicy(Qt::NoFocus);
  // An explicit hide keeps Qt from showing this child together with its window.
  hide();
  hide_.setSingleShot(true);
  connect(&hide_, &QTimer::timeout, this, &QWidget::hide);
}

int WindowOverlay::ShownMs(const QString& text) {
  const qsizetype reading = text.size() * kShownMsPerCharacter;
  // Clamped before the narrowing to int, so a very long text ends at kMaxShownMs.
  return static_cast<int>(std::clamp<qsizetype>(reading, kMinShownMs, kMaxShownMs));
}

void WindowOverlay::Show(const QString& text) {
  text_ = text;
  // Placed before it is shown, so it never appears with the last text's size. A notice still on
  // show is simply replaced: update repaints it even if its geometry stays the same, and start
  // gives the new text its full time.
  Place();
  raise();
  show();
  update();
  hide_.start(ShownMs(text_));
  // Qt 6.4 has no announcement of its own: the alert's appearance and its new name are what a
  // screen reader hears.
  QAccessibleEvent changed(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

void WindowOverlay::Place() {
  const QWidget* window = parentWidget();
  int top = kMarginPixels;
  for (const QWidget* control : keep_clear_) {
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    // QRect's bottom is the last row inside, hence the 1: a control at 0 with a height of 30 has
    // its bottom at 29, and the notice may start at 30 plus the margin.
    top = std::max(top, area.bottom() + 1 + kMarginPixels);
  }
  const int room_width = std::min(kMaxWidthPixels, window->width() - 2 * kMarginPixels);
  const int room_height = window->height() - kMarginPixels - top;
  // At least one pixel each way, as a tiny window would give a room of zero or less.
  const QSize text_room(std::max(1, room_width - 2 * kPaddingPixels),
                        std::max(1, room_height - 2 * kPaddingPixels));

  // A text layout breaks lines at line separators only.
  const QString laid_out = QString(text_).replace(QLatin1Char('\n'), QChar::LineSeparator);
  shown_ = laid_out;
  QTextLayout layout(shown_);
  TextFit fit = LayOut(layout, font(), text_room);
  if (fit.cut >= 0) {
    // The lines that fit, the last of them cut short with an ellipsis.
    QString rest = laid_out.mid(fit.cut);
    // All the remaining text goes into one elided line, so its line breaks become spaces.
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    shown_ = laid_out.left(fit.cut) +
             QFontMetrics(font()).elidedText(rest, Qt::ElideRight, text_room.width());
    QTextLayout fitted(shown_);
    // Measured again because the shortened text has its own width and height.
    fit = LayOut(fitted, font(), text_room);
  }
  const QSize size(std::min(fit.width, text_room.width()) + 2 * kPaddingPixels,
                   std::min(fit.height, text_room.height()) + 2 * kPaddingPixels);
  setGeometry(QRect(QPoint(window->width() - kMarginPixels - size.width(),
                           window->height() - kMarginPixels - size.height()),
                    size));
}

void WindowOverlay::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  painter.setPen(palette().color(QPalette::ToolTipText));
  // A one pixel pen draws the right and bottom edges one past the rectangle, which would fall
  // outside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  QTextLayout layout(shown_);
  LayOut(layout, font(), QSize(width() - 2 * kPaddingPixels, height() - 2 * kPaddingPixels));
  layout.draw(&painter, QPointF(kPaddingPixels, kPaddingPixels));
}

void WindowOverlay::mousePressEvent(QMouseEvent* event) {
  hide_.stop();
  hide();
  // Accepted, the press does not go on to the window underneath.
  event->accept();
}

void WindowOverlay::enterEvent(QEnterEvent* /*event*/) {
  hide_.stop();
}

void WindowOverlay::leaveEvent(QEvent* /*event*/) {
  // Leaving starts a fresh kMinShownMs, not the time that was left. A notice already hidden by a
  // click needs no timer.
  if (isVisible()) hide_.start(kMinShownMs);
}

}  // namespace tessivo
