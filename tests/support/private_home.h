#pragma once
// Points HOME and the user's XDG folders at a folder of the build's own before a test binary
// starts, so that no test reads the user's files (a player.conf in ~/.config, a SoundFont in
// ~/.local/share, font settings) whatever the user keeps there. Called first in main, before
// any thread can read the environment.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tessivo::testing {

inline void UsePrivateHome(const std::string& folder) {
  std::error_code ignored;
  for (const char* part : {"", "/config", "/data", "/cache", "/state"}) {
    std::filesystem::create_directories(folder + part, ignored);
  }
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
}

}  // namespace tessivo::testing
