#include "song_soundfonts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "embedded_bank_file.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Folders with more entries than this are not searched for a lone SoundFont: a song in a huge
// folder of files has none of its own there, and the song's start waits for no listing.
constexpr int kLoneSoundFontFolderLimit = 4096;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsSoundFontName(const fs::path& path) {
  const std::string extension = Lower(path.extension().string());
  return extension == ".sf2" || extension == ".sf3";
}

bool BesideTheSong(const std::string& song_path, StackEntry& found) {
  const fs::path song(song_path);
  std::error_code error;
  const fs::path folder = song.parent_path().empty() ? fs::path(".") : song.parent_path();
  // NAME.sf2 or NAME.sf3, in either case.
  for (const char* extension : {".sf2", ".sf3", ".SF2", ".SF3"}) {
    fs::path beside = song;
    beside.replace_extension(extension);
    if (fs::exists(beside, error)) {
      found = {.path = beside.string(), .origin = SoundFontOrigin::kBesideSong};
      return true;
    }
  }
  // The one SoundFont of the song's folder.
  fs::path lone;
  int entries = 0;
  int soundfonts = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (++entries > kLoneSoundFontFolderLimit) return false;
    if (!IsSoundFontName(it->path())) continue;
    if (++soundfonts > 1) return false;
    lone = it->path();
  }
  if (soundfonts != 1) return false;
  found = {.path = lone.string(), .origin = SoundFontOrigin::kBesideSong};
  return true;
}

}  // namespace

SoundFontStack SongSoundFonts(const std::string& song_path) {
  if (song_path.empty()) return {};
  SoundFontStack found;
  // The song's bank selects carry the bank's offset; its drum kits stay at bank 128.
  if (int offset = 0; CarriesBank(song_path, offset)) {
    found.push_back(
        {.path = song_path, .origin = SoundFontOrigin::kEmbedded, .melodic_bank_offset = -offset});
  }
  if (StackEntry beside; BesideTheSong(song_path, beside)) found.push_back(std::move(beside));
  return found;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return a == b || fs::equivalent(a, b, error);
}

SoundFontStack StackForSong(const std::string& song_path, const std::vector<std::string>& stack) {
  SoundFontStack out = SongSoundFonts(song_path);
  // One of the player's own beside the song stays where the player has it.
  std::erase_if(out, [&](const StackEntry& entry) {
    return std::any_of(stack.begin(), stack.end(),
                       [&](const std::string& path) { return SameFile(path, entry.path); });
  });
  for (const std::string& path : stack) out.push_back({.path = path});
  return out;
}

}  // namespace tessivo
