#pragma once
// The top of a thread of the program's own: an exception must never leave it, for one that
// does ends the whole program. What a body lets out is written to stderr, naming the thread.

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace tessivo {

// How long a loop that threw waits before it goes on, so that a fault that stays (memory that
// stays short) does not keep a core busy with reports.
inline constexpr std::chrono::milliseconds kPauseAfterThreadFault{100};

// Writes what an exception `error` (or, null, one of another kind) says, naming `thread`.
inline void ReportThreadFault(const char* thread, const std::exception* error) noexcept {
  std::fprintf(stderr, "tessivo: %s: %s\n", thread,
               error != nullptr ? error->what() : "an unknown exception");
}

// Runs `body` once; what it lets out is reported. False when it threw.
template <class Body>
bool RunCatching(const char* thread, Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
    return true;
  } catch (const std::exception& error) {
    ReportThreadFault(thread, &error);
  } catch (...) {
    ReportThreadFault(thread, nullptr);
  }
  return false;
}

// A thread's loop: `loop` runs until it returns; when it throws instead, the fault is reported
// and, after a pause, the loop starts again (it keeps its state in its object, not on the stack).
template <class Loop>
void RunLoopCarryingOn(const char* thread, Loop&& loop) noexcept {
  while (!RunCatching(thread, loop)) std::this_thread::sleep_for(kPauseAfterThreadFault);
}

}  // namespace tessivo
