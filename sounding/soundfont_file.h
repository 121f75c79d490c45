#pragma once
// SoundFonts read so that a load can always be given up. Only regular files are read: a FIFO
// or a device would block the open or the reads for ever. The file is opened without blocking
// and read on a thread of its own, block by block; the load waits for it only while blocks keep
// coming and nobody has asked it to stop. A reader stuck in a hung file system is left behind:
// it owns nothing but its file and its buffer, and never touches the load again.
//
// With dynamic sample loading the synth opens the file again later, to read a preset's samples
// when it is selected or pinned, on whatever thread does that. Those reads follow the
// SoundFontReads in force on that thread, and without one the defaults below.

#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <string>

namespace tessivo {

// How long a read may go without an answer before the load gives up.
inline constexpr std::chrono::seconds kSoundFontReadLimit{10};

struct SoundFontLoad {
  std::string path;
  // Set from any thread: the load in progress fails at its next read.
  const std::atomic<bool>* cancelled = nullptr;
  std::chrono::milliseconds read_limit = kSoundFontReadLimit;
  // Counts the files opened under this load, when given: the load itself, then every later
  // read of a preset's samples made under it.
  std::atomic<int>* opened = nullptr;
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

// Loads a SoundFont through that loader; the synth's SoundFont id, or FLUID_FAILED with
// `problem` said when the file could not be read.
int LoadSoundFontFile(fluid_synth_t* synth, const SoundFontLoad& load, std::string& problem);

}  // namespace tessivo
