#pragma once
// A request from outside to end the program (SIGTERM as the desktop session ends, SIGINT from
// a terminal, SIGHUP when the terminal goes) closes the window as its close button would:
// playback stops, the settings are saved, the devices are taken down, and the program ends
// through its usual path instead of under running threads.

class QWidget;

namespace tessivo {

// Once, after the window exists; the signals then reach `window` on the GUI thread.
void CloseOnTermination(QWidget* window);

}  // namespace tessivo
