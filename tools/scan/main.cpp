// tessivo-scan: analyses MIDI files as the player does before it plays them.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan_report.h"
#include "song_state.h"
#include "soundfont_lookup.h"

namespace {

constexpr const char* kUsage =
    "usage: tessivo-scan [--json] [--sounding | --soundfont SOUNDFONT...] FILE...\n"
    "Analyses each MIDI file as Tessivo does before it plays it and prints a summary,\n"
    "or with --json one JSON object per file per line. With --soundfont, every channel\n"
    "row also tells what the built-in synthesizer plays with those SoundFonts: give it\n"
    "several times for a stack, the first on top. With --sounding, the same with the\n"
    "player's own SoundFonts: the stack chosen in the player, else the default stack.\n"
    "Either way a SoundFont beside the song goes on top for that song, as in the player.\n";

constexpr int kOutputFailed = 1;

// The report is the program's result: output that did not reach its file (a full disk, a
// device that refuses it) fails the run, with the system's reason.
int Finish(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || std::fclose(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "tessivo-scan: cannot write the output: %s\n", std::strerror(error));
    return kOutputFailed;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool players = false;
  std::vector<std::string> soundfonts;
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!options_done && argument == "--json") {
      json = true;
    } else if (!options_done && argument == "--sounding") {
      players = true;
    } else if (!options_done && argument == "--soundfont") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "tessivo-scan: --soundfont needs a file\n%s", kUsage);
        return 2;
      }
      soundfonts.push_back(argv[++i]);
    } else if (!options_done && (argument == "--help" || argument == "-h")) {
      std::fputs(kUsage, stdout);
      return Finish(0);
    } else if (!options_done && argument == "--") {
      options_done = true;
    } else if (!options_done && argument.size() > 1 && argument[0] == '-') {
      std::fprintf(stderr, "tessivo-scan: unknown option %s\n%s", argument.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (players && !soundfonts.empty()) {
    std::fprintf(stderr,
                 "tessivo-scan: --sounding takes the player's SoundFonts, --soundfont names "
                 "others: give one of them\n%s",
                 kUsage);
    return 2;
  }
  if (players) {
    std::string error;
    soundfonts = tessivo::scan::PlayerSoundFonts(error);
    if (soundfonts.empty()) {
      std::fprintf(stderr, "tessivo-scan: %s\n", error.c_str());
      return 2;
    }
  }
  std::unique_ptr<tessivo::scan::SoundingLookup> sounding;
  if (!soundfonts.empty()) {
    std::string error;
    std::string problems;
    sounding = tessivo::scan::OpenSoundFonts(soundfonts, error, problems);
    if (!sounding) {
      std::fprintf(stderr, "tessivo-scan: %s\n", error.c_str());
      return 2;
    }
    // The rest of the stack answers; what is missing from it is said once.
    if (!problems.empty()) std::fprintf(stderr, "tessivo-scan: %s", problems.c_str());
  }
  if (!tessivo::AllocateMidiFileBuffer()) {
    std::fputs("tessivo-scan: not enough memory for the song buffer\n", stderr);
    return 1;
  }
  // No ClearSegmentTables: LoadSong readies every segment a song has, and the report reads no
  // other, so the rest of the 1.3 MB of segment tables is never touched.
  for (const std::string& file : files) {
    const auto write = [](std::string_view text) {
      return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    };
    if (json) {
      if (!tessivo::scan::WriteJson(file, sounding.get(), write)) break;
    } else if (!write(tessivo::scan::ToSummary(tessivo::scan::ScanFile(file, sounding.get())))) {
      break;
    }
  }
  return Finish(0);
}
