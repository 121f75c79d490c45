#pragma once
// The built-in synthesizer's module: FluidSynth and libsndfile, with everything of the player's
// that uses them (the synthesizer device, what a channel row plays, songs rendered to audio
// files), in a shared object of its own. Linked into the program, their forty-odd libraries
// would be loaded and relocated before main(); loaded with dlopen once the window is painted,
// they cost the window's first appearance nothing.
//
// The window reaches the module only through the faces here. Without it the window opens all
// the same: the built-in synthesizer then fails, as it does without a SoundFont, and says why at
// the first Play.
//
// The module links its own copies of the song model and the transport; they hold no state of
// their own beyond the objects passed across (see the module's entry, synth_module_entry.cpp).
// It is never unloaded, as objects it made may live until the program ends.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "song_render.h"
#include "sounding_worker.h"
#include "synth_device.h"

namespace tessivo {

// What the channel rows play, asked off the GUI thread (see SoundingWorker).
class SoundingAsker {
 public:
  virtual ~SoundingAsker() = default;  // waits for the question in progress
  virtual void Ask(SoundingQuestion question) = 0;
};

// A song rendering to an audio file on a thread of its own (see RenderJob).
class RenderTask {
 public:
  virtual ~RenderTask() = default;  // cancels a render still going and waits for it
  virtual const RenderRequest& Request() const = 0;
  virtual double Progress() const = 0;  // 0 to 1
  virtual void Cancel() = 0;
  virtual bool Finished() const = 0;
  virtual const RenderResult& Result() const = 0;  // once Finished
  virtual void Wait() = 0;  // for tests and tools, never on a window's thread
};

// What the module makes, through the one function it exports.
class SynthModule {
 public:
  // Raised whenever a face above or below changes: a module of another build is refused.
  static constexpr int kInterfaceVersion = 1;

  virtual std::shared_ptr<SynthDevice> MakeDevice(SynthOptions options) const = 0;
  virtual std::unique_ptr<SoundingAsker> MakeSoundingAsker(
      SoundingWorker::Answered answered) const = 0;
  virtual std::unique_ptr<RenderTask> StartRender(RenderRequest request) const = 0;

 protected:
  ~SynthModule() = default;
};

// The module's file, found through kSynthModuleVariable when that is set (a path), else beside
// the program (a build folder), else in the program's private folder of its prefix.
inline constexpr const char* kSynthModuleName = "tessivo-synth.so";
inline constexpr const char* kSynthModuleVariable = "TESSIVO_SYNTH_MODULE";
// The function it exports: the module for kInterfaceVersion, null for another version.
inline constexpr const char* kSynthModuleEntry = "tessivo_synth_module";

// The module, loaded at the first call from whichever thread makes it (a call meanwhile waits
// for that load) and kept for the program's life; null when it cannot be loaded, and then
// `problem` says why, for the user.
const SynthModule* SynthModuleLoaded(std::string* problem = nullptr);
// Loads the module on a thread of its own, then calls `loaded` there (with null when it cannot
// be loaded). The destructor waits for the load.
class SynthModuleLoad {
 public:
  explicit SynthModuleLoad(std::function<void(const SynthModule* module)> loaded);
  ~SynthModuleLoad();
  SynthModuleLoad(const SynthModuleLoad&) = delete;
  SynthModuleLoad& operator=(const SynthModuleLoad&) = delete;

 private:
  std::thread thread_;
};
// The module at `path`, loaded now and never cached: for tests of a broken module.
const SynthModule* LoadSynthModuleFrom(const std::string& path, std::string& problem);

// The factories the window uses: the module's, or stand-ins that fail with its problem.
std::shared_ptr<SynthDevice> MakeSynthDevice(SynthOptions options);
// Null without the module (nothing can say what a channel plays then).
std::unique_ptr<SoundingAsker> MakeSoundingAsker(SoundingWorker::Answered answered);
std::unique_ptr<RenderTask> StartRenderTask(RenderRequest request);

}  // namespace tessivo
