// The look and the handling of MediaPlayer1's four buttons. The bar is one control with one
// place in the tab order: the arrow keys move between its buttons and Space presses one.
// Screen readers see four buttons all the same (media_player_accessible.cpp).

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include <array>

#include "media_player.h"

namespace tessivo {
namespace {

// Plain (uncoloured) glyphs, drawn in a 10 x 10 box around the button's centre.
QPainterPath Glyph(TMPBtnType button) {
  QPainterPath path;
  // The tip lies on the side pointed to: Play's (-3, 4, true) gives the corners (-3, -5), (4, 0)
  // and (-3, 5).
  auto triangle = [&path](qreal left, qreal right, bool pointing_right) {
    const qreal tip = pointing_right ? right : left;
    const qreal base = pointing_right ? left : right;
    path.moveTo(base, -5);
    path.lineTo(tip, 0);
    path.lineTo(base, 5);
    path.closeSubpath();
  };
  switch (button) {
    case btPlay:
      triangle(-3, 4, true);
      break;
    case btStop:
      path.addRect(-4, -4, 8, 8);
      break;
    case btNext:
      triangle(-5, 1, true);
      path.addRect(2, -5, 2, 10);
      break;
    case btPrev:
      path.addRect(-4, -5, 2, 10);
      triangle(-1, 5, false);
      break;
  }
  return path;
}

}  // namespace

// Multiplying before dividing makes neighbours share an edge, so rounding leaves no gap or
// overlap: a width of 102 gives edges 0, 25, 51, 76 and 102, hence buttons 25, 26, 25 and 26 wide.
QRect TMediaPlayer::ButtonRect(TMPBtnType button) const {
  const int index = static_cast<int>(button);
  const int left = width() * index / kPlayerButtonCount;
  const int right = width() * (index + 1) / kPlayerButtonCount;
  return QRect(left, 0, right - left, height());
}

int TMediaPlayer::ButtonAt(QPoint point) const {
  for (int index = 0; index < kPlayerButtonCount; ++index) {
    if (ButtonRect(static_cast<TMPBtnType>(index)).contains(point)) return index;
  }
  return -1;
}

// The index is set before the focus moves, so whatever reacts to the focus change sees the new
// button. The update is still needed when the bar already has the focus, since setFocus then
// changes nothing.
void TMediaPlayer::FocusButton(TMPBtnType button) {
  focus_button_ = static_cast<int>(button);
  setFocus(Qt::OtherFocusReason);
  update();
}

void TMediaPlayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int index = 0; index < kPlayerButtonCount; ++index) {
    const auto button = static_cast<TMPBtnType>(index);
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = ButtonRect(button);
    const bool down = index == pressed_button_ && pressed_inside_;
    option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    // initFrom copies the focus state of the whole bar, which would otherwise make all four bevels
    // look focused.
    if (!(hasFocus() && index == focus_button_)) option.state &= ~QStyle::State_HasFocus;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    if (hasFocus() && index == focus_button_) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = option.rect.adjusted(3, 3, -3, -3);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // QRectF keeps the half pixel that QRect::center would round away: a button 25 wide at 0 has
    // its centre at 12.5. The save and restore around this keep the shift out of the next button's
    // bevel.
    painter.translate(QRectF(option.rect).center() + (down ? QPointF(1, 1) : QPointF()));
    painter.fillPath(Glyph(button), palette().color(QPalette::ButtonText));
    painter.restore();
  }
}

void TMediaPlayer::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_button_ = ButtonAt(event->position().toPoint());
  pressed_inside_ = pressed_button_ >= 0;
  if (pressed_button_ >= 0) focus_button_ = pressed_button_;
  update();
}

void TMediaPlayer::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_button_ < 0) return;
  const bool inside = ButtonAt(event->position().toPoint()) == pressed_button_;
  if (inside != pressed_inside_) {
    pressed_inside_ = inside;
    update();
  }
}

// A press counts when the mouse is released over the button it went down on.
void TMediaPlayer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_button_ < 0) {
    return QWidget::mouseReleaseEvent(event);
  }
  const int button = pressed_button_;
  const bool inside = ButtonAt(event->position().toPoint()) == button;
  // The press is cleared before Press runs, so its effects find the bar at rest; a release
  // elsewhere clears it as well.
  pressed_button_ = -1;
  pressed_inside_ = false;
  update();
  if (inside) Press(static_cast<TMPBtnType>(button));
}

// Accepting the override makes Qt deliver a plain Space to the bar as a key press, even where the
// window has a shortcut on that key. With a modifier held, the shortcut keeps its chance.
bool TMediaPlayer::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void TMediaPlayer::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Adding the count keeps the sum from going negative, where % would too: from button 0, (0 +
      // 4 - 1) % 4 is 3.
      focus_button_ = (focus_button_ + kPlayerButtonCount - 1) % kPlayerButtonCount;
      update();
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      focus_button_ = (focus_button_ + 1) % kPlayerButtonCount;
      update();
      return;
    case Qt::Key_Space:
      // A held key repeats; the repeats are swallowed so that they do not start the press again.
      if (!event->isAutoRepeat()) {
        pressed_button_ = focus_button_;
        pressed_inside_ = true;
        update();
      }
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// Presses the button that was focused when Space went down, even if an arrow key has moved the
// focus since: Space on 0, then Right, then release presses 0. Without a press under way the
// release goes to the base class.
void TMediaPlayer::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space || event->isAutoRepeat() || pressed_button_ < 0) {
    return QWidget::keyReleaseEvent(event);
  }
  const int button = pressed_button_;
  pressed_button_ = -1;
  pressed_inside_ = false;
  update();
  Press(static_cast<TMPBtnType>(button));
}

// Losing the focus abandons a press, so a release that arrives later finds -1 and triggers
// nothing. The base class asks for the repaint.
void TMediaPlayer::focusOutEvent(QFocusEvent* event) {
  pressed_button_ = -1;
  pressed_inside_ = false;
  QWidget::focusOutEvent(event);
}

}  // namespace tessivo
