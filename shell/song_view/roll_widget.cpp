/*
 * Turns paint, mouse and wheel events into a picture of the song and into calls to on_seek and
 * on_loop. The notes live in a cached image: setters and input change viewport_ and mark that
 * image stale, and the next paint brings it up to date before laying the timeline, keys, loop and
 * playhead over it. drawn_ records the geometry the image shows, so it has to be dropped whenever
 * the image's content no longer fits it. A drag of the playhead and a drag of a loop end are held
 * apart, in drag_ and loop_drag_, and reach the song through the callbacks.
 */
#include "roll_widget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "roll_raster.h"
#include "show_channels.h"
#include "variation_names.h"

namespace tessivo {
namespace {

constexpr QRgb kPlayheadColour = 0xFFD0103A;
// Shared by the painting of a program mark and the search under the mouse, so that a mark is found
// where it is seen.
constexpr int kMarkHalfWidth = 4;
constexpr int kTimeMarkSpacing = 70;

// fromRgba reads the top byte as alpha, which the plain QColor constructor for a QRgb would
// ignore.
QColor Colour(Pixel pixel) {
  return QColor::fromRgba(pixel);
}

}  // namespace

RollWidget::RollWidget(QWidget* parent) : QWidget(parent) {
  setMinimumSize(kKeysWidth + 200, kTimelineHeight + 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Qt skips clearing the background, so paintEvent has to cover the whole widget: the notes
  // image, the timeline strip and the key column together do so.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  // One timeout for each start: mouse moves start it again when a further seek has to wait.
  drag_seek_.setSingleShot(true);
  connect(&drag_seek_, &QTimer::timeout, this, &RollWidget::SeekDragged);
}

void RollWidget::SetPicture(std::shared_ptr<const SongPicture> picture, bool reading) {
  reading_ = reading;
  // Compared by pointer, so handing in the same picture again keeps the scroll position, the zoom
  // and a drag in progress.
  if (picture != picture_) {
    picture_ = std::move(picture);
    if (picture_) {
      viewport_.SetSong(picture_->notes.LengthMicros(), picture_->notes.LowKey(),
                        picture_->notes.HighKey());
    } else {
      viewport_.SetSong(0, -1, -1);
    }
    playhead_ = 0;
    drag_.reset();
    Changed();
  }
  // Needed even when the picture stays null, because the text for an empty roll depends on
  // reading_.
  update();
}

void RollWidget::SetAudible(ChannelSet audible) {
  if (audible == audible_) return;
  audible_ = audible;
  Changed();
}

void RollWidget::SetPlayhead(std::int64_t micros) {
  const std::int64_t previous = playhead_;
  playhead_ = micros;
  // The page does not turn while the mouse holds the playhead, or the time under the pointer would
  // change without the mouse moving. playhead_ is still updated, so following goes on from the
  // right place.
  if (!drag_ && viewport_.Follow(previous, micros)) {
    Scrolled();
    return;
  }
  const RollGeometry& g = viewport_.Geometry();
  // At the starting zoom a pixel is 20 ms, so a step from 1,000,000 to 1,005,000 microseconds
  // stays on pixel 50 and costs no repaint.
  if (std::lround(g.X(previous)) != std::lround(g.X(micros))) update();
}

QPoint RollWidget::PointOf(std::int64_t micros, int key) const {
  const RollGeometry& g = viewport_.Geometry();
  const QRect area = NotesArea();
  return {area.left() + static_cast<int>(std::floor(g.X(micros))),
          area.top() + static_cast<int>(g.KeyTop(key) + g.KeyHeight() / 2)};
}

// Held at zero, since a widget smaller than its margins would otherwise give a negative size to
// the viewport and the image.
QRect RollWidget::NotesArea() const {
  return QRect(kKeysWidth, kTimelineHeight, std::max(0, width() - kKeysWidth),
               std::max(0, height() - kTimelineHeight));
}

std::int64_t RollWidget::MicrosAtX(int x) const {
  const std::int64_t length = picture_ ? picture_->notes.LengthMicros() : 0;
  // The half aims at the middle of the pixel, so that the time maps back to the same pixel when
  // floored. With origin 0 at 20,000 microseconds a pixel, x = 34 gives 10,000, not 0. Without a
  // picture the length is 0, and so is the result.
  return std::clamp<std::int64_t>(viewport_.Geometry().MicrosAt(x - kKeysWidth + 0.5), 0, length);
}

// Dropping drawn_ forces a full redraw. Use this when colours, notes, zoom or size change;
// Scrolled keeps drawn_ so that the pixels can be used again.
void RollWidget::Changed() {
  notes_stale_ = true;
  drawn_.reset();
  update();
}

void RollWidget::Scrolled() {
  notes_stale_ = true;
  update();
}

void RollWidget::resizeEvent(QResizeEvent*) {
  const QRect area = NotesArea();
  viewport_.Resize(area.width(), area.height());
  Changed();
}

// A scroll moves what is drawn by whole pixels and draws the stretch it brings in; anything
// else draws the whole of it.
void RollWidget::DrawNotes() {
  const QRect area = NotesArea();
  // The view and the image are the notes area's size, whatever the order of events was.
  if (viewport_.Geometry().width != area.width() || viewport_.Geometry().height != area.height()) {
    viewport_.Resize(area.width(), area.height());
  }
  if (notes_image_.size() != area.size()) {
    // Premultiplied and plain ARGB are the same for opaque pixels, and the raster writes alpha
    // 0xFF throughout, so its values can go straight in. A new image holds no usable pixels, hence
    // the reset of drawn_.
    notes_image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    drawn_.reset();
  }
  notes_stale_ = false;
  if (notes_image_.isNull()) return;
  // Without a song the raster still runs, to paint the key rows and time grid.
  static const RollNotes kNoNotes;
  const RollNotes& notes = picture_ ? picture_->notes : kNoNotes;
  const RollGeometry& g = viewport_.Geometry();
  auto* pixels = reinterpret_cast<Pixel*>(notes_image_.bits());
  // bytesPerLine counts bytes and may include padding, so the step between rows is taken from it
  // and not from the width.
  const auto stride = static_cast<std::ptrdiff_t>(notes_image_.bytesPerLine() / 4);
  // Positive when the view moved later in the song, which moves the picture left. It has to be
  // worked out before drawn_ takes the new geometry below.
  const std::int64_t shift = drawn_ ? g.origin - drawn_->origin : 0;
  // Sizes need no check here, since a change of size has already reset drawn_. A shift of a full
  // width or more leaves nothing to keep.
  const bool only_moved = drawn_ && drawn_->micros_per_pixel == g.micros_per_pixel &&
                          drawn_->low_key == g.low_key && drawn_->high_key == g.high_key &&
                          std::abs(shift) < g.width;
  drawn_ = g;
  if (!only_moved) {
    RasterRoll(notes, g, audible_, {pixels, g.width, g.height, stride});
    return;
  }
  if (shift == 0) return;
  // With a width of 800 and a shift of 30, 770 columns are kept: 30 to 799 move to 0 to 769, and
  // the strip drawn is 30 wide at x = 770. A shift of -30 moves 0 to 769 to 30 to 799 and draws
  // the strip at x = 0.
  const int kept = g.width - static_cast<int>(std::abs(shift));
  for (int y = 0; y < g.height; ++y) {
    Pixel* row = pixels + y * stride;
    if (shift > 0) {
      // Source and target overlap within the row, which memmove allows and memcpy does not.
      std::memmove(row, row + shift, static_cast<std::size_t>(kept) * sizeof(Pixel));
    } else {
      std::memmove(row - shift, row, static_cast<std::size_t>(kept) * sizeof(Pixel));
    }
  }
  const int x = shift > 0 ? kept : 0;
  RollGeometry strip = g;
  strip.width = g.width - kept;
  // Moving the origin by x makes the strip's column 0 stand for the same time as column x of the
  // whole view. The stride stays that of the full image.
  strip.origin = g.origin + x;
  RasterRoll(notes, strip, audible_, {pixels + x, strip.width, g.height, stride});
}

void RollWidget::SetPractice(std::optional<LoopSpan> loop, const QString& badge) {
  if (loop_drag_) loop = std::nullopt;  // the mouse's loop shows until it is let go
  if (loop == loop_ && badge == badge_) return;
  // During a loop drag loop_ keeps what it held before, and only the badge is taken over.
  if (!loop_drag_) loop_ = loop;
  badge_ = badge;
  update();
}

int RollWidget::XOf(std::int64_t micros) const {
  // Floor, not a cast alone: a time half a pixel left of the view must give -1, where truncation
  // would give 0 and put it on the first column.
  return NotesArea().left() + static_cast<int>(std::floor(viewport_.Geometry().X(micros)));
}

// A shade over the loop's stretch and a handle at each end, across the timeline.
void RollWidget::PaintLoop(QPainter& painter) {
  std::optional<LoopSpan> loop = loop_;
  // The drag is shown in place of loop_. The moving end may have crossed the fixed one, so the two
  // are put in order here.
  if (loop_drag_) {
    loop = LoopSpan{std::min(loop_drag_->fixed, loop_drag_->moving),
                    std::max(loop_drag_->fixed, loop_drag_->moving)};
  }
  const QRect area = NotesArea();
  if (loop) {
    painter.save();
    // A loop may begin or end outside the view; the clip keeps its shade and handles off the key
    // column.
    painter.setClipRect(QRect(area.left(), 0, area.width(), height()));
    const int left = XOf(loop->start), right = XOf(loop->end);
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(40);
    painter.fillRect(QRect(QPoint(left, kTimelineHeight), QPoint(right, height())), shade);
    QColor edge = palette().color(QPalette::Highlight);
    for (const int x : {left, right}) {
      painter.fillRect(x - 1, 0, 2, height(), edge);
      painter.fillRect(x - 3, 0, 6, kTimeHeight, edge);
    }
    painter.restore();
  }
  if (!badge_.isEmpty()) {
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(QRect(area.left(), 0, area.width() - 4, kTimeHeight),
                     Qt::AlignRight | Qt::AlignVCenter, badge_);
    painter.restore();
  }
}

void RollWidget::paintEvent(QPaintEvent*) {
  // Drawing waits until the paint, so several scrolls between two paints cost one update of the
  // image.
  if (notes_stale_) DrawNotes();
  QPainter painter(this);
  const QRect area = NotesArea();
  painter.drawImage(area.topLeft(), notes_image_);
  PaintTimeline(painter);
  PaintKeys(painter);
  if (picture_) PaintLoop(painter);
  if (!picture_) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignCenter,
                     reading_ ? tr("Reading the song…") : tr("No song is open."));
    return;
  }
  // While dragging, the line stands under the mouse, whatever position the player reports.
  const std::int64_t shown = drag_.value_or(playhead_);
  const int x = area.left() + static_cast<int>(std::floor(viewport_.Geometry().X(shown)));
  if (x >= area.left() && x < area.right() + 1) {
    painter.fillRect(x - 1, 0, 2, height(), Colour(kPlayheadColour));
    const QPoint head[] = {{x - 5, 0}, {x + 5, 0}, {x, 6}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colour(kPlayheadColour));
    painter.drawPolygon(head, 3);
  }
}

