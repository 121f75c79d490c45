#pragma once
// One window for every start: a start with a file or folder gives it to the window that
// already runs and ends there.

#include <QDBusConnection>

#include <string>

namespace tessivo {

// How long a running window has to take a path before this start opens a window of its own.
inline constexpr int kHandOverTimeoutMs = 5'000;

// Opens the absolute `path` in the window that holds kMprisServiceName on `bus`, as the
// command line opens it there, and brings that window forward. False, at once, when no window
// holds the name; false too when it does not answer within kHandOverTimeoutMs.
bool HandOverToRunningWindow(const QDBusConnection& bus, const std::string& path);

}  // namespace tessivo
