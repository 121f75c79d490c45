#pragma once
// The application's standard error display: a message box with the message and one OK button.

#include <exception>
#include <string_view>

namespace tessivo {

inline constexpr std::string_view kApplicationTitle = "Tessivo";

// Shows an exception that escaped an event handler; the program then runs on.
void ShowException(const std::exception& error);

// A message box with no owner window, `text` and `caption` shown as written, one OK button.
void ShowMessageBox(std::string_view text, std::string_view caption);

}  // namespace tessivo
