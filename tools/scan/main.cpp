// tessivo-scan: analyses MIDI files as the player does before it plays them.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scan_report.h"
#include "song_state.h"

namespace {

constexpr const char* kUsage =
    "usage: tessivo-scan [--json] FILE...\n"
    "Analyses each MIDI file as Tessivo does before it plays it and prints a summary,\n"
    "or with --json one JSON object per file per line.\n";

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
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!options_done && argument == "--json") {
      json = true;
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
  if (!tessivo::AllocateMidiFileBuffer()) {
    std::fputs("tessivo-scan: not enough memory for the song buffer\n", stderr);
    return 1;
  }
  tessivo::ClearSegmentTables();
  for (const std::string& file : files) {
    const tessivo::scan::Report report = tessivo::scan::ScanFile(file);
    const std::string text =
        json ? tessivo::scan::ToJson(report) + "\n" : tessivo::scan::ToSummary(report);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) break;
  }
  return Finish(0);
}