void RollWidget::PaintTimeline(QPainter& painter) {
  const RollGeometry& g = viewport_.Geometry();
  const QRect strip(0, 0, width(), kTimelineHeight);
  painter.fillRect(strip, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, kTimelineHeight - 1, width(), kTimelineHeight - 1);
  painter.drawLine(kKeysWidth, kTimeHeight, width(), kTimeHeight);
  if (!picture_) return;

  painter.save();
  painter.setClipRect(QRect(kKeysWidth, 0, width() - kKeysWidth, kTimelineHeight));
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  const std::int64_t step = TimelineStep(g.micros_per_pixel, kTimeMarkSpacing);
  painter.setPen(palette().color(QPalette::WindowText));
  // Starts at the multiple of the step at or before the left edge. With a first time of 1.3 s and
  // a step of 2 s that is 0, which the check below skips, and the first mark drawn is at 2 s.
  for (std::int64_t t = g.FirstMicros() / step * step; t <= g.LastMicros(); t += step) {
    const int x = kKeysWidth + static_cast<int>(std::floor(g.X(t)));
    if (x < kKeysWidth) continue;
    painter.drawLine(x, kTimeHeight - 5, x, kTimeHeight - 1);
    painter.drawText(x + 3, 0, 200, kTimeHeight - 2, Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(TimelineLabel(t, step)));
  }
  // The program changes, each in its channel's colour; of several on one pixel, one.
  const auto& marks = picture_->notes.Programs();
  // Relies on the marks being in time order. The search begins half a mark's width before the
  // view, so that a mark cut by the left edge still shows its right half.
  const auto first = std::lower_bound(
      marks.begin(), marks.end(),
      g.FirstMicros() - static_cast<std::int64_t>(kMarkHalfWidth * g.micros_per_pixel),
      [](const ProgramMark& mark, std::int64_t time) { return mark.micros < time; });
  int last_x = -1;
  ChannelSet drawn_here = 0;
  painter.setPen(Qt::NoPen);
  for (auto mark = first; mark != marks.end() && mark->micros <= g.LastMicros(); ++mark) {
    const int x = kKeysWidth + static_cast<int>(std::floor(g.X(mark->micros)));
    if (x != last_x) drawn_here = 0;
    // One bit per channel for the current pixel column: marks of channels 0, 0 and 9 on one column
    // draw two flags, the later over the earlier.
    if (drawn_here >> mark->channel & 1) continue;
    last_x = x;
    drawn_here |= static_cast<ChannelSet>(1u << mark->channel);
    painter.setBrush(Colour(ChannelColour(mark->channel)));
    const QPoint flag[] = {{x - kMarkHalfWidth, kTimeHeight + 1},
                           {x + kMarkHalfWidth, kTimeHeight + 1},
                           {x, kTimelineHeight - 2}};
    painter.drawPolygon(flag, 3);
  }
  painter.restore();
}

