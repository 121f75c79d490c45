#pragma once
// The application's error display, as the controls reach it: an exception that escapes an
// event handler is shown there, the rest of that handler is skipped, and the program runs on.
// Exceptions must never unwind into the window toolkit, so every entry from it runs through
// RunHandler.

#include <exception>
#include <utility>

namespace tessivo {

using ExceptionDisplay = void (*)(const std::exception& error);

// Installs the display; nullptr restores the default, which writes the message to stderr.
void SetExceptionDisplay(ExceptionDisplay display);

// Shows an exception on the installed display.
void HandleException(const std::exception& error);

// Runs one event handler; an exception of the std::exception family is shown, any other
// kind is not the program's and ends it. False when the handler did not run to its end.
template <class Handler>
bool RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
    return true;
  } catch (const std::exception& error) {
    HandleException(error);
    return false;
  }
}

}  // namespace tessivo
