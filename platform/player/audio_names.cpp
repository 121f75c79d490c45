// The names of the audio files' formats and lengths, as the export dialog shows them: apart
// from the writer, so that the window has them without libsndfile (see synth_module.h).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio_file.h"
#include "song_render.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// ContainerNamed compares in lower case, so "WAV" and "Wav" both match. The cast to unsigned char
// is needed because std::tolower is undefined for the negative values that non-ASCII bytes can
// have.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::optional<AudioContainer> ContainerNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "wav") return AudioContainer::kWav;
  if (lower == "flac") return AudioContainer::kFlac;
  if (lower == "ogg") return AudioContainer::kOgg;
  return std::nullopt;
}

std::optional<AudioContainer> ContainerForPath(std::string_view path) {
  const std::string extension = fs::path(path).extension().string();
  // The extension comes with its dot: "song" gives an empty string and "song." gives just ".", so
  // fewer than two characters name no format.
  if (extension.size() < 2) return std::nullopt;
  return ContainerNamed(std::string_view(extension).substr(1));
}

std::string_view ContainerExtension(AudioContainer container) {
  switch (container) {
    case AudioContainer::kWav:
      return "wav";
    case AudioContainer::kFlac:
      return "flac";
    case AudioContainer::kOgg:
      return "ogg";
  }
  return "wav";
}

std::string FormatAudioLength(double seconds) {
  // Rounded to tenths before it is split, so that a carry reaches the minutes: 59.96 s becomes 600
  // tenths and reads "1:00.0", not "0:60.0". Negative lengths count as 0. With hours, 3661.2 s
  // becomes 36612 tenths and reads "1:01:01.2".
  const auto tenths = static_cast<long long>(std::llround(std::max(0.0, seconds) * 10));
  const long long hours = tenths / 36'000;
  const long long minutes = tenths / 600 % 60;
  const double rest = static_cast<double>(tenths % 600) / 10;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%04.1f", hours, minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%04.1f", minutes, rest);
  }
  return text;
}

}  // namespace tessivo
