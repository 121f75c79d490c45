#pragma once
// A session bus of the test's own: a dbus-daemon listening in a folder of its own, ended with
// the test run, so that no test reaches the bus of the user's desktop.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "child_process.h"

namespace tessivo::testing {

class PrivateBus {
 public:
  // Empty once the bus is up; otherwise why there is none.
  std::string Start() {
    char pattern[] = "/tmp/tessivo-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return "no folder for the bus";
    folder_ = pattern;
    const std::string socket = folder_ + "/bus";
    // Only what the tests need: anyone on the bus may own any name and send anything; no
    // services are started on demand.
    std::ofstream(folder_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << socket
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    if (!daemon_.Start(
            {"dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile"})) {
      return "dbus-daemon is not installed";
    }
    for (int attempt = 0; attempt < 500; ++attempt) {
      struct stat info {};
      if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        address_ = "unix:path=" + socket;
        return {};
      }
      if (daemon_.WaitFor(std::chrono::milliseconds(10))) return "dbus-daemon did not start";
    }
    return "dbus-daemon did not open its socket";
  }

  const std::string& Address() const { return address_; }
  // An address no bus listens on: a program given it runs without a session bus.
  std::string DeadAddress() const { return "unix:path=" + folder_ + "/no-bus"; }

  ~PrivateBus() {
    daemon_.Stop();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

 private:
  ChildProcess daemon_;
  std::string folder_;
  std::string address_;
};

}  // namespace tessivo::testing
