#pragma once
// A PulseAudio server of the benchmark's own, with one null sink, in a folder of its own:
// nothing of the user's sound setup is touched, and a machine without a running server can
// measure too. The environment (XDG_RUNTIME_DIR, HOME, PULSE_SERVER) points at it while it runs.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>

#include "child_process.h"
#include "sound_server.h"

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
    server_.emplace(socket, sink);
    return server_->Start();
  }
  void Stop() {
    if (server_) server_->Stop();
  }

 private:
  std::optional<testing::SoundServer> server_;
};

// Points the player's home, configuration and working folder at `root`, so nothing of the
// user's is read or written, and starts a sound server there; false, and says why, when the
// server does not start.
inline bool StartInPrivateHome(const std::string& root, const std::string& sink,
                               PrivateSoundServer& server) {
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::filesystem::current_path(root);
  if (server.Start(root, sink)) return true;
  std::printf("the PulseAudio server did not start (are pulseaudio and pactl installed?)\n");
  return false;
}

// Records what plays on a sink into a file, 16-bit stereo at 44.1 kHz, from its monitor.
class SinkRecorder {
 public:
  SinkRecorder(const std::string& sink, std::string path) : path_(std::move(path)) {
    process_.Start({"parec", "-d", sink + ".monitor", "--format=s16le", "--rate=44100",
                    "--channels=2", "--latency-msec=10"},
                   path_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::size_t BytesSoFar() const {
    std::error_code error;
    return static_cast<std::size_t>(std::filesystem::file_size(path_, error));
  }
  // The samples recorded from `from_byte` on, left and right interleaved.
  std::vector<std::int16_t> SamplesFrom(std::size_t from_byte) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from_byte));
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
  std::vector<std::int16_t> Stop() {
    process_.Stop();
    return SamplesFrom(0);
  }

 private:
  std::string path_;
  testing::ChildProcess process_;
};

}  // namespace tessivo::bench
