/*
 * Watches a widget's drag and drop events and turns the local file they carry into a path for two
 * callbacks. Drag enter, drag move and drop each ask accepts_ anew, and a drop that passes reaches
 * open_ through a zero timer, after the event has been answered.
 */
#include "song_drop.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "handle_exception.h"

namespace tessivo {

std::string OfferedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.isEmpty() || !urls.front().isLocalFile()) return {};
  return QFile::encodeName(urls.front().toLocalFile()).toStdString();
}

SongDrop::SongDrop(QWidget* window, Accepts accepts, Open open)
    : window_(window), accepts_(std::move(accepts)), open_(std::move(open)) {
  window->setAcceptDrops(true);
  window->installEventFilter(this);
}

bool SongDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const std::string path = OfferedPath(drag->mimeData());
      bool accepted = false;
      // accepted turns true only when accepts_ returns true, so a callback that ends in an
      // exception cannot accept the drag.
      RunHandler([&] { accepted = !path.empty() && accepts_(path); });
      if (accepted) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::string path = OfferedPath(drop->mimeData());
      bool accepted = false;
      RunHandler([&] { accepted = !path.empty() && accepts_(path); });
      if (!accepted) {
        drop->ignore();
        return true;
      }
      drop->acceptProposedAction();
      // The timer's lambda owns copies of the callback and the path, so it does not depend on this
      // filter still existing. With window_ as its context, the call is dropped if the window is
      // destroyed first.
      QTimer::singleShot(0, window_, [open = open_, path] { RunHandler([&] { open(path); }); });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace tessivo
