#pragma once
// A song rendered to an audio file as the built-in synthesizer plays it: the same synthesizer
// settings and reset, the same song model and transport, pumped by the frames rendered; then the
// release of the last notes until the synthesizer is silent. As fast as the machine allows, on
// the calling thread. Every song gets a synth of its own, so that the same song and format
// always give the same bytes, whatever was rendered before.

#include "fluid_handles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_file.h"
#include "soundfont_file.h"
#include "stack_entry_load.h"
#include "stack_soundfont.h"
#include "synth_effects.h"

namespace tessivo {

// The longest audio one song may render to: a damaged delta time makes a small file last for
// months, terabytes of audio.
inline constexpr double kDefaultMaxRenderSeconds = 4 * 3'600.0;

struct RenderRequest {
  std::string song;                     // the MIDI file
  std::string target;                   // the audio file to write; its container is in `format`
  std::vector<std::string> soundfonts;  // the stack, top first; not used by RenderSongWith
  AudioFormat format;
  // A song whose audio, its release included, could last longer is refused before anything is
  // written.
  double max_seconds = kDefaultMaxRenderSeconds;
  // As the player plays the song at a tempo and a transposition of its own.
  int tempo_percent = 100;
  int transpose = 0;
  // As the player's synthesizer sounds; not used by RenderSongWith (the synth has them).
  SynthEffects effects{};
};

enum class RenderOutcome {
  kRendered,
  kFailed,           // this song or its target: nothing was written
  kSoundFontFailed,  // the SoundFont: no song can be rendered with it
  kCancelled,        // nothing was written
};

struct RenderResult {
  RenderOutcome outcome = RenderOutcome::kFailed;
  std::string error;             // for the user, naming the file
  std::int64_t frames = 0;       // in the file
  std::int64_t song_frames = 0;  // of them, the song's own length
  bool too_long = false;         // refused for its length (RenderRequest::max_seconds)
  // News that did not stop the render, for the user: a SoundFont beside the song that cannot
  // be loaded, the song then rendered with the stack alone.
  std::string notice = {};
};

// The release after the song's end: it ends where the synthesizer has been silent (below about
// -96 dBFS, what rounds to nothing in 16 bits) for kSilenceHoldSeconds, at most kMaxTailSeconds
// after the end.
inline constexpr double kMaxTailSeconds = 5.0;
inline constexpr double kSilenceHoldSeconds = 0.5;
inline constexpr float kSilenceLevel = 1.0f / 65'536;
// Frames rendered between two reports to the monitor, about a tenth of a second of audio.
inline constexpr int kRenderChunkFrames = 4096;

// Called on the rendering thread after every chunk with the song's frames rendered and its
// length in frames at the request's tempo (the release not counted); false cancels the render.
using RenderMonitor = std::function<bool(std::int64_t done, std::int64_t total)>;

RenderResult RenderSong(const RenderRequest& request, const RenderMonitor& monitor = {});

// A synth set up as the player's with a stack of SoundFonts loaded, that has not rendered yet.
// Rendering changes it: it renders one song. A process forked after the load (and after
// ReadSamplesFor) gets a copy of it that shares the samples read with the parent until either
// writes them, which neither does; so songs rendered in forked processes each start from the
// same state and cost no second copy of the samples.
class RenderSynth {
 public:
  ~RenderSynth();
  RenderSynth(const RenderSynth&) = delete;
  RenderSynth& operator=(const RenderSynth&) = delete;

  // The stack, top first, each read without blocking: a read that does not answer within the
  // time limit, or a load `cancelled` meanwhile, fails. Those of the stack that cannot be
  // loaded are left out and told in Problems(); null with `problem` said (for the user, naming
  // the file) when none can be. `effects` as the player's (PlayerChoice::effects).
  static std::unique_ptr<RenderSynth> Load(const std::vector<std::string>& stack, int sample_rate,
                                           const SynthEffects& effects,
                                           const std::atomic<bool>* cancelled,
                                           std::string& problem);

  int SampleRate() const { return sample_rate_; }
  fluid_synth_t* Synth() const { return synth_; }
  // Reads the samples of the presets `songs` have the synth select, as the player's voice
  // resolver picks them from the stack (each song's resets, program changes and bank selects);
  // with no songs, of every preset of the stack. The stack loads without its samples: a
  // preset's are read when it is first selected, or here, where the processes forked after
  // share them. A song that cannot be read adds nothing (its render says why). Given up, as the
  // load, when `cancelled` (Load's) is raised.
  void ReadSamplesFor(const std::vector<std::string>& songs);

  // The SoundFonts of the stack that could not be loaded, a sentence each naming the file.
  const std::vector<std::string>& Problems() const { return problems_; }
  // The stack's SoundFonts that are loaded, top first.
  std::vector<std::string> StackPaths() const;

  // The SoundFonts `song` brings (in it, beside it) on top of the stack, as the player has them;
  // "" or what could not be loaded, for the user. Once per synth, before it renders.
  std::string AddSongSoundFonts(const std::string& song);
  // The player's choice of voices over the song's SoundFonts and the stack.
  std::shared_ptr<const VoiceResolver> Resolver() const;
  // How the synth reads the stack's samples while it renders: given up at Load's `cancelled`.
  const SoundFontLoad& Reads() const { return reads_; }

 private:
  RenderSynth() = default;

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  // Top first, each with what the resolver knows of it.
  std::vector<LoadedSoundFont> stack_;
  std::vector<StackSoundFont> stack_presets_;
  std::vector<StackEntryLoad> song_soundfonts_;
  std::vector<StackSoundFont> song_presets_;
  std::vector<std::string> problems_;
  SoundFontLoad reads_;
  int sample_rate_ = 0;
};

// Told each name tried for the temporary file before a file of that name is made: whoever
// outlives a render that dies (a process killed) can remove what it left.
using TemporaryNotice = std::function<void(const std::string& path)>;

// RenderSong with a synth as RenderSynth::Load left it, at its sample rate (request.format's
// must be the same); the synth is used up.
RenderResult RenderSongWith(RenderSynth& synth, const RenderRequest& request,
                            const RenderMonitor& monitor = {},
                            const TemporaryNotice& temporary = {});

// "" when `path` is a file that can be read, else why the SoundFont cannot be used, for the user.
std::string SoundFontFileProblem(const std::string& path);

// A length of audio to a tenth of a second: "3:05.2", "1:02:03.4".
std::string FormatAudioLength(double seconds);

// The frames a song time takes at a sample rate, rounded up.
std::int64_t FramesFor(std::int64_t micros, int sample_rate);

}  // namespace tessivo
