// tessivo-render: renders MIDI files to audio files with the player's built-in synthesizer, as
// the player plays them.

#include <fluidsynth.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player_choice.h"
#include "progress_report.h"
#include "render_batch.h"
#include "render_options.h"
#include "song_list.h"
#include "song_render.h"
#include "soundfont_search.h"

namespace {

using tessivo::render::ProgressStyle;
using tessivo::render::StreamReport;

// The signal that asks the program to stop; the workers then drop their unfinished files.
// Lock-free atomics are what a signal handler may write and other threads read.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  stop_signal = signal;
  stop_requested = true;
}

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The workers' reads and writes go on; they see the stop at their next chunk.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  // A reader of the messages that goes away must not end the program halfway through a file.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit fails with EFBIG, which the writer reports, removing its
  // temporary file, instead of ending the program halfway.
  std::signal(SIGXFSZ, SIG_IGN);
}

void QuietFluidSynth() {
  // The synth reports through its log (missing presets and the like); the program says itself
  // what went wrong.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
}

std::size_t TerminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// Where the SoundFonts come from, for the message should they fail.
enum class SoundFontSource { kNamed, kChosen, kFound };

// The stack the player uses, top first: the one named, else the one chosen in the player, else
// the one the player finds by itself; empty when there is none. The files are not touched here.
std::vector<std::string> ChooseSoundFonts(const std::vector<std::string>& named,
                                          SoundFontSource& source) {
  source = SoundFontSource::kNamed;
  if (!named.empty()) return named;
  source = SoundFontSource::kChosen;
  const std::vector<std::string> chosen =
      tessivo::ReadPlayerChoice(tessivo::PlayerChoicePath()).soundfonts;
  if (!chosen.empty()) return chosen;
  source = SoundFontSource::kFound;
  return tessivo::DefaultSoundFontStack();
}

// The synth with the stack loaded, read without blocking and given up at a stop; null with the
// message said when none of it can be had. Each SoundFont of the stack that cannot be loaded
// is said once, and the songs render with the rest.
std::unique_ptr<tessivo::RenderSynth> LoadSynth(const std::vector<std::string>& soundfonts,
                                                SoundFontSource source, int sample_rate) {
  std::string problem;
  // The player's effects, gain and polyphony: the render sounds as the player does.
  const tessivo::SynthEffects effects =
      tessivo::ReadPlayerChoice(tessivo::PlayerChoicePath()).effects;
  auto synth =
      tessivo::RenderSynth::Load(soundfonts, sample_rate, effects, &stop_requested, problem);
  if (synth) {
    for (const std::string& left_out : synth->Problems()) {
      std::fprintf(stderr, "tessivo-render: %s The songs render with the other SoundFonts.\n",
                   left_out.c_str());
    }
  }
  if (synth || stop_requested) return synth;
  if (source == SoundFontSource::kChosen) {
    problem +=
        " It is the SoundFont chosen in the player; choose another there, or name one "
        "with --soundfont FILE.";
  } else if (soundfonts.empty()) {
    problem += " Or name a SoundFont with --soundfont FILE.";
  }
  std::fprintf(stderr, "tessivo-render: %s\n", problem.c_str());
  return nullptr;
}

[[noreturn]] void EndByStopSignal(bool say) {
  if (say) std::fputs("tessivo-render: stopped; no song was left half-written.\n", stderr);
  // Ended by the signal, as the shell expects of a program it interrupted.
  const int signal = stop_signal;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  tessivo::render::ParsedOptions parsed =
      tessivo::render::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  const tessivo::render::Options& options = parsed.options;
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "tessivo-render: %s\nRun tessivo-render --help for the options.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(tessivo::render::kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("tessivo-render %s\n", TESSIVO_VERSION);
    return 0;
  }
  if (!options.directory.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(options.directory, error)) {
      std::fprintf(stderr, "tessivo-render: there is no folder \"%s\" for the audio files.\n",
                   options.directory.c_str());
      return 1;
    }
  }
  if (!options.files_from.empty()) {
    std::vector<std::string>& songs = parsed.options.songs;
    if (const std::string error = tessivo::render::ReadSongList(options.files_from, songs);
        !error.empty()) {
      std::fprintf(stderr, "tessivo-render: %s\n", error.c_str());
      return 1;
    }
    if (const std::string error = tessivo::render::CheckSongs(options); !error.empty()) {
      std::fprintf(stderr, "tessivo-render: %s\nRun tessivo-render --help for the options.\n",
                   error.c_str());
      return 2;
    }
  }

  QuietFluidSynth();
  StreamReport::Style style = StreamReport::Style::kQuiet;
  if (options.progress == ProgressStyle::kLine ||
      (options.progress == ProgressStyle::kAuto && isatty(STDERR_FILENO))) {
    style = StreamReport::Style::kLine;
  } else if (options.progress == ProgressStyle::kAuto) {
    style = StreamReport::Style::kPerFile;
  }
  StreamReport report(stderr, style, TerminalWidth());
  const int jobs =
      options.jobs > 0
          ? options.jobs
          : std::min(tessivo::render::kMaxJobs,
                     static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));

  InstallStopHandlers();
  const std::vector<tessivo::render::PlannedSong> planned = tessivo::render::PlanSongs(options);
  std::unique_ptr<tessivo::RenderSynth> synth;
  if (tessivo::render::AnyToRender(planned)) {
    SoundFontSource source{};
    const std::vector<std::string> soundfonts = ChooseSoundFonts(options.soundfonts, source);
    synth = LoadSynth(soundfonts, source, options.sample_rate);
    if (stop_requested) EndByStopSignal(style != StreamReport::Style::kQuiet);
    if (!synth) return 1;
    synth->ReadSamplesFor(tessivo::render::SongsToPlan(planned));
    if (stop_requested) EndByStopSignal(style != StreamReport::Style::kQuiet);
  }
  const tessivo::render::BatchResult result =
      tessivo::render::RenderBatch(planned, synth.get(), jobs, report, stop_requested);
  if (result.stopped) EndByStopSignal(style != StreamReport::Style::kQuiet);
  return result.failed > 0 ? 1 : 0;
}
