#pragma once
// The window's own keys. A binding works whichever control of the window has the focus, or,
// when it names a control, only while that one has it; either way it comes before the
// control's own handling of the key. So a window-wide binding takes its key from every control:
// the lists keep their arrows, Home, End, Page Up and Page Down, the player bar its arrows and
// Space, only while no window-wide binding names them.

#include <QKeySequence>
#include <functional>

class QWidget;

namespace tessivo {

struct KeyBinding {
  QKeySequence key;
  QWidget* control = nullptr;  // null: the whole window
  bool repeats = false;        // holding the key down runs the action again
  std::function<void()> action;
};

class WindowKeys {
 public:
  explicit WindowKeys(QWidget* window) : window_(window) {}

  // The action runs as an event handler: an exception from it is shown and the window goes on.
  // The binding lives as long as the widget it belongs to.
  void Add(KeyBinding binding);

 private:
  QWidget* window_;
};

}  // namespace tessivo
