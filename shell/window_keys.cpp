/*
 * Makes each binding a QShortcut owned by its control, or by the window when it names none; the
 * owner sets both where the key works and how long it lives.
 */
#include "window_keys.h"

#include <QShortcut>
#include <QWidget>

#include "handle_exception.h"

namespace tessivo {

void WindowKeys::Add(KeyBinding binding) {
  QWidget* owner = binding.control != nullptr ? binding.control : window_;
  auto* shortcut = new QShortcut(binding.key, owner);
  shortcut->setContext(binding.control != nullptr ? Qt::WidgetShortcut : Qt::WindowShortcut);
  shortcut->setAutoRepeat(binding.repeats);
  QObject::connect(shortcut, &QShortcut::activated, owner,
                   [action = std::move(binding.action)] { RunHandler(action); });
}

}  // namespace tessivo
