/*
 * Looks for SoundFonts on disk in two ways: the first readable one of a fixed list of files, from
 * which the default stack is built, and all those in a few folders, for a list to choose from. The
 * functions ending in Of or In do the work on the paths they are given; their namesakes pass them
 * the built-in ones. Nothing is remembered between calls, so each sees the disk and the
 * environment as they are then.
 */
#include "soundfont_search.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tessivo {
namespace {

// A variable that is set but empty counts as unset. With neither, the result is empty and the
// callers leave the user's own folder out.
std::string DataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share";
  return {};
}

std::vector<std::string> SoundFontFolders() {
  std::vector<std::string> folders = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3",
                                      "/usr/share/soundfonts", "/usr/local/share/soundfonts"};
  if (const std::string home = DataHome(); !home.empty()) {
    folders.insert(folders.begin(), home + "/soundfonts");
  }
  return folders;
}

}  // namespace

bool SoundFontReadable(const std::string& path) {
  std::error_code error;
  // Links are followed, so a link to a regular file passes; a missing file gives false, not an
  // exception.
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0;
}

std::string CanonicalSoundFontPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical.string();
}

std::vector<std::string> DefaultSoundFontStack() {
  return DefaultSoundFontStackOf(FindSoundFont(), kDebianGsSoundFont);
}

std::vector<std::string> DefaultSoundFontStackOf(const std::string& gm, const std::string& gs) {
  // Without a General MIDI base there is no stack, even where `gs` can be read.
  if (gm.empty()) return {};
  if (!SoundFontReadable(gs)) return {gm};
  const std::string top = CanonicalSoundFontPath(gs);
  // Compared once links are resolved, so one file is not stacked on itself; this relies on `gm`
  // being canonical, as FindSoundFont returns it.
  if (top == gm) return {gm};
  return {top, gm};
}

std::vector<std::string> SoundFontCandidates() {
  std::vector<std::string> candidates = {
      "/usr/share/sounds/sf2/default-GM.sf2",        "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",        "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",        "/usr/share/soundfonts/FluidR3_GM2-2.sf2",
      "/usr/local/share/soundfonts/default.sf2",
  };
  // Last, so a system-wide SoundFont found above wins over the user's own.
  if (const std::string home = DataHome(); !home.empty()) {
    candidates.push_back(home + "/soundfonts/default.sf2");
  }
  return candidates;
}

std::string FindSoundFont() {
  return FindSoundFontIn(SoundFontCandidates());
}

std::string FindSoundFontIn(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    if (SoundFontReadable(path)) return CanonicalSoundFontPath(path);
  }
  return {};
}

std::vector<std::string> ListSoundFonts() {
  return ListSoundFontsIn(SoundFontFolders());
}

std::vector<std::string> ListSoundFontsIn(const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const std::string& folder : folders) {
    std::error_code error;
    // A folder that cannot be opened sets `error` and gives an empty range, so it is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      std::string lower = entry.path().extension().string();
      // Lower case, so that ".SF2" matches too; the unsigned char keeps bytes above 127 from
      // reaching tolower as negative values.
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      const std::string path = entry.path().string();
      if ((lower == ".sf2" || lower == ".sf3") && SoundFontReadable(path)) {
        found.push_back(CanonicalSoundFontPath(path));
      }
    }
  }
  // Sorted first because unique drops only neighbours: a link and its target, both found, resolve
  // to one path and are listed once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace tessivo
