#include "fluidsynth_device.h"

#include <cstdlib>
#include <utility>

#include "alsa_port.h"
#include "soundfont_search.h"
#include "synth_settings.h"

namespace tessivo {
namespace {

// FluidSynth reports why something failed only through its log: keep the last error for the
// message the user sees, and keep its warnings (missing presets and the like) off the terminal.
std::mutex log_mutex;
std::string last_fluid_error;

void CaptureError(int, const char* message, void*) {
  std::lock_guard lock(log_mutex);
  last_fluid_error = message ? message : "";
}

void InstallLogHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_ERR, CaptureError, nullptr);
    // No function: the synth does not even format these (a burst of notes makes thousands).
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

std::string TakeFluidError() {
  std::lock_guard lock(log_mutex);
  return std::exchange(last_fluid_error, {});
}

}  // namespace

FluidSynthDevice::FluidSynthDevice(SynthOptions options)
    : options_(std::move(options)), requested_soundfont_(options_.soundfont) {
  InstallLogHandlers();
  QuietAlsaLibrary();
  // A JACK client would otherwise start a JACK server of its own and take the sound card.
  setenv("JACK_NO_START_SERVER", "1", 0);
  worker_ = std::thread(&FluidSynthDevice::Worker, this);
  Post([this] { SetUp(); });
}

FluidSynthDevice::~FluidSynthDevice() {
  {
    std::lock_guard lock(jobs_mutex_);
    quit_ = true;
  }
  jobs_ready_.notify_one();
  worker_.join();
  if (driver_) delete_fluid_audio_driver(driver_);
  output_.reset();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
}

DeviceState FluidSynthDevice::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string FluidSynthDevice::ErrorText() const {
  std::lock_guard lock(mutex_);
  return error_;
}

std::string FluidSynthDevice::SoundFontPath() const {
  std::lock_guard lock(mutex_);
  return soundfont_path_;
}

void FluidSynthDevice::ChooseSoundFont(std::string path) {
  {
    std::lock_guard lock(mutex_);
    state_ = DeviceState::kStarting;
    requested_soundfont_ = std::move(path);
    ++setups_pending_;
  }
  Report();
  Post([this] { SetUp(); });
}

void FluidSynthDevice::Restart() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != DeviceState::kFailed) return;
    state_ = DeviceState::kStarting;
    ++setups_pending_;
  }
  Report();
  Post([this] { SetUp(); });
}

DeviceState FluidSynthDevice::WaitUntilSettled() {
  std::unique_lock lock(mutex_);
  settled_.wait(lock, [this] { return state_ != DeviceState::kStarting; });
  return state_;
}

void FluidSynthDevice::Render(std::span<float> left, std::span<float> right) {
  if (output_ && !driver_) output_->Render(transport_, left, right);
}

int FluidSynthDevice::AudioCallback(void* data, int frames, int, float**, int out_count,
                                    float** out) {
  auto* device = static_cast<FluidSynthDevice*>(data);
  if (out_count < 2 || frames <= 0) return FLUID_OK;
  const auto count = static_cast<std::size_t>(frames);
  if (device->output_->Render(device->transport_, {out[0], count}, {out[1], count})) {
    device->Report();
  }
  return FLUID_OK;
}

void FluidSynthDevice::Post(std::function<void()> job) {
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(job));
  }
  jobs_ready_.notify_one();
}

void FluidSynthDevice::Worker() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(jobs_mutex_);
      jobs_ready_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (quit_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void FluidSynthDevice::SetUp() {
  if (!synth_ && !CreateSynth()) return;
  std::string requested;
  {
    std::lock_guard lock(mutex_);
    requested = requested_soundfont_;
  }
  if (!LoadSoundFont(requested)) return;
  std::string failure;
  if (options_.audio_output && !driver_ && !OpenAudioOutput(failure)) {
    return Settle(DeviceState::kFailed,
                  "No audio output could be opened for the built-in synthesizer (" + failure +
                      "). Start the desktop's sound server, or choose an ALSA sequencer port "
                      "from the player's menu (right-click the player buttons).");
  }
  Settle(DeviceState::kReady, {});
}

bool FluidSynthDevice::CreateSynth() {
  if (!settings_) settings_ = new_fluid_settings();
  if (!settings_) {
    Settle(DeviceState::kFailed, "The built-in synthesizer cannot start.");
    return false;
  }
  ApplySynthSettings(settings_, kSampleRate);
  fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
  fluid_settings_setstr(settings_, "audio.pulseaudio.media-role", "music");
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    Settle(DeviceState::kFailed, "The built-in synthesizer cannot start: " + TakeFluidError());
    return false;
  }
  output_ = std::make_unique<SynthOutput>(synth_, kSampleRate);
  return true;
}

bool FluidSynthDevice::LoadSoundFont(const std::string& requested) {
  const std::string path = requested.empty() ? FindSoundFont() : requested;
  if (soundfont_id_ >= 0) {
    fluid_synth_sfunload(synth_, soundfont_id_, 1);
    soundfont_id_ = -1;
  }
  {
    std::lock_guard lock(mutex_);
    soundfont_path_ = path;
  }
  if (path.empty()) {
    Settle(DeviceState::kFailed,
           "No General MIDI SoundFont was found for the built-in synthesizer. Install the "
           "package fluid-soundfont-gm (or timgm6mb-soundfont), or choose a SoundFont "
           "from the player's menu (right-click the player buttons).");
    return false;
  }
  TakeFluidError();
  soundfont_id_ = fluid_synth_sfload(synth_, path.c_str(), 1);
  if (soundfont_id_ == FLUID_FAILED) {
    soundfont_id_ = -1;
    const std::string why = TakeFluidError();
    Settle(DeviceState::kFailed, "The SoundFont \"" + path + "\" cannot be loaded" +
                                     (why.empty() ? "" : " (" + why + ")") +
                                     ". Choose another SoundFont from the player's menu "
                                     "(right-click the player buttons), or install "
                                     "fluid-soundfont-gm.");
    return false;
  }
  return true;
}

bool FluidSynthDevice::OpenAudioOutput(std::string& failure) {
  for (const std::string& name : options_.audio_drivers) {
    if (fluid_settings_setstr(settings_, "audio.driver", name.c_str()) != FLUID_OK) continue;
    TakeFluidError();
    driver_ = new_fluid_audio_driver2(settings_, &FluidSynthDevice::AudioCallback, this);
    if (driver_) return true;
    const std::string why = TakeFluidError();
    if (!failure.empty()) failure += "; ";
    failure += name + ": " + (why.empty() ? "not available" : why);
  }
  return false;
}

// A set-up asked for meanwhile runs next; until it has, the device is still starting.
void FluidSynthDevice::Settle(DeviceState state, std::string error) {
  {
    std::lock_guard lock(mutex_);
    if (--setups_pending_ > 0) return;
    state_ = state;
    error_ = std::move(error);
  }
  settled_.notify_all();
  Report();
}

}  // namespace tessivo
