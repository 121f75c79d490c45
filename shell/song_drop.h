#pragma once
// Files dropped on the window. The first of the files offered decides: taken when `accepts`
// says so (the cursor shows it while the drag is over the window), refused otherwise. A drop
// is handed on once the drag is over, so nothing it shows holds up the program it came from.

#include <QObject>
#include <functional>
#include <string>

class QMimeData;
class QWidget;

namespace tessivo {

class SongDrop : public QObject {
 public:
  using Accepts = std::function<bool(const std::string& path)>;
  using Open = std::function<void(const std::string& path)>;

  // Makes `window` take drops; `open` runs as an event handler. Lives no longer than `window`.
  SongDrop(QWidget* window, Accepts accepts, Open open);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  Accepts accepts_;
  Open open_;
};

// The local path of the first file a drag offers, as the system's bytes; empty when the first
// item is not a local file.
std::string OfferedPath(const QMimeData* data);

}  // namespace tessivo
