/*
 * Finds the user's configuration folder from two environment values, creates what is missing of it
 * and makes it the working directory. EnterConfigFolder runs these steps in turn; a failure comes
 * back as text and ends up as a line on stderr, not as an end to the program. TakeOption stands
 * apart and edits the command line in place.
 */
#include "start_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessivo {
namespace {

constexpr std::string_view kProgramFolder = "tessivo";
// The base directory rules ask for new folders that only their user can read.
constexpr mode_t kNewFolderMode = 0700;

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

// `folder` must not be empty. "/home/u//" gives "/home/u/tessivo", and "/" alone keeps its slash:
// "/tessivo".
std::string Join(std::string folder, std::string_view name) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.back() != '/') folder += '/';
  return folder + std::string(name);
}

std::string Reason(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

bool TakeOption(int& argc, char** argv, std::string_view option) {
  bool found = false;
  int kept = 1;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The "--" itself is kept, and everything after it too, even an argument equal to `option`.
    if (!options_done && argument == "--") options_done = true;
    if (!options_done && argument == option) {
      found = true;
      continue;
    }
    argv[kept++] = argv[i];
  }
  // With argc 0 there is no program name to keep, and `kept`, which starts at 1, would be wrong.
  if (argc > 0) {
    argc = kept;
    argv[argc] = nullptr;
  }
  return found;
}

std::string ConfigFolder(const char* xdg_config_home, const char* home) {
  if (IsAbsolute(xdg_config_home)) return Join(xdg_config_home, kProgramFolder);
  if (IsAbsolute(home)) return Join(Join(home, ".config"), kProgramFolder);
  return {};
}

bool EnterFolder(const std::string& folder, std::string& why_not) {
  if (folder.empty()) {
    why_not = "neither XDG_CONFIG_HOME nor HOME names an absolute folder";
    return false;
  }
  // Each missing part in turn, from the root down; parts that are there are left as they are.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    // "/home/u/.config" gives "/home", "/home/u", then the whole path, as `end` is npos in the
    // last round.
    const std::string part = folder.substr(0, end);
    // EEXIST also comes for a plain file of that name; the next mkdir or the chdir then fails and
    // reports it.
    if (::mkdir(part.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
      why_not = Reason("cannot create", part, errno);
      return false;
    }
    if (end == std::string::npos) break;
  }
  if (::chdir(folder.c_str()) != 0) {
    why_not = Reason("cannot enter", folder, errno);
    return false;
  }
  return true;
}

void EnterConfigFolder() {
  std::string why_not;
  if (!EnterFolder(ConfigFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")), why_not)) {
    std::fprintf(stderr, "tessivo: %s; the settings stay in the folder the player started in\n",
                 why_not.c_str());
  }
}

}  // namespace tessivo
