// The synthesizer's module (synth_module.h): FluidSynth's device, the sounding questions and
// the render jobs, made here and handed to the player through their faces.
//
// It is linked with its own copies of the analysis, the song model, the transport and the
// display tables. What of them keeps state beyond the objects passed across is the module's own
// business alone: the SoundFont readers' registry (sounding/), FluidSynth's log hook and
// settings are only ever used in here; the shared code holds only constant tables (checked with
// `nm` on the module: no writable data of those libraries). Its symbols are not exported
// (--exclude-libs), so that it never binds to the program's copies, or they to its.

#include <memory>
#include <utility>

#include "fluidsynth_device.h"
#include "render_job.h"
#include "sounding_worker.h"
#include "synth_module.h"

namespace tessivo {
namespace {

class WorkerAsker final : public SoundingAsker {
 public:
  explicit WorkerAsker(SoundingWorker::Answered answered) : worker_(std::move(answered)) {}
  void Ask(SoundingQuestion question) override { worker_.Ask(std::move(question)); }

 private:
  SoundingWorker worker_;
};

class JobTask final : public RenderTask {
 public:
  explicit JobTask(RenderRequest request) : job_(std::move(request)) {}
  const RenderRequest& Request() const override { return job_.Request(); }
  double Progress() const override { return job_.Progress(); }
  void Cancel() override { job_.Cancel(); }
  bool Finished() const override { return job_.Finished(); }
  const RenderResult& Result() const override { return job_.Result(); }
  void Wait() override { job_.Wait(); }

 private:
  RenderJob job_;
};

class FluidSynthModule final : public SynthModule {
 public:
  std::shared_ptr<SynthDevice> MakeDevice(SynthOptions options) const override {
    return std::make_shared<FluidSynthDevice>(std::move(options));
  }
  std::unique_ptr<SoundingAsker> MakeSoundingAsker(
      SoundingWorker::Answered answered) const override {
    return std::make_unique<WorkerAsker>(std::move(answered));
  }
  std::unique_ptr<RenderTask> StartRender(RenderRequest request) const override {
    return std::make_unique<JobTask>(std::move(request));
  }
};

}  // namespace
}  // namespace tessivo

extern "C" __attribute__((visibility("default"))) const tessivo::SynthModule* tessivo_synth_module(
    int interface_version) {
  static const tessivo::FluidSynthModule module;
  return interface_version == tessivo::SynthModule::kInterfaceVersion ? &module : nullptr;
}
