#pragma once
// A PulseAudio server of a test's or benchmark's own, with one null sink, listening on a socket
// of its own: nothing of the user's sound setup is touched. PULSE_SERVER must point at the
// socket for the programs that are to use it (and for the readiness check).

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "child_process.h"

namespace tessivo::testing {

class SoundServer {
 public:
  SoundServer(std::string socket, std::string sink)
      : socket_(std::move(socket)), sink_(std::move(sink)) {}

  // Starts the server (again, after a Stop) and waits up to 10 s for it to answer. It keeps its
  // pid file and state in a runtime folder beside its socket: servers sharing one refuse to
  // start while another runs, so tests run side by side would lose theirs.
  bool Start() {
    const std::filesystem::path runtime =
        std::filesystem::path(socket_).parent_path() / "pulse-runtime";
    std::error_code error;
    std::filesystem::create_directories(runtime, error);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, error);
    process_.Start({"env", "XDG_RUNTIME_DIR=" + runtime.string(), "HOME=" + runtime.string(),
                    "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                    "--disable-shm=yes", "--load=module-null-sink sink_name=" + sink_,
                    "--load=module-native-protocol-unix socket=" + socket_});
    for (int attempt = 0; attempt < 100; ++attempt) {
      ChildProcess info;
      if (info.Start({"pactl", "info"}) && info.Wait() == 0) return true;
      usleep(100'000);
    }
    return false;
  }
  // A server stopped (SIGSTOP) still holds its socket and its clients' streams, and answers
  // nothing: a frozen server.
  void Freeze() { kill(process_.Pid(), SIGSTOP); }
  void Thaw() { kill(process_.Pid(), SIGCONT); }
  void Stop() {
    Thaw();
    process_.Stop();
  }

 private:
  std::string socket_;
  std::string sink_;
  ChildProcess process_;
};

}  // namespace tessivo::testing