void RollWidget::PaintKeys(QPainter& painter) {
  const RollGeometry& g = viewport_.Geometry();
  const QRect keys(0, kTimelineHeight, kKeysWidth, height() - kTimelineHeight);
  painter.fillRect(keys, Qt::white);
  painter.save();
  painter.setClipRect(keys);
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  for (int key = g.low_key; key <= g.high_key; ++key) {
    // Rounded as the raster rounds its rows, so that the keys line up with the notes beside them.
    const int top = kTimelineHeight + static_cast<int>(std::lround(g.KeyTop(key)));
    const int bottom =
        kTimelineHeight + static_cast<int>(std::lround(g.KeyTop(key) + g.KeyHeight()));
    if (IsBlackKey(key))
      painter.fillRect(0, top, kKeysWidth * 3 / 5, bottom - top, QColor(40, 40, 44));
    if (key % 12 == 0) {
      painter.setPen(QColor(150, 150, 156));
      painter.drawLine(0, bottom - 1, kKeysWidth, bottom - 1);
      painter.setPen(QColor(60, 60, 64));
      painter.drawText(QRect(0, bottom - 12, kKeysWidth - 3, 12), Qt::AlignRight | Qt::AlignBottom,
                       QString::fromStdString(KeyLabel(key)));
    }
  }
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(kKeysWidth - 1, kTimelineHeight, kKeysWidth - 1, height());
  painter.restore();
}

void RollWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !picture_ || event->position().x() < kKeysWidth) {
    QWidget::mousePressEvent(event);
    return;
  }
  const int x = static_cast<int>(event->position().x());
  const std::int64_t at = MicrosAtX(x);
  if (event->modifiers() & Qt::ShiftModifier) {
    // Both ends start at the press, and the drag then moves one of them.
    loop_drag_ = LoopDrag{at, at};
    update();
    return;
  }
  // The opposite end becomes the fixed one. The start is tested first, so it wins when both
  // handles are within reach.
  if (loop_ && std::abs(x - XOf(loop_->start)) <= kHandlePixels) {
    loop_drag_ = LoopDrag{loop_->end, loop_->start};
    update();
    return;
  }
  if (loop_ && std::abs(x - XOf(loop_->end)) <= kHandlePixels) {
    loop_drag_ = LoopDrag{loop_->start, loop_->end};
    update();
    return;
  }
  drag_ = MicrosAtX(static_cast<int>(event->position().x()));
  seek_pending_ = drag_;
  // Forgets the place sent by the previous drag; the first seek of this one then goes out at once,
  // without the timer.
  seek_sent_.reset();
  SeekDragged();
  update();
}

void RollWidget::mouseMoveEvent(QMouseEvent* event) {
  if (loop_drag_) {
    loop_drag_->moving = MicrosAtX(static_cast<int>(event->position().x()));
    update();
    return;
  }
  if (!drag_) return;
  drag_ = MicrosAtX(static_cast<int>(event->position().x()));
  seek_pending_ = drag_;
  // A running timer is left alone and later moves just replace seek_pending_, so steady dragging
  // cannot put the seek off. If the last seek was 30 ms ago the timer runs 50 ms; after 80 ms or
  // more it runs 0.
  if (!drag_seek_.isActive()) {
    const qint64 waited = since_seek_.isValid() ? since_seek_.elapsed() : kDragSeekIntervalMs;
    drag_seek_.start(static_cast<int>(std::max<qint64>(0, kDragSeekIntervalMs - waited)));
  }
  update();
}

void RollWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (loop_drag_) {
    loop_drag_->moving = MicrosAtX(static_cast<int>(event->position().x()));
    const LoopSpan loop{std::min(loop_drag_->fixed, loop_drag_->moving),
                        std::max(loop_drag_->fixed, loop_drag_->moving)};
    loop_drag_.reset();
    // A loop too short for the player is refused there; the shown one stays until it says.
    if (on_loop) on_loop(loop);
    update();
    return;
  }
  if (!drag_) return;
  drag_ = MicrosAtX(static_cast<int>(event->position().x()));
  seek_pending_ = drag_;
  // Stopped first, so that no timeout follows the final seek. That seek is left out when the timer
  // has already sent this very place.
  drag_seek_.stop();
  if (seek_sent_ != drag_) SeekDragged();
  // Keeps the line where it was let go until the next SetPlayhead.
  playhead_ = *drag_;
  drag_.reset();
  update();
}

void RollWidget::SeekDragged() {
  if (!seek_pending_) return;
  const std::int64_t micros = *seek_pending_;
  // Taken before the callback runs, so that a place set during it is not wiped afterwards.
  seek_pending_.reset();
  seek_sent_ = micros;
  since_seek_.start();
  if (on_seek) on_seek(micros);
}

void RollWidget::wheelEvent(QWheelEvent* event) {
  if (!picture_) return;
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (delta == 0) return;
  // Qt reports 120 for one notch; finer wheels send less, and 60 scrolls 40 pixels.
  const double notches = delta / 120.0;
  if (event->modifiers() & Qt::ControlModifier) {
    viewport_.ZoomAt(event->position().x() - kKeysWidth,
                     std::pow(RollViewport::kZoomStep, notches));
    Changed();
  } else {
    viewport_.ScrollByPixels(-notches * kWheelStepPixels);
    Scrolled();
  }
  event->accept();
}

const ProgramMark* RollWidget::MarkAt(QPoint point) const {
  if (!picture_ || point.y() < kTimeHeight || point.y() >= kTimelineHeight) return nullptr;
  const RollGeometry& g = viewport_.Geometry();
  // The reach is turned into a stretch of time: at origin 0 and 20,000 microseconds a pixel, x =
  // 134 covers 1.92 s to 2.08 s. With several marks in it the earliest is returned. The pointer
  // leads into picture_ and is good only while that picture is held.
  const std::int64_t from = g.MicrosAt(point.x() - kKeysWidth - kMarkHalfWidth);
  const std::int64_t to = g.MicrosAt(point.x() - kKeysWidth + kMarkHalfWidth);
  const auto& marks = picture_->notes.Programs();
  const auto mark =
      std::lower_bound(marks.begin(), marks.end(), from,
                       [](const ProgramMark& m, std::int64_t time) { return m.micros < time; });
  return mark != marks.end() && mark->micros <= to ? &*mark : nullptr;
}

// A program change's mark tells what the channel plays from there, as the channel rows would.
bool RollWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (const ProgramMark* mark = MarkAt(help->pos())) {
      char text[kRowTextSize];
      FormatChannelRow(text, mark->channel, mark->program);
      QToolTip::showText(help->globalPos(), QString::fromLatin1(text), this);
    } else {
      QToolTip::hideText();
      // Ignoring the event tells Qt that there is no tip at this point.
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tessivo
