/*
 * Turns the command line into Options, and the Options into the list of songs to render with their
 * audio files. ParseOptions matches each argument against a table, has Apply convert and store the
 * value, and lets Check judge the options together at the end; the first error ends the parsing.
 * Errors travel as text, with "" for none. When songs also come from a list file, they have to be
 * added to the options and CheckSongs called before PlanSongs, because Check leaves that test out
 * then.
 */
#include "render_options.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <map>
#include <string_view>

#include "note_ledger.h"
#include "tempo_clock.h"

namespace tessivo::render {

// The ranges are spelled out here as text, while Apply compares with constants such as kMaxJobs
// and kMaxShards; a limit that changes has to change in both places.
const char* const kUsage =
    "usage: tessivo-render [-o OUT | -d DIR] [--format wav|flac|ogg] [--rate HZ]\n"
    "                      [--bits 16|24|32f] [--soundfont FILE]... [--tempo PERCENT]\n"
    "                      [--transpose SEMITONES] [-j N] [--max-length TIME]\n"
    "                      [--files-from LIST] [--skip-existing] [--shard K/N]\n"
    "                      [--progress | --quiet] FILE...\n"
    "Renders MIDI files to audio files with Tessivo's built-in synthesizer, as the player\n"
    "plays them.\n"
    "  -o, --output OUT       the one song's audio file; its extension (.wav, .flac, .ogg) is\n"
    "                         the format\n"
    "  -d, --directory DIR    every song's audio file in DIR, named after the song (without -o\n"
    "                         or -d, beside the song)\n"
    "  --format FORMAT        wav, flac or ogg (default: OUT's extension, else wav)\n"
    "  --rate HZ              the sample rate, 8000 to 96000 (default 44100)\n"
    "  --bits BITS            16 or 24, or 32f for 32-bit floating point in WAV (default 16;\n"
    "                         none for ogg)\n"
    "  --soundfont FILE       a SoundFont; give it several times for a stack, the first on top\n"
    "                         (default: the player's SoundFonts, else the system's GS\n"
    "                         SoundFont over its General MIDI one); a SoundFont beside a song\n"
    "                         goes on top for that song, as in the player\n"
    "  --tempo PERCENT        the song's tempo, 25 to 400 % of its own (default 100)\n"
    "  --transpose SEMITONES  every melodic channel moved, -24 to +24 (default 0; drums stay)\n"
    "  -j, --jobs N           songs rendered at once, 1 to 64 (default: one per core)\n"
    "  --max-length TIME      refuse songs longer than TIME: seconds, or 90m, 4h, 1:30:00\n"
    "                         (default 4h)\n"
    "  --files-from LIST      the songs named in the file LIST too (\"-\": standard input),\n"
    "                         one a line, or separated by NUL characters\n"
    "  --skip-existing        leave out songs whose audio file exists (a file is only ever\n"
    "                         there complete)\n"
    "  --shard K/N            render only the K-th of N shares of the songs, chosen by their\n"
    "                         names as given, the same on every machine\n"
    "  --progress             the progress line, also when standard error is not a terminal\n"
    "  -q, --quiet            nothing but error messages\n"
    "  -h, --help             this text\n"
    "  --version              the version\n"
    "Exit status: 0 when every song was rendered, 1 when some were not, 2 on usage errors.\n";

namespace {

namespace fs = std::filesystem;

// A new option needs an entry here, a row in kOptionTable and a case in Apply. Without the case
// Apply would fall through to its last return and accept the option with no effect.
enum class Id {
  kOutput,
  kDirectory,
  kFormat,
  kRate,
  kBits,
  kSoundFont,
  kTempo,
  kTranspose,
  kJobs,
  kMaxLength,
  kFilesFrom,
  kSkipExisting,
  kShard,
  kProgress,
  kQuiet,
  kHelp,
  kVersion
};

struct OptionSpec {
  std::string_view short_name;  // "" when there is none
  std::string_view long_name;
  Id id;
  // When false, a value joined to the name matches no row: "--quiet=1" ends as an unknown option.
  bool takes_value;
};

// The first matching row wins. The order is free as long as no short name begins another, since a
// long name has to match whole or be followed by "=".
constexpr std::array kOptionTable = {
    OptionSpec{"-o", "--output", Id::kOutput, true},
    OptionSpec{"-d", "--directory", Id::kDirectory, true},
    OptionSpec{"", "--format", Id::kFormat, true},
    OptionSpec{"", "--rate", Id::kRate, true},
    OptionSpec{"", "--bits", Id::kBits, true},
    OptionSpec{"", "--soundfont", Id::kSoundFont, true},
    OptionSpec{"", "--tempo", Id::kTempo, true},
    OptionSpec{"", "--transpose", Id::kTranspose, true},
    OptionSpec{"-j", "--jobs", Id::kJobs, true},
    OptionSpec{"", "--max-length", Id::kMaxLength, true},
    OptionSpec{"", "--files-from", Id::kFilesFrom, true},
    OptionSpec{"", "--skip-existing", Id::kSkipExisting, false},
    OptionSpec{"", "--shard", Id::kShard, true},
    OptionSpec{"", "--progress", Id::kProgress, false},
    OptionSpec{"-q", "--quiet", Id::kQuiet, false},
    OptionSpec{"-h", "--help", Id::kHelp, false},
    OptionSpec{"", "--version", Id::kVersion, false},
};

// Reads a whole decimal number or gives none. std::from_chars takes no leading plus, so "+12"
// loses it first, while a lone "+" is kept and then fails.
std::optional<int> Integer(std::string_view text) {
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is compared too, because from_chars stops happily at the first foreign character:
  // "12x" would otherwise count as 12. A number too large for int comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "90", "90s", "90m", "4h", "1:30", "1:30:00": seconds, or none.
std::optional<double> Duration(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  if (text.back() == 's' || text.back() == 'm' || text.back() == 'h') {
    unit = text.back() == 'h' ? 3'600 : text.back() == 'm' ? 60 : 1;
    text.remove_suffix(1);
    // A unit applies to a single number; with fields, as in "1:30m", it would be unclear what it
    // multiplies.
    if (text.find(':') != std::string_view::npos) return std::nullopt;
  }
  double seconds = 0;
  int fields = 0;
  // Each further field multiplies what came before by 60: "1:30:00" goes from 1 to 90 to 5400
  // seconds. A single field takes one pass and is then scaled by the unit, so "1.5h" is 1.5 * 3600
  // = 5400.
  for (;;) {
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The first field may be 60 or more, the later ones may not: "90:00" is 5400 seconds, "1:75"
    // is refused. An empty field, as after the colon in "1:", is refused as well.
    if (error != std::errc() || end != field.data() + field.size() || field.empty() || value < 0 ||
        (fields > 0 && value >= 60)) {
      return std::nullopt;
    }
    seconds = seconds * 60 + value;
    // Counted after the field was checked, so that fields is still 0 for the first one; a fourth
    // field ends here.
    if (++fields > 3) return std::nullopt;
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return seconds * unit;
}

// Sets one option from its value; "" or the usage error.
std::string Apply(const OptionSpec& spec, std::string_view name, const std::string& value,
                  Options& options) {
  // Made from the value as typed, before a percent sign is taken off, so that the message shows
  // what the user wrote.
  const std::string quoted = "\"" + value + "\"";
  switch (spec.id) {
    case Id::kOutput:
      if (value.empty()) return std::string(name) + " needs a file name";
      options.output = value;
      return {};
    case Id::kDirectory:
      if (value.empty()) return std::string(name) + " needs a folder";
      options.directory = value;
      return {};
    case Id::kFormat:
      // Stays empty unless given, which lets Check tell a chosen format from the WAV default and
      // compare it with the extension of the output.
      options.format = ContainerNamed(value);
      if (!options.format) return "unknown format " + quoted + ": use wav, flac or ogg";
      return {};
    case Id::kRate: {
      const std::optional<int> rate = Integer(value);
      if (!rate || *rate < kMinSampleRate || *rate > kMaxSampleRate) {
        return "the sample rate " + quoted + " is not a number of Hz from " +
               std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate);
      }
      options.sample_rate = *rate;
      return {};
    }
    case Id::kBits:
      if (value == "16") {
        options.bits = SampleFormat::kPcm16;
      } else if (value == "24") {
        options.bits = SampleFormat::kPcm24;
      } else if (value == "32f") {
        options.bits = SampleFormat::kFloat32;
      } else {
        return "unknown sample format " + quoted + ": use 16, 24 or 32f";
      }
      return {};
    case Id::kSoundFont:
      if (value.empty()) return std::string(name) + " needs a file name";
      // Added at the end, so the order of the command line is kept; it is the order of the stack,
      // the first on top.
      options.soundfonts.push_back(value);
      return {};
    case Id::kTempo: {
      std::string_view number = value;
      // "150%" is read as 150. A lone "%" is left as it is and fails in Integer.
      if (number.size() > 1 && number.back() == '%') number.remove_suffix(1);
      const std::optional<int> tempo = Integer(number);
      if (!tempo || *tempo < kMinTempoPercent || *tempo > kMaxTempoPercent) {
        return "the tempo " + quoted + " is not a percentage from " +
               std::to_string(kMinTempoPercent) + " to " + std::to_string(kMaxTempoPercent);
      }
      options.tempo_percent = *tempo;
      return {};
    }
    case Id::kTranspose: {
      const std::optional<int> semitones = Integer(value);
      if (!semitones || *semitones < -kMaxTranspose || *semitones > kMaxTranspose) {
        return "the transposition " + quoted + " is not a number of semitones from -" +
               std::to_string(kMaxTranspose) + " to +" + std::to_string(kMaxTranspose);
      }
      options.transpose = *semitones;
      return {};
    }
    case Id::kJobs: {
      const std::optional<int> jobs = Integer(value);
      if (!jobs || *jobs < 1 || *jobs > kMaxJobs) {
        return "the number of songs at once " + quoted + " is not from 1 to " +
               std::to_string(kMaxJobs);
      }
      options.jobs = *jobs;
      return {};
    }
    case Id::kMaxLength: {
      const std::optional<double> seconds = Duration(value);
      if (!seconds || *seconds <= 0 || *seconds > kMaxLengthLimitSeconds) {
        return "the longest song " + quoted +
               " is not a length such as 3600, 90m, 4h or 1:30:00, at most 1000h";
      }
      options.max_seconds = *seconds;
      return {};
    }
    case Id::kFilesFrom:
      if (value.empty()) return std::string(name) + " needs a file name, or - for standard input";
      // A second list is refused, whereas a second --output or --rate replaces the first. As an
      // empty name was turned away above, an empty files_from means that none was given.
      if (!options.files_from.empty()) return std::string(name) + " is given twice";
      options.files_from = value;
      return {};
    case Id::kSkipExisting:
      options.skip_existing = true;
      return {};
    case Id::kShard: {
      const std::size_t slash = value.find('/');
      const std::optional<int> k = Integer(std::string_view(value).substr(0, slash));
      // The missing slash needs its own test: npos + 1 wraps to 0, so a plain "3" would be read
      // for both numbers and pass as 3/3.
      const std::optional<int> n = slash == std::string::npos
                                       ? std::nullopt
                                       : Integer(std::string_view(value).substr(slash + 1));
      if (!k || !n || *n < 1 || *n > kMaxShards || *k < 1 || *k > *n) {
        return "the share " + quoted +
               " is not K/N with 1 <= K <= N <= " + std::to_string(kMaxShards);
      }
      options.shard = Shard{*k, *n};
      return {};
    }
    case Id::kProgress:
    case Id::kQuiet: {
      const ProgressStyle style =
          spec.id == Id::kQuiet ? ProgressStyle::kQuiet : ProgressStyle::kLine;
      // kAuto stands for no choice yet. The same option twice is fine, and the two together are
      // refused in either order.
      if (options.progress != ProgressStyle::kAuto && options.progress != style) {
        return "--progress and --quiet exclude each other";
      }
      options.progress = style;
      return {};
    }
    case Id::kHelp:
      // Parsing goes on after this, so a wrong option later on the line is still an error.
      options.help = true;
      return {};
    case Id::kVersion:
      options.version = true;
      return {};
  }
  return {};
}

// The extension of the output comes first, then --format, then WAV. Check and PlanSongs both ask
// here, so the format that was checked is the one planned.
AudioContainer ContainerFor(const Options& options) {
  if (!options.output.empty()) {
    if (const auto by_name = ContainerForPath(options.output)) return *by_name;
  }
  return options.format.value_or(AudioContainer::kWav);
}

// What the options say together; "" or the usage error.
std::string Check(const Options& options) {
  // Help and the version need no song, so "--help" alone must not end in the complaint that no
  // file was given.
  if (options.help || options.version) return {};
  // With a list the songs are not all known yet, and "-o out.wav --files-from LIST" would fail for
  // having none.
  if (options.files_from.empty()) {
    if (const std::string problem = CheckSongs(options); !problem.empty()) return problem;
  }
  if (!options.output.empty() && !options.directory.empty()) {
    return "-o and -d exclude each other: -o names one file, -d a folder for them all";
  }
  if (!options.output.empty() && options.format) {
    const auto by_name = ContainerForPath(options.output);
    // An extension that names no container contradicts nothing; --format then decides in
    // ContainerFor.
    if (by_name && *by_name != *options.format) {
      return "--format " + std::string(ContainerExtension(*options.format)) +
             " does not agree with the extension of \"" + options.output + "\"";
    }
  }
  const AudioContainer container = ContainerFor(options);
  // Asks whether --bits was given, not which value it has: "--bits 16" is refused for Ogg too,
  // although 16 is the default elsewhere.
  if (container == AudioContainer::kOgg && options.bits) {
    return "Ogg Vorbis has no sample format: leave out --bits";
  }
  const AudioFormat format{container, options.sample_rate,
                           options.bits.value_or(SampleFormat::kPcm16)};
  if (const std::string problem = FormatProblem(format); !problem.empty()) return problem;
  return {};
}

}  // namespace

std::string CheckSongs(const Options& options) {
  if (options.songs.empty() && options.files_from.empty()) return "no MIDI file given";
  if (!options.output.empty() && options.songs.size() > 1) {
    return "-o names the audio file of one song; for several songs use -d DIR";
  }
  // Reached without songs only when a list was given, as the first test has returned otherwise;
  // hence the wording. Without -o an empty list passes, and the plan is then empty.
  if (!options.output.empty() && options.songs.empty()) {
    return "-o names the audio file of one song, and the list names none";
  }
  return {};
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is shorter than two characters and so counts as a song's name. After "--" every
    // argument does, which is how a file whose name begins with a dash can be given.
    if (options_done || argument.size() < 2 || argument[0] != '-') {
      if (argument.empty()) {
        parsed.error = "an empty file name";
        return parsed;
      }
      options.songs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_done = true;
      continue;
    }
    const OptionSpec* found = nullptr;
    // The whole argument at first; the forms with a joined value cut it down to the option, so
    // that messages name "--rate" and not "--rate=5".
    std::string name = argument;
    std::optional<std::string> value;
    for (const OptionSpec& spec : kOptionTable) {
      if (argument == spec.long_name || (!spec.short_name.empty() && argument == spec.short_name)) {
        found = &spec;
      } else if (spec.takes_value && argument.starts_with(std::string(spec.long_name) + "=")) {
        found = &spec;
        name = spec.long_name;
        // For "--rate=48000" the name has 6 characters, so the value starts at 7. "--output="
        // gives an empty value, not a missing one: the next argument is left alone and Apply
        // refuses the empty name.
        value = argument.substr(spec.long_name.size() + 1);
      } else if (spec.takes_value && !spec.short_name.empty() &&
                 argument.starts_with(spec.short_name) && argument[1] != '-') {
        found = &spec;  // "-j4", "-oout.wav"
        name = spec.short_name;
        value = argument.substr(spec.short_name.size());
      }
      if (found) break;
    }
    if (!found) {
      parsed.error = "unknown option " + argument;
      return parsed;
    }
    if (found->takes_value && !value) {
      if (i + 1 >= arguments.size()) {
        parsed.error = name + " needs a value";
        return parsed;
      }
      // Taken whatever it looks like, so that "--transpose -5" and "--files-from -" work; the
      // increment keeps the loop from reading it again as an argument.
      value = arguments[++i];
    }
    parsed.error = Apply(*found, name, value.value_or(""), options);
    if (!parsed.error.empty()) return parsed;
  }
  // Only now are all options known: -o and --format may come in either order.
  parsed.error = Check(options);
  return parsed;
}

// Gives one entry for each song of this share, in the order given. A song that cannot be rendered
// or is left out keeps its entry, with its error or its skipped mark, so that RenderBatch can
// report and count it.
std::vector<PlannedSong> PlanSongs(const Options& options) {
  std::vector<PlannedSong> planned;
  std::map<fs::path, std::string> writers;  // each audio file and the song that writes it
  const AudioContainer container = ContainerFor(options);
  const AudioFormat format{container, options.sample_rate,
                           options.bits.value_or(SampleFormat::kPcm16)};
  const std::string extension = "." + std::string(ContainerExtension(container));
  for (const std::string& song : options.songs) {
    // Songs of other shares get no entry, so they count neither as skipped nor as failed.
    if (options.shard && !InShard(song, *options.shard)) continue;
    PlannedSong entry{song, {}, format, options.max_seconds, {}};
    entry.tempo_percent = options.tempo_percent;
    entry.transpose = options.transpose;
    const fs::path path(song);
    if (!options.output.empty()) {
      entry.target = options.output;
    } else if (!options.directory.empty()) {
      // Only the last extension is replaced: "music/a.b.mid" becomes "a.b.flac" in the folder. The
      // song's own folder is dropped, so songs from different folders can meet at one target.
      entry.target = (fs::path(options.directory) / (path.stem().string() + extension)).string();
    } else {
      // A song named without a folder has an empty parent path, and the target is then a bare file
      // name too.
      entry.target = (path.parent_path() / (path.stem().string() + extension)).string();
    }
    std::error_code error;
    // Different spellings of one path have to give the same key: "out/../a.wav" and "a.wav" both
    // become the absolute path of a.wav. This works on the text alone and does not follow symbolic
    // links.
    fs::path key = fs::absolute(entry.target, error).lexically_normal();
    if (error) key = fs::path(entry.target).lexically_normal();
    // The first song keeps the file and a later one gets the error. With -d out, "a/x.mid" and
    // "b/x.mid" both lead to "out/x.wav", and the second would overwrite the first; a song given
    // twice ends here as well.
    if (const auto earlier = writers.find(key); earlier != writers.end()) {
      entry.error = "Not rendered \"" + song + "\": its audio file \"" + entry.target +
                    "\" is that of \"" + earlier->second + "\" already.";
    } else {
      writers.emplace(key, song);
      struct stat info {};
      // The file system is asked only with --skip-existing. Only a regular file counts as done,
      // and a stat that fails leaves the song to be rendered.
      entry.skipped =
          options.skip_existing && stat(entry.target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    planned.push_back(std::move(entry));
  }
  return planned;
}

}  // namespace tessivo::render
