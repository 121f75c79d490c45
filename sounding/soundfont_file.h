#pragma once
// SoundFonts loaded into FluidSynth synths through the shared readers of soundfont_reader.h: a
// file is opened once for every synth and preset that reads it, and never by FluidSynth itself.
//
// With dynamic sample loading a synth opens the file again later, to read a preset's samples
// when it is selected or pinned, on whatever thread does that: it gets the reader its load
// opened, still open however the file fared since, and reads as the SoundFontReads in force on
// that thread say (without one, as the defaults of SoundFontLoad).

#include "fluid_handles.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "soundfont_reader.h"

namespace tessivo {

// Samples read ahead from a SoundFont file, on the thread that asks, so that a synth that loads
// them next takes them from memory: it does so holding its lock, which its every other caller
// (the render handing it the song's events) then waits for.
class StagedSamples {
 public:
  StagedSamples() = default;
  ~StagedSamples();
  StagedSamples(const StagedSamples&) = delete;
  StagedSamples& operator=(const StagedSamples&) = delete;

  // Reads `bytes` of `file`, within `limits`, in place of what it held; false, with `problem`
  // said, when they cannot all be read. The memory is kept for the next read, as large as the
  // largest so far, until the staging goes.
  bool Read(SoundFontFile& file, std::span<const FileBytes> bytes, const ReadLimits& limits,
            std::string& problem);
  // Copies `count` bytes at `offset` when they lie within one stretch read.
  bool Copy(std::int64_t offset, std::uint8_t* out, std::size_t count) const;

 private:
  // Memory of their own, given back to the system when done: freed to the heap, it would stay
  // with the process, and glibc's heap would take FluidSynth's next samples' buffers too.
  struct Stretch {
    FileBytes bytes;
    std::uint8_t* data = nullptr;  // within memory_
  };
  std::vector<Stretch> stretches_;
  std::uint8_t* memory_ = nullptr;
  std::size_t capacity_ = 0;
};

struct SoundFontLoad {
  std::string path;
  // Set from any thread: the read in progress fails at once.
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::milliseconds read_limit = kSoundFontReadLimit;
  // Counts the synth's opens under this load, when given: its load, then every later read of
  // a preset's samples made under it.
  std::atomic<int>* opened = nullptr;
  // Reads nothing from the file: a preset's samples asked for come as silence. For the audio
  // thread, which must never wait for a file.
  bool memory_only = false;
  // The samples a synth is about to load, read ahead: it takes them, and the file's structure,
  // from memory. What else it reads comes from the file, and is counted in `unstaged` when given.
  const StagedSamples* staged = nullptr;
  std::atomic<int>* unstaged = nullptr;

  ReadLimits Limits() const { return {.cancelled = cancelled, .read_limit = read_limit}; }
};

// While it lives, what the synth reads on this thread is read as `load` says (its path aside:
// the synth names the file). Scopes nest; `load` must outlive the scope.
class SoundFontReads {
 public:
  explicit SoundFontReads(const SoundFontLoad& load);
  ~SoundFontReads();
  SoundFontReads(const SoundFontReads&) = delete;
  SoundFontReads& operator=(const SoundFontReads&) = delete;

 private:
  const SoundFontLoad* const outer_;
};

// "" when `load.path` is a regular file that opens for reading, else why not (in words for
// the user, after the path).
std::string CheckSoundFont(const SoundFontLoad& load);

// Adds to `synth` a loader that reads SoundFonts as above.
void AddSoundFontLoader(fluid_synth_t* synth, fluid_settings_t* settings);

// The file a SoundFont loaded through the loader above reads from; null for any other.
std::shared_ptr<SoundFontFile> FileOf(fluid_sfont_t* soundfont);

// A SoundFont loaded into a synth that has the loader above. The synth reads its samples from
// the shared file for as long as this lives; it unloads the SoundFont when destroyed, and must
// go before the synth does.
class LoadedSoundFont {
 public:
  // Whether the synth's channels select their presets in the SoundFont as it loads (as a
  // reset does, reading their samples), or at their next reset or program change.
  enum class Channels { kSelectNow, kSelectLater };

  LoadedSoundFont() = default;
  // Loaded() tells whether it went well; else `problem` says why not (in words after the path).
  LoadedSoundFont(fluid_synth_t* synth, const SoundFontLoad& load, std::string& problem,
                  Channels channels = Channels::kSelectNow);
  // Loaded by FluidSynth's own loaders from `path`, for a bank in memory only (an embedded DLS
  // collection, which the loader above does not read): nothing of it can block. Whatever
  // `path` names must stay there for as long as the synth lives. File() is null.
  static LoadedSoundFont FromMemory(fluid_synth_t* synth, const std::string& path,
                                    Channels channels = Channels::kSelectNow);
  ~LoadedSoundFont() { Unload(); }
  LoadedSoundFont(LoadedSoundFont&& other) noexcept;
  LoadedSoundFont& operator=(LoadedSoundFont&& other) noexcept;

  bool Loaded() const { return id_ >= 0; }
  int Id() const { return id_; }
  fluid_sfont_t* SoundFont() const;
  // The file it reads from; null when not loaded.
  const std::shared_ptr<SoundFontFile>& File() const { return file_; }
  // Takes the SoundFont out of the synth, with what its presets hold.
  void Unload();

 private:
  fluid_synth_t* synth_ = nullptr;
  int id_ = -1;
  std::shared_ptr<SoundFontFile> file_;
};

}  // namespace tessivo
