#pragma once
// A request from outside to end the program (SIGTERM as the desktop session ends, SIGINT from
// a terminal, SIGHUP when the terminal goes) closes the window as its close button would:
// whatever box, dialog or menu is open is dismissed first, then playback stops, the settings
// are saved, the devices are taken down, and the program ends through its usual path instead
// of under running threads. Should that path hang, the process ends when the deadline is out;
// a second signal ends it at once.

#include <chrono>

class QWidget;

namespace tessivo {

// From the signal to the end of the process, at the most.
inline constexpr std::chrono::milliseconds kTerminationDeadline{2000};

// After the window exists; the signals then reach `window` on the GUI thread. A later call
// hands them to another window. A deadline of zero leaves the process running (tests).
void CloseOnTermination(QWidget* window, std::chrono::milliseconds deadline = kTerminationDeadline);

// Answers every menu, dialog and box that is open, as Escape or their Cancel would, so that
// nothing is left waiting in an event loop of its own once the window goes.
void DismissOpenDialogs();

}  // namespace tessivo
