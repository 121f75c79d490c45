#include "termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <thread>

namespace tessivo {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// More than any stack of open dialogs; a dialog that refuses to go is not waited on for ever.
constexpr int kMaxDismissals = 64;

// A signal handler may only write to a pipe; the GUI thread reads it.
int signal_pipe[2] = {-1, -1};
std::atomic<int> first_signal{0};

void OnSignal(int signal) {
  int none = 0;
  first_signal.compare_exchange_strong(none, signal);
  // The next one ends the program at once, should this one's path hang.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int each : kSignals) ::sigaction(each, &fallback, nullptr);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

// The process ends by the deadline, whatever the way out is still waiting for.
void StartDeadline(std::chrono::milliseconds deadline, int signal) {
  std::thread([deadline, signal] {
    std::this_thread::sleep_for(deadline);
    ::_exit(128 + signal);
  }).detach();
}

QPointer<QSocketNotifier> notifier;

}  // namespace

void DismissOpenDialogs() {
  for (int i = 0; i < kMaxDismissals; ++i) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
      continue;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
  // Boxes that block nothing but wait for an answer all the same (the error display's).
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    if (dialog && dialog->isVisible()) dialog->reject();
  }
}

void CloseOnTermination(QWidget* window, std::chrono::milliseconds deadline) {
  if (signal_pipe[0] < 0) {
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  }
  delete notifier;
  notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window, deadline] {
    char bytes[16];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    const int signal = first_signal.exchange(0);
    if (deadline.count() > 0) StartDeadline(deadline, signal != 0 ? signal : SIGTERM);
    // A modal box would keep the window's close from going through, and the box's own event
    // loop would hold the program after the window has gone.
    DismissOpenDialogs();
    window->close();
  });
  InstallHandlers();
}

}  // namespace tessivo
