#pragma once
// tessivo-render's command line, read into options or a usage error; and the audio file each
// song goes to.

#include <optional>
#include <string>
#include <vector>

#include "audio_file.h"
#include "song_list.h"
#include "song_render.h"

namespace tessivo::render {

// Songs rendered at once at most.
inline constexpr int kMaxJobs = 64;
// The longest --max-length: past it a mistake is likelier than a song.
inline constexpr double kMaxLengthLimitSeconds = 1'000 * 3'600.0;

enum class ProgressStyle {
  kAuto,   // a progress line on a terminal, else a line per finished file
  kLine,   // --progress: the progress line, also when not on a terminal
  kQuiet,  // --quiet: nothing but the errors
};

struct Options {
  std::string output;                    // -o: the one song's audio file
  std::string directory;                 // -d: the folder for every song's audio file
  std::optional<AudioContainer> format;  // --format
  std::optional<SampleFormat> bits;      // --bits
  int sample_rate = 44'100;
  // --soundfont, each time given, top first; empty: the player's stack, or the default one.
  std::vector<std::string> soundfonts;
  int tempo_percent = 100;                        // --tempo
  int transpose = 0;                              // --transpose, in semitones
  int jobs = 0;                                   // -j; 0: one per core
  double max_seconds = kDefaultMaxRenderSeconds;  // --max-length
  std::string files_from;                         // --files-from: a list of songs, "-" for stdin
  bool skip_existing = false;                     // --skip-existing
  std::optional<Shard> shard;                     // --shard K/N
  ProgressStyle progress = ProgressStyle::kAuto;
  bool help = false;
  bool version = false;
  std::vector<std::string> songs;
};

struct ParsedOptions {
  Options options;
  std::string error;  // a usage error, for the user; empty when the command line is right
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

// Where a song goes and in what format, or why it is not rendered.
struct PlannedSong {
  std::string song;
  std::string target;
  AudioFormat format;
  double max_seconds = kDefaultMaxRenderSeconds;
  std::string error;
  bool skipped = false;  // --skip-existing: its audio file is there already
  int tempo_percent = 100;
  int transpose = 0;
};

// What the options say of the songs once --files-from is read into `options.songs`; "" or the
// usage error.
std::string CheckSongs(const Options& options);

// One entry per song of the shard, in the command line's order. A song whose audio file would
// be the same as an earlier song's is not rendered: two songs never write one file.
std::vector<PlannedSong> PlanSongs(const Options& options);

extern const char* const kUsage;

}  // namespace tessivo::render
