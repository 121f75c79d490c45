#include "handle_exception.h"

#include <cstdio>

namespace tessivo {
namespace {

void WriteToStderr(const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
}

ExceptionDisplay current_display = &WriteToStderr;

}  // namespace

void SetExceptionDisplay(ExceptionDisplay display) {
  current_display = display != nullptr ? display : &WriteToStderr;
}

void HandleException(const std::exception& error) {
  // A display that throws would unwind into the toolkit; keep the first error's fate simple.
  try {
    current_display(error);
  } catch (...) {
    WriteToStderr(error);
  }
}

}  // namespace tessivo
