#pragma once
// A PulseAudio server of the benchmark's own, with one null sink, in a folder of its own:
// nothing of the user's sound setup is touched, and a machine without a running server can
// measure too. The environment (XDG_RUNTIME_DIR, HOME, PULSE_SERVER) points at it while it runs.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <stdlib.h>

#include "child_process.h"

namespace tessivo::bench {

class PrivateSoundServer {
 public:
  static bool Installed(const char* program) {
    testing::ChildProcess which;
    return which.Start({"sh", "-c", std::string("command -v ") + program}) && which.Wait() == 0;
  }

  // Starts the server with a null sink named `sink` in `folder` and waits until it answers.
  bool Start(const std::string& folder, const std::string& sink) {
    std::filesystem::create_directories(folder + "/runtime");
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    const std::string socket = folder + "/runtime/pulse.socket";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    server_.Start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--load=module-null-sink sink_name=" + sink,
                   "--load=module-native-protocol-unix socket=" + socket});
    for (int attempt = 0; attempt < 100; ++attempt) {
      testing::ChildProcess info;
      if (info.Start({"pactl", "info"}) && info.Wait() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  void Stop() { server_.Stop(); }

 private:
  testing::ChildProcess server_;
};

}  // namespace tessivo::bench
