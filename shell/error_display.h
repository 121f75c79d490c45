#pragma once
// The application's standard error display: a message box with the message and one OK button.

#include <exception>
#include <string_view>

class QWidget;

namespace tessivo {

inline constexpr std::string_view kApplicationTitle = "Tessivo";

// Shows an exception that escaped an event handler; the program then runs on. While the main
// window is up the box belongs to it without blocking it.
void ShowException(const std::exception& error);

// A message box with `text` and `caption` shown as written and one OK button; returns once it
// is answered. With no owner window it is modal. With an owner on show it blocks none of the
// owner's input, so that the owner can still be closed as always, and it goes when the owner
// does.
void ShowMessageBox(std::string_view text, std::string_view caption, QWidget* owner = nullptr);

}  // namespace tessivo
