#include "fluid_log.h"

#include <fluidsynth.h>

#include <mutex>
#include <utility>

#include "audio_stream.h"

namespace tessivo {
namespace {

// Per thread: no lock, and nothing shared that could be torn down under a thread still working.
thread_local std::string last_error;

void CaptureError(int, const char* message, void*) {
  if (TakeStreamError(message)) return;
  last_error = message ? message : "";
}

}  // namespace

void InstallFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, CaptureError, nullptr);
    fluid_set_log_function(FLUID_ERR, CaptureError, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

std::string TakeFluidError() {
  return std::exchange(last_error, {});
}

}  // namespace tessivo
