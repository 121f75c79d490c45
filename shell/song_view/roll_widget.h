#pragma once
// The piano roll on screen: the timeline with the program changes marked under it, the keys
// at the left, the notes, the playhead, and the loop with a handle at each end. A press or a
// drag on the notes or the timeline seeks there; a drag of a handle moves that end of the
// loop, Shift and a drag sets a loop; the wheel scrolls, Ctrl and the wheel zoom.

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "roll_view.h"
#include "song_picture.h"
#include "transport.h"

namespace tessivo {

class RollWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTimeHeight = 18;  // the times of the marks
  static constexpr int kMarkHeight = 9;   // the program changes, below them
  static constexpr int kTimelineHeight = kTimeHeight + kMarkHeight;
  static constexpr int kKeysWidth = 34;
  static constexpr int kWheelStepPixels = 80;  // one notch of the wheel scrolls this far
  // While the mouse drags the playhead the song is moved at most this often; its chase costs
  // a walk of the song up to there.
  static constexpr int kDragSeekIntervalMs = 80;

  explicit RollWidget(QWidget* parent = nullptr);

  // The song to show (null: none); `reading` says a song is there whose picture is not ready.
  void SetPicture(std::shared_ptr<const SongPicture> picture, bool reading = false);
  void SetAudible(ChannelSet audible);
  // Where the song plays now; the roll follows it, page by page.
  void SetPlayhead(std::int64_t micros);
  bool Dragging() const { return drag_.has_value() || loop_drag_.has_value(); }

  // Called with the song time to move the song to.
  std::function<void(std::int64_t micros)> on_seek;
  // The loop shown (none: nullopt), and what the tempo and transposition are when they are the
  // song's own no longer ("Tempo 75 %  Transpose +2"; empty otherwise), shown in the timeline.
  void SetPractice(std::optional<LoopSpan> loop, const QString& badge);
  // Called with the loop the mouse set or moved an end of.
  std::function<void(LoopSpan loop)> on_loop;
  // A handle is grabbed this close to it.
  static constexpr int kHandlePixels = 5;

  // Where a song time and a key's row lie in the widget: for whoever clicks from outside.
  QPoint PointOf(std::int64_t micros, int key) const;
  const RollViewport& Viewport() const { return viewport_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QRect NotesArea() const;
  std::int64_t MicrosAtX(int x) const;
  void Changed();   // the notes must be drawn again
  void Scrolled();  // the view moved along the song
  void DrawNotes();
  void PaintTimeline(QPainter& painter);
  void PaintKeys(QPainter& painter);
  void SeekDragged();
  void PaintLoop(QPainter& painter);
  int XOf(std::int64_t micros) const;
  const ProgramMark* MarkAt(QPoint point) const;

  std::shared_ptr<const SongPicture> picture_;
  bool reading_ = false;
  ChannelSet audible_ = kAllChannels;
  RollViewport viewport_;
  std::int64_t playhead_ = 0;
  QImage notes_image_;
  bool notes_stale_ = true;
  // What notes_image_ shows, so that a scroll draws only the stretch it brings into view.
  std::optional<RollGeometry> drawn_;

  std::optional<std::int64_t> drag_;  // where the mouse holds the playhead
  std::optional<LoopSpan> loop_;
  QString badge_;
  // A loop the mouse is setting: the end that stays and the one it moves.
  struct LoopDrag {
    std::int64_t fixed = 0;
    std::int64_t moving = 0;
  };
  std::optional<LoopDrag> loop_drag_;
  std::optional<std::int64_t> seek_pending_;
  std::optional<std::int64_t> seek_sent_;  // the last place asked for by this drag
  QElapsedTimer since_seek_;
  QTimer drag_seek_;
};

}  // namespace tessivo
