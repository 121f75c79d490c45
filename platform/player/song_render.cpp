#include "song_render.h"

#include "stack_soundfont.h"

#include <fcntl.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "song_events.h"
#include "song_file.h"
#include "song_presets.h"
#include "song_soundfonts.h"
#include "soundfont_file.h"
#include "stack_entry_load.h"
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

std::int64_t FramesFor(std::int64_t micros, int sample_rate) {
  return (micros * sample_rate + 999'999) / 1'000'000;
}

namespace {

// Bytes a WAV file of `frames` takes at most, its header and chunks counted generously.
std::int64_t WavBytes(const AudioFormat& format, std::int64_t frames) {
  constexpr std::int64_t kHeaderBytes = 4096;
  const std::int64_t sample_bytes = format.sample == SampleFormat::kPcm16   ? 2
                                    : format.sample == SampleFormat::kPcm24 ? 3
                                                                            : 4;
  return frames * kAudioChannels * sample_bytes + kHeaderBytes;
}

std::string ByteCount(std::int64_t bytes) {
  char text[32];
  if (bytes >= 1'000'000'000) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

// "" when the target's file system has room for `bytes`, else why not; a file system that
// cannot say is given the benefit of the doubt.
std::string RoomProblem(const std::string& target, std::int64_t bytes) {
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0) return {};
  const auto free_bytes = static_cast<std::int64_t>(
      std::min<unsigned long long>(static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize,
                                   std::numeric_limits<std::int64_t>::max()));
  if (bytes <= free_bytes) return {};
  return "Cannot write " + Quoted(target) + ": it may take " + ByteCount(bytes) +
         " and its disk has " + ByteCount(free_bytes) + " free.";
}

// The synth for a song once the song is read and its file open; null with `failure` set when
// there is none.
using SynthSource = std::function<RenderSynth*(RenderResult& failure)>;

RenderResult Render(const RenderRequest& request, const RenderMonitor& monitor,
                    const SynthSource& synth_for_song, const TemporaryNotice& temporary = {}) {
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
  // The song lasts as long as it plays at its tempo.
  const std::int64_t song_frames = FramesFor(
      ClockAnchor{0, 0, std::clamp(request.tempo_percent, kMinTempoPercent, kMaxTempoPercent)}
          .OutputAt(song->length_micros),
      rate);
  const auto tail_frames = static_cast<std::int64_t>(kMaxTailSeconds * rate);
  const auto hold_frames = static_cast<std::int64_t>(kSilenceHoldSeconds * rate);
  const std::int64_t cap = song_frames + tail_frames;
  if (static_cast<double>(cap) > request.max_seconds * rate) {
    RenderResult refused = Failed("Not rendered " + Quoted(request.song) + ": it lasts " +
                                  FormatAudioLength(static_cast<double>(song_frames) / rate) +
                                  ", longer than the limit of " +
                                  FormatAudioLength(request.max_seconds) + " for a song.");
    refused.too_long = true;
    return refused;
  }
  if (request.format.container == AudioContainer::kWav) {
    if (std::string problem = RoomProblem(request.target, WavBytes(request.format, cap));
        !problem.empty()) {
      return Failed(std::move(problem));
    }
  }

  AudioFileWriter writer;
  if (std::string error = writer.Open(request.target, request.format, cap, temporary);
      !error.empty()) {
    return Failed(std::move(error));
  }
  RenderResult failure;
  RenderSynth* const render_synth = synth_for_song(failure);
  if (!render_synth) return failure;
  fluid_synth_t* const synth = render_synth->Synth();
  // The samples of a preset first selected in the song are read here, as the load was.
  const SoundFontReads reads(render_synth->Reads());
  std::string notice = render_synth->AddSongSoundFonts(request.song);
  // The player's choice of voices, as the player makes it.
  const std::shared_ptr<const VoiceResolver> output_resolver = render_synth->Resolver();

  Transport transport;
  transport.SetTempo(request.tempo_percent);
  transport.SetTranspose(request.transpose);
  transport.Load(song);
  transport.Play();
  SynthOutput output(synth, rate);
  output.Voices().SetResolver(output_resolver);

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
  return {RenderOutcome::kRendered, {}, written, song_frames, false, std::move(notice)};
}

}  // namespace

RenderSynth::~RenderSynth() {
  // FluidSynth's DLS loader may read an embedded bank by its name until the synth is gone.
  std::vector<std::shared_ptr<const EmbeddedBankFile>> banks;
  for (const StackEntryLoad& load : song_soundfonts_) banks.push_back(load.bank);
  // The SoundFonts before the synth goes.
  song_soundfonts_.clear();
  stack_.clear();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

namespace {

// Why the SoundFont at `path` did not load, as a sentence naming it.
std::string LoadProblem(const std::string& path, const std::string& why) {
  // Only a file that was read to its end can be no SoundFont.
  return why.empty() ? NotASoundFont(path) : "The SoundFont " + Quoted(path) + " " + why + ".";
}

}  // namespace

std::unique_ptr<RenderSynth> RenderSynth::Load(const std::vector<std::string>& stack,
                                               int sample_rate, const SynthEffects& effects,
                                               const std::atomic<bool>* cancelled,
                                               std::string& problem) {
  problem.clear();
  std::unique_ptr<RenderSynth> made(new RenderSynth);
  made->sample_rate_ = sample_rate;
  made->reads_.cancelled = cancelled;
  {
    std::lock_guard lock(synth_creation);
    made->settings_ = new_fluid_settings();
    if (made->settings_) {
      ApplySynthSettings(made->settings_, sample_rate, effects);
      made->synth_ = new_fluid_synth(made->settings_);
    }
  }
  if (!made->synth_) {
    problem = "The synthesizer cannot start.";
    return nullptr;
  }
  if (stack.empty()) {
    problem = SoundFontFileProblem({});
    return nullptr;
  }
  AddSoundFontLoader(made->synth_, made->settings_);
  // Each preset's samples read when it is first selected or pinned (ReadSamplesFor): a batch
  // reads those its songs play, not the whole stack. It also spares a process forked after the
  // load a whole load of a song's own SoundFont, which runs on FluidSynth's OpenMP threads that
  // the process has not got (it would wait for them for ever).
  fluid_settings_setint(made->settings_, "synth.dynamic-sample-loading", 1);
  // The bottom first, as the synth stacks them: the last loaded on top.
  for (auto path = stack.rbegin(); path != stack.rend(); ++path) {
    if (cancelled && cancelled->load()) return nullptr;
    std::string why;
    LoadedSoundFont soundfont(made->synth_, {.path = *path, .cancelled = cancelled}, why);
    if (!soundfont.Loaded()) {
      made->problems_.insert(made->problems_.begin(), LoadProblem(*path, why));
      continue;
    }
    made->stack_presets_.insert(made->stack_presets_.begin(),
                                ReadStackSoundFont(soundfont.SoundFont(), soundfont.Id(), {}));
    made->stack_.insert(made->stack_.begin(), std::move(soundfont));
  }
  if (made->stack_.empty()) {
    for (const std::string& said : made->problems_) {
      problem += (problem.empty() ? "" : " ") + said;
    }
    return nullptr;
  }
  return made;
}

std::vector<std::string> RenderSynth::StackPaths() const {
  std::vector<std::string> paths;
  for (const LoadedSoundFont& soundfont : stack_) {
    if (soundfont.File()) paths.push_back(soundfont.File()->Path());
  }
  return paths;
}

void RenderSynth::ReadSamplesFor(const std::vector<std::string>& songs) {
  std::map<int, std::set<PresetNumber>> wanted;
  if (songs.empty()) {
    for (const LoadedSoundFont& soundfont : stack_) {
      fluid_sfont_t* const presets = soundfont.SoundFont();
      fluid_sfont_iteration_start(presets);
      while (fluid_preset_t* preset = fluid_sfont_iteration_next(presets)) {
        wanted[soundfont.Id()].insert(
            {fluid_preset_get_banknum(preset), fluid_preset_get_num(preset)});
      }
    }
  } else {
    const SongPresetPlanner planner(std::make_shared<const VoiceResolver>(stack_presets_));
    for (const std::string& path : songs) {
      std::vector<std::uint8_t> bytes;
      SongEvents song;
      if (!ReadSongFile(path, bytes).empty() || !ReadSong(path, bytes, song).empty()) continue;
      for (const auto& [id, presets] : planner.PresetsOf(song)) {
        wanted[id].insert(presets.begin(), presets.end());
      }
    }
  }
  // FluidSynth's own resets (the player's at every song's start, a song's GM, GS or XG reset)
  // select what the channels hold now, as the load left them: the piano and the drum bank's
  // kit. Pinned, each song's process does not read them again after a reset.
  for (int channel = 0; channel < fluid_synth_count_midi_channels(synth_); ++channel) {
    int id = -1, bank = 0, program = 0;
    if (fluid_synth_get_program(synth_, channel, &id, &bank, &program) == FLUID_OK && id >= 0) {
      wanted[id].insert({bank, program});
    }
  }
  const SoundFontReads scope(reads_);
  for (const auto& [id, presets] : wanted) {
    for (const PresetNumber& preset : presets) {
      if (reads_.cancelled && reads_.cancelled->load()) return;
      // Pinned, they stay loaded whatever the song's program changes select meanwhile.
      fluid_synth_pin_preset(synth_, id, preset.bank, preset.program);
    }
  }
}

std::string RenderSynth::AddSongSoundFonts(const std::string& song) {
  SoundFontStack wanted = StackForSong(song, StackPaths());
  std::erase_if(wanted,
                [](const StackEntry& entry) { return entry.origin == SoundFontOrigin::kStack; });
  if (wanted.empty()) return {};
  std::string notice;
  for (auto entry = wanted.rbegin(); entry != wanted.rend(); ++entry) {
    std::string why;
    StackEntryLoad load =
        LoadStackEntry(synth_, *entry, {}, why, LoadedSoundFont::Channels::kSelectNow);
    if (!load.soundfont.Loaded()) {
      if (!notice.empty()) notice += " ";
      if (entry->origin == SoundFontOrigin::kEmbedded) {
        notice += StackEntryName(*entry) + " is left out: it " + why +
                  ". The song is rendered with the other SoundFonts.";
      } else {
        if (why.empty()) why = "it is not a SoundFont";
        notice += "The SoundFont " + Quoted(entry->path) + " beside " + Quoted(song) +
                  " cannot be loaded (" + why +
                  "): the song is rendered with the other SoundFonts.";
      }
      continue;
    }
    song_presets_.insert(song_presets_.begin(), ReadStackSoundFont(load.soundfont.SoundFont(),
                                                                   load.soundfont.Id(), *entry));
    song_soundfonts_.insert(song_soundfonts_.begin(), std::move(load));
  }
  return notice;
}

std::shared_ptr<const VoiceResolver> RenderSynth::Resolver() const {
  std::vector<StackSoundFont> stack = song_presets_;
  stack.insert(stack.end(), stack_presets_.begin(), stack_presets_.end());
  return std::make_shared<const VoiceResolver>(std::move(stack));
}

RenderResult RenderSongWith(RenderSynth& synth, const RenderRequest& request,
                            const RenderMonitor& monitor, const TemporaryNotice& temporary) {
  if (request.format.sample_rate != synth.SampleRate()) {
    return Failed("The synthesizer runs at " + std::to_string(synth.SampleRate()) +
                  " Hz, not at the " + std::to_string(request.format.sample_rate) +
                  " Hz asked for.");
  }
  return Render(
      request, monitor, [&](RenderResult&) { return &synth; }, temporary);
}

RenderResult RenderSong(const RenderRequest& request, const RenderMonitor& monitor) {
  std::unique_ptr<RenderSynth> synth;
  RenderResult result = Render(request, monitor, [&](RenderResult& failure) -> RenderSynth* {
    std::string problem;
    synth = RenderSynth::Load(request.soundfonts, request.format.sample_rate, request.effects,
                              nullptr, problem);
    if (!synth) failure = Failed(std::move(problem), RenderOutcome::kSoundFontFailed);
    return synth.get();
  });
  // The stack's SoundFonts left out, said with the song rendered without them.
  if (synth && result.outcome == RenderOutcome::kRendered) {
    std::string said;
    for (const std::string& problem : synth->Problems()) said += problem + " ";
    result.notice = said + result.notice;
    while (!result.notice.empty() && result.notice.back() == ' ') result.notice.pop_back();
  }
  return result;
}

}  // namespace tessivo
