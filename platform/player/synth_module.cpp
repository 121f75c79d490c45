#include "synth_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "thread_top.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

using Entry = const SynthModule* (*)(int interface_version);

// What the user reads at the first Play, and in an export's message, without the module.
std::string Unavailable(const std::string& why) {
  return "The built-in synthesizer cannot start: " + why +
         ". Reinstall Tessivo, or choose an ALSA sequencer port from the player's menu "
         "(right-click the player buttons).";
}

std::vector<fs::path> Candidates() {
  if (const char* chosen = std::getenv(kSynthModuleVariable); chosen != nullptr && *chosen) {
    return {fs::path(chosen)};
  }
  std::error_code ignored;
  const fs::path self = fs::read_symlink("/proc/self/exe", ignored);
  if (self.empty()) return {};
  return {self.parent_path() / kSynthModuleName,
          self.parent_path() / TESSIVO_SYNTH_MODULE_DIR / kSynthModuleName};
}

// Loaded once for the process: the dynamic linker keeps one copy of a module anyway. Never
// destroyed, so that a load still going on a thread of its own outlives the program's end.
struct LoadedModule {
  std::once_flag once;
  const SynthModule* module = nullptr;
  std::string problem;
};
LoadedModule& Loaded() {
  static auto* loaded = new LoadedModule;
  return *loaded;
}

const SynthModule* LoadFirstFound(std::string& problem) {
  const std::vector<fs::path> candidates = Candidates();
  for (const fs::path& candidate : candidates) {
    std::error_code ignored;
    if (fs::exists(candidate, ignored)) return LoadSynthModuleFrom(candidate.string(), problem);
  }
  problem = Unavailable("its module " +
                        (candidates.empty() ? std::string(kSynthModuleName)
                                            : candidates.back().lexically_normal().string()) +
                        " is missing");
  return nullptr;
}

// The built-in synthesizer without its module: it fails at once, as it would without a
// SoundFont, and says why; the player asks it to start again in vain.
class MissingSynthDevice final : public SynthDevice {
 public:
  explicit MissingSynthDevice(std::string problem) : problem_(std::move(problem)) {}
  DeviceState State() const override { return DeviceState::kFailed; }
  std::string ErrorText() const override { return problem_; }
  void ChooseSoundFonts(std::vector<std::string>) override {}
  std::string SoundFontPath() const override { return {}; }
  std::vector<std::string> SoundFontPaths() const override { return {}; }
  SoundFontStack Stack() const override { return {}; }
  void SetEffects(const SynthEffects&) override {}
  void SetNoticeListener(NoticeListener) override {}

 private:
  const std::string problem_;
};

// An export without the module: finished at once, with the reason.
class FailedRender final : public RenderTask {
 public:
  FailedRender(RenderRequest request, std::string problem) : request_(std::move(request)) {
    result_.outcome = RenderOutcome::kFailed;
    result_.error = std::move(problem);
  }
  const RenderRequest& Request() const override { return request_; }
  double Progress() const override { return 1.0; }
  void Cancel() override {}
  bool Finished() const override { return true; }
  const RenderResult& Result() const override { return result_; }
  void Wait() override {}

 private:
  const RenderRequest request_;
  RenderResult result_;
};

}  // namespace

const SynthModule* LoadSynthModuleFrom(const std::string& path, std::string& problem) {
  // RTLD_LOCAL: its copies of the song model and the transport stay its own.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    problem = Unavailable("its module " + path + " cannot be loaded" +
                          (why != nullptr ? std::string(" (") + why + ")" : std::string()));
    return nullptr;
  }
  const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kSynthModuleEntry));
  const SynthModule* module = entry != nullptr ? entry(SynthModule::kInterfaceVersion) : nullptr;
  if (module == nullptr) {
    problem = Unavailable("its module " + path + " belongs to another version of Tessivo");
    // Nothing of it is in use.
    ::dlclose(handle);
    return nullptr;
  }
  problem.clear();
  return module;
}

const SynthModule* SynthModuleLoaded(std::string* problem) {
  LoadedModule& loaded = Loaded();
  std::call_once(loaded.once, [&loaded] { loaded.module = LoadFirstFound(loaded.problem); });
  if (problem != nullptr) *problem = loaded.problem;
  return loaded.module;
}

SynthModuleLoad::SynthModuleLoad(std::function<void(const SynthModule* module)> loaded)
    : thread_([loaded = std::move(loaded)] {
        RunCatching("loading the synthesizer", [&loaded] { loaded(SynthModuleLoaded()); });
      }) {}

SynthModuleLoad::~SynthModuleLoad() {
  thread_.join();
}

std::shared_ptr<SynthDevice> MakeSynthDevice(SynthOptions options) {
  std::string problem;
  if (const SynthModule* module = SynthModuleLoaded(&problem)) {
    return module->MakeDevice(std::move(options));
  }
  return std::make_shared<MissingSynthDevice>(std::move(problem));
}

std::unique_ptr<SoundingAsker> MakeSoundingAsker(SoundingWorker::Answered answered) {
  const SynthModule* module = SynthModuleLoaded();
  return module != nullptr ? module->MakeSoundingAsker(std::move(answered)) : nullptr;
}

std::unique_ptr<RenderTask> StartRenderTask(RenderRequest request) {
  std::string problem;
  if (const SynthModule* module = SynthModuleLoaded(&problem)) {
    return module->StartRender(std::move(request));
  }
  return std::make_unique<FailedRender>(std::move(request), std::move(problem));
}

}  // namespace tessivo
