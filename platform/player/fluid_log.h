#pragma once
// FluidSynth says why something failed only through its log. Errors are kept per thread for
// the message the user sees (the thread that asked for the work is the one that reads them);
// an error from a sound stream's own thread tells its feed that the stream has ended. Warnings
// and the rest are not even formatted: a burst of notes makes thousands.

#include <string>

namespace tessivo {

// Installs the handlers once for the process; any thread.
void InstallFluidLog();

// The last error FluidSynth logged on this thread, taken.
std::string TakeFluidError();

}  // namespace tessivo
