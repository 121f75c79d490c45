#include "song_render.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "song_events.h"
#include "song_file.h"
#include "synth_output.h"
#include "synth_settings.h"
#include "transport.h"

namespace tessivo {
namespace {

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

RenderResult Failed(std::string error, RenderOutcome outcome = RenderOutcome::kFailed) {
  return {outcome, std::move(error), 0, 0};
}

struct SettingsDeleter {
  void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};

// FluidSynth fills its shared tables when the first synth is made, and marks them filled before
// it has: a second synth made meanwhile may find them half-filled. Synths are made one at a
// time, also when several songs render at once.
std::mutex synth_creation;

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string NotASoundFont(const std::string& path) {
  return "The SoundFont " + Quoted(path) + " cannot be loaded: it is not a SoundFont.";
}

bool Loud(float sample) {
  return std::abs(sample) > kSilenceLevel;
}

}  // namespace

std::string SoundFontFileProblem(const std::string& path) {
  if (path.empty()) {
    return "No General MIDI SoundFont was found. Install the package fluid-soundfont-gm (or "
           "timgm6mb-soundfont).";
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return "Cannot open the SoundFont " + Quoted(path) + ": " + std::strerror(errno) + ".";
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char header[12] = {};
  const bool read = regular && pread(fd, header, sizeof header, 0) == sizeof header;
  close(fd);
  if (!regular) return "The SoundFont " + Quoted(path) + " is not a file.";
  // The kinds the synthesizer loads are RIFF files of the form "sfbk" (SF2, SF3) or "DLS ";
  // its loaders are not given anything else, which they would complain of on the terminal.
  const bool soundfont =
      read && std::memcmp(header, "RIFF", 4) == 0 &&
      (std::memcmp(header + 8, "sfbk", 4) == 0 || std::memcmp(header + 8, "DLS ", 4) == 0);
  if (!soundfont) return NotASoundFont(path);
  return {};
}

std::string FormatAudioLength(double seconds) {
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

std::int64_t FramesFor(std::int64_t micros, int sample_rate) {
  return (micros * sample_rate + 999'999) / 1'000'000;
}

RenderResult RenderSong(const RenderRequest& request, const RenderMonitor& monitor) {
  auto song = std::make_shared<SongEvents>();
  {
    std::vector<std::uint8_t> bytes;
    if (std::string error = ReadSongFile(request.song, bytes); !error.empty()) {
      return Failed(std::move(error));
    }
    if (std::string error = ReadSong(request.song, bytes, *song); !error.empty()) {
      return Failed(std::move(error));
    }
  }
  if (SameFile(request.song, request.target)) {
    return Failed("Cannot render " + Quoted(request.song) + " into itself.");
  }

  const int rate = request.format.sample_rate;
  const std::int64_t song_frames = FramesFor(song->length_micros, rate);
  const auto tail_frames = static_cast<std::int64_t>(kMaxTailSeconds * rate);
  const auto hold_frames = static_cast<std::int64_t>(kSilenceHoldSeconds * rate);
  const std::int64_t cap = song_frames + tail_frames;

  AudioFileWriter writer;
  if (std::string error = writer.Open(request.target, request.format, cap); !error.empty()) {
    return Failed(std::move(error));
  }

  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
  {
    std::lock_guard lock(synth_creation);
    settings.reset(new_fluid_settings());
    if (settings) {
      ApplySynthSettings(settings.get(), rate);
      synth.reset(new_fluid_synth(settings.get()));
    }
  }
  if (!synth) return Failed("The synthesizer cannot start.");
  if (std::string problem = SoundFontFileProblem(request.soundfont); !problem.empty()) {
    return Failed(std::move(problem), RenderOutcome::kSoundFontFailed);
  }
  if (fluid_synth_sfload(synth.get(), request.soundfont.c_str(), 1) == FLUID_FAILED) {
    return Failed(NotASoundFont(request.soundfont), RenderOutcome::kSoundFontFailed);
  }

  Transport transport;
  transport.Load(song);
  transport.Play();
  SynthOutput output(synth.get(), rate);

  std::vector<float> left(kRenderChunkFrames), right(kRenderChunkFrames);
  std::vector<float> pending;  // interleaved frames from `written` on, kept until it is known
                               // whether they are the release or trailing silence
  std::int64_t rendered = 0, written = 0;
  std::int64_t heard_until = song_frames;  // the end of the last loud frame of the release
  bool ended = false;

  const auto write_until = [&](std::int64_t end) {
    const auto count = static_cast<std::size_t>(end - written) * kAudioChannels;
    std::string error = writer.Write(std::span<const float>(pending).first(count));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
    written = end;
    return error;
  };

  while (rendered < cap) {
    // The transport ends the song by itself; a song still going at the cap stops there.
    const auto frames =
        static_cast<std::size_t>(std::min<std::int64_t>(kRenderChunkFrames, cap - rendered));
    const std::span<float> l(left.data(), frames), r(right.data(), frames);
    if (output.Render(transport, l, r)) ended = true;
    for (std::size_t i = 0; i < frames; ++i) {
      pending.push_back(l[i]);
      pending.push_back(r[i]);
      const std::int64_t frame = rendered + static_cast<std::int64_t>(i);
      if (frame >= song_frames && (Loud(l[i]) || Loud(r[i]))) heard_until = frame + 1;
    }
    rendered += static_cast<std::int64_t>(frames);

    const std::int64_t keep = std::min(rendered, heard_until);
    if (keep > written) {
      if (std::string error = write_until(keep); !error.empty()) return Failed(std::move(error));
    }
    if (monitor && !monitor(std::min(rendered, song_frames), song_frames)) {
      return {RenderOutcome::kCancelled, {}, 0, song_frames};
    }
    if (ended && rendered - heard_until >= hold_frames) break;
  }
  // What is still pending, after the last loud frame, is silence and stays out.
  if (std::string error = writer.Commit(); !error.empty()) return Failed(std::move(error));
  return {RenderOutcome::kRendered, {}, written, song_frames};
}

}  // namespace tessivo
