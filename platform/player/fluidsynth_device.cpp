#include "fluidsynth_device.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "alsa_port.h"
#include "fluid_log.h"
#include "song_soundfonts.h"
#include "soundfont_file.h"
#include "soundfont_search.h"
#include "stack_entry_load.h"
#include "stack_soundfont.h"
#include "synth_settings.h"
#include "thread_top.h"

namespace tessivo {
namespace {

// How often an open stream is looked at: a failure is noticed this soon.
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
// Below this the output is silence (-80 dB), and after this long of it past the stream's own
// buffer, reverb and chorus have died away too.
constexpr float kSilentLevel = 1.0e-4f;
constexpr std::int64_t kTailFrames = FluidSynthDevice::kSampleRate / 4;

std::string NoOutputText(const std::string& failure) {
  return "No audio output could be opened for the built-in synthesizer (" + failure +
         "). Start the desktop's sound server, or choose an ALSA sequencer port from the "
         "player's menu (right-click the player buttons). The synthesizer connects to the "
         "sound server by itself once it runs.";
}

// A file still open reads as it was opened; one that cannot be read any more leaves what was
// not yet read silent.
std::string SoundFontLossText(const std::string& path, const std::string& loss) {
  const bool plays_on = loss.starts_with("was deleted") || loss.starts_with("was replaced");
  return "The SoundFont \"" + path + "\" " + loss +
         " while the built-in synthesizer was using it. " +
         (plays_on ? "The synthesizer plays on with the file as it was opened, until the player "
                     "is closed. "
                   : "Instruments it had not read before may stay silent. ") +
         "Choose another SoundFont from the player's menu (right-click the player buttons).";
}

std::string LostOutputText(const std::string& failure) {
  return "The sound output was lost (" + failure +
         "): the song stopped where it was heard. It plays on from there as soon as the "
         "desktop's sound server is back.";
}

float Peak(std::span<const float> left, std::span<const float> right) {
  float peak = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  }
  return peak;
}

}  // namespace

FluidSynthDevice::FluidSynthDevice(SynthOptions options)
    : options_(std::move(options)),
      requested_soundfonts_(options_.soundfonts),
      effects_(Clamped(options_.effects)) {
  InstallFluidLog();
  QuietAlsaLibrary();
  // The environment the drivers read was set at the program's start (SetAudioEnvironment):
  // other threads may be reading it by now.
  worker_ = std::thread(&FluidSynthDevice::Worker, this);
  Post([this] { SetUp(); });
}

FluidSynthDevice::~FluidSynthDevice() {
  closing_ = true;
  {
    std::lock_guard lock(jobs_mutex_);
    quit_ = true;
  }
  jobs_ready_.notify_one();
  worker_.join();
  CloseStream();
  // Every channel lets go before the SoundFonts do, so that none looks its preset up anew.
  if (output_) output_->Voices().SetResolver(nullptr);
  output_.reset();
  soundfonts_.clear();
  song_soundfonts_.clear();
  reset_stand_ins_.Remove();
  if (synth_) delete_fluid_synth(synth_);
  song_banks_.clear();
  held_dls_banks_.clear();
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
  return soundfont_paths_.empty() ? std::string() : soundfont_paths_.back();
}

std::vector<std::string> FluidSynthDevice::SoundFontPaths() const {
  std::lock_guard lock(mutex_);
  return soundfont_paths_;
}

SoundFontStack FluidSynthDevice::Stack() const {
  std::lock_guard lock(mutex_);
  return stack_;
}

std::vector<PresetNumber> FluidSynthDevice::PinnedPresets() const {
  std::vector<PresetNumber> pinned;
  for (const LoadedSoundFont& soundfont : soundfonts_) {
    if (const auto held = pinned_.find(soundfont.Id()); held != pinned_.end()) {
      pinned.insert(pinned.end(), held->second.begin(), held->second.end());
    }
  }
  return pinned;
}

void FluidSynthDevice::ChooseSoundFonts(std::vector<std::string> paths) {
  {
    std::lock_guard lock(mutex_);
    state_ = DeviceState::kStarting;
    requested_soundfonts_ = std::move(paths);
    ++setups_pending_;
  }
  Report();
  Post([this] { SetUp(); });
}

void FluidSynthDevice::SetEffects(const SynthEffects& effects) {
  {
    std::lock_guard lock(mutex_);
    effects_ = Clamped(effects);
  }
  Post([this] {
    if (!synth_) return;  // made with them
    SynthEffects now;
    {
      std::lock_guard lock(mutex_);
      now = effects_;
    }
    // The gain goes with the volume, which the render sets: not while it is in the synth.
    hold_.Take();
    hold_.WaitForRender();
    ApplySynthEffects(synth_, now);
    output_->SetMasterGain(now.gain);
    hold_.Give();
  });
}

SynthEffects FluidSynthDevice::Effects() const {
  std::lock_guard lock(mutex_);
  return effects_;
}

void FluidSynthDevice::SetNoticeListener(NoticeListener listener) {
  std::lock_guard lock(notice_mutex_);
  notice_listener_ = std::move(listener);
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

void FluidSynthDevice::Load(std::shared_ptr<const SongEvents> song) {
  // Held before the transport has the song: the render starts nothing of it before its presets
  // are in. A Play meanwhile waits there, and the window does not.
  hold_.Take();
  SequencerDevice::Load(song);
  Post([this, song = std::move(song)] {
    Preload(song, PreloadFor::kNewSong);
    hold_.Give();
  });
}

void FluidSynthDevice::Queue(std::shared_ptr<const SongEvents> next) {
  // Every queue goes by the device's thread, in the order asked, so that none overtakes another.
  const std::uint64_t asked = ++queues_asked_;
  if (!next) {
    SequencerDevice::Queue(nullptr);
    Post([this, asked] {
      if (asked == queues_asked_.load()) SequencerDevice::Queue(nullptr);
    });
    return;
  }
  Post([this, asked, playing = transport_.Song(), next = std::move(next)] {
    PreloadFollowing(asked, playing, next);
  });
}

// The device's thread. A song loaded since the queue was asked for has a following of its own,
// and a later queue (another song, or none) replaces this one.
void FluidSynthDevice::PreloadFollowing(std::uint64_t asked,
                                        const std::shared_ptr<const SongEvents>& playing,
                                        const std::shared_ptr<const SongEvents>& next) {
  if (asked != queues_asked_.load() || !playing || playing != transport_.Song()) return;
  // A song with SoundFonts of its own other than this one's is not heard through this one's
  // stack: it starts as any song loaded does, after this one has ended.
  if (SongSoundFontsFor(next->path) != song_entries_) return;
  if (planner_) {
    std::map<int, std::vector<PresetNumber>> wanted = planner_->PresetsOf(*playing);
    for (auto& [soundfont, presets] : planner_->PresetsOf(*next)) {
      std::vector<PresetNumber>& both = wanted[soundfont];
      both.insert(both.end(), presets.begin(), presets.end());
      std::sort(both.begin(), both.end());
      both.erase(std::unique(both.begin(), both.end()), both.end());
    }
    // Whatever of the playing song was still to come is pinned with it. Until it is in, the
    // render keeps short of the next of those, a seek's chase too: a channel that selected a
    // preset before its samples were in would stay silent, as a pin does not read them again.
    for (const auto* loaded : {&song_soundfonts_, &soundfonts_}) {
      for (const LoadedSoundFont& soundfont : *loaded) {
        PinPresets(synth_, soundfont, wanted[soundfont.Id()], pinned_[soundfont.Id()],
                   device_reads_);
      }
    }
    StopPinningLater();
  }
  if (asked == queues_asked_.load()) SequencerDevice::Queue(next);
}

void FluidSynthDevice::Render(std::span<float> left, std::span<float> right) {
  if (!output_ || options_.audio_output) return;
  hold_.WaitUntilGiven();
  const SoundFontReads reads(render_reads_);
  output_->Render(transport_, left, right);
}

void FluidSynthDevice::Wake() {
  {
    std::lock_guard lock(jobs_mutex_);
    wake_ = true;
  }
  jobs_ready_.notify_one();
}

void FluidSynthDevice::Post(std::function<void()> job) {
  {
    std::lock_guard lock(jobs_mutex_);
    jobs_.push_back(std::move(job));
  }
  jobs_ready_.notify_one();
}

void FluidSynthDevice::Worker() {
  RunLoopCarryingOn("the built-in synthesizer", [this] { WorkerLoop(); });
}

void FluidSynthDevice::WorkerLoop() {
  std::unique_lock lock(jobs_mutex_);
  while (!quit_) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    wake_ = false;
    lock.unlock();
    const std::optional<std::chrono::milliseconds> look_again = TendOutput();
    // The presets the song selects later come in one at a time, after the jobs waiting and the
    // output's care: a song loaded meanwhile, or the stream a Play opens, does not wait for them.
    const bool more = PinNextLater();
    lock.lock();
    if (more) continue;
    const auto woken = [this] { return quit_ || wake_ || !jobs_.empty(); };
    if (look_again) {
      jobs_ready_.wait_for(lock, *look_again, woken);
    } else {
      jobs_ready_.wait(lock, woken);
    }
  }
}

void FluidSynthDevice::SetUp() {
  if (!synth_ && !CreateSynth()) return;
  std::vector<std::string> requested;
  {
    std::lock_guard lock(mutex_);
    requested = requested_soundfonts_;
  }
  // A song that plays meanwhile waits, and then has its presets in the new SoundFont.
  hold_.Take();
  hold_.WaitForRender();
  const bool loaded = LoadStack(requested);
  if (loaded) Preload(transport_.Song(), PreloadFor::kNewSoundFont);
#ifdef __GLIBC__
  // FluidSynth's parse of a SoundFont frees its working tables once the presets are built,
  // leaving about 2 MB of touched free pages between them in this thread's heap: given back
  // while the render is still held, so nothing else waits on the heap meanwhile.
  if (loaded) malloc_trim(0);
#endif
  hold_.Give();
  if (!loaded) return;
  if (!options_.audio_output || output_state_ == OutputState::kOpen) {
    return Settle(DeviceState::kReady, {});
  }
  // A first stream shows whether there is a sound server at all; with nothing to play it is
  // closed again once quiet.
  std::string failure;
  if (OpenStream(failure)) {
    output_state_ = OutputState::kOpen;
    return Settle(DeviceState::kReady, {});
  }
  output_state_ = OutputState::kLost;
  next_retry_ = std::chrono::steady_clock::now() + kRetryInterval;
  Settle(DeviceState::kOutputLost, NoOutputText(failure));
}

bool FluidSynthDevice::CreateSynth() {
  if (!settings_) settings_ = new_fluid_settings();
  if (!settings_) {
    Settle(DeviceState::kFailed, "The built-in synthesizer cannot start.");
    return false;
  }
  ApplySynthSettings(settings_, kSampleRate, Effects());
  // The player's own: only the presets in use hold samples. The renderer loads them all.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    Settle(DeviceState::kFailed, "The built-in synthesizer cannot start: " + TakeFluidError());
    return false;
  }
  AddSoundFontLoader(synth_, settings_);
  output_ = std::make_unique<SynthOutput>(synth_, kSampleRate, &hold_);
  open_stream_ = options_.open_stream
                     ? options_.open_stream
                     : FluidSynthStreams(settings_, options_.audio_drivers, options_.buffer_ms);
  if (options_.audio_output) output_state_ = OutputState::kClosed;
  return true;
}

bool FluidSynthDevice::LoadStack(const std::vector<std::string>& requested) {
  StopPinningLater();
  const std::vector<std::string> paths = requested.empty() ? DefaultSoundFontStack() : requested;
  planner_.reset();
  // Every channel lets go of the presets of the stack before, which unpins them as it goes.
  resolver_.reset();
  output_->Voices().SetResolver(nullptr);
  pinned_.clear();
  soundfonts_.clear();
  stack_presets_.clear();
  song_soundfonts_.clear();
  song_presets_.clear();
  song_loaded_.clear();
  song_banks_.clear();
  song_entries_.clear();
  {
    std::lock_guard lock(mutex_);
    soundfont_paths_ = paths;
    stack_.clear();
  }
  if (paths.empty()) {
    Settle(DeviceState::kFailed,
           "No General MIDI SoundFont was found for the built-in synthesizer. Install the "
           "package fluid-soundfont-gm (or timgm6mb-soundfont), or choose a SoundFont "
           "from the player's menu (right-click the player buttons).");
    return false;
  }
  std::vector<std::string> failures;
  for (const std::string& path : paths) {
    TakeFluidError();
    std::string why;
    SoundFontLoad load = device_reads_;
    load.path = path;
    // Nothing is selected before a song is, and a reset selects ResetStandIns: the piano and
    // the Standard kit are read only for a song that plays them.
    LoadedSoundFont soundfont(synth_, load, why, LoadedSoundFont::Channels::kSelectLater);
    if (!soundfont.Loaded()) {
      // A file that did not answer says so; only one that was read to its end can be no
      // SoundFont.
      if (why.empty()) why = TakeFluidError();
      if (why.empty()) why = "it is not a SoundFont";
      failures.push_back("The SoundFont \"" + path + "\" cannot be loaded (" + why + ")");
      continue;
    }
    stack_presets_.push_back(
        ReadStackSoundFont(soundfont.SoundFont(), soundfont.Id(), {.path = path}));
    soundfonts_.push_back(std::move(soundfont));
  }
  if (soundfonts_.empty()) {
    Settle(DeviceState::kFailed, failures.front() +
                                     ". Choose another SoundFont from the player's menu "
                                     "(right-click the player buttons), or install "
                                     "fluid-soundfont-gm.");
    return false;
  }
  // The rest of the stack plays on; each that could not be loaded is said once.
  for (const std::string& failure : failures) {
    std::lock_guard lock(notice_mutex_);
    if (notice_listener_) notice_listener_(failure + ": the rest of the SoundFonts play on.");
  }
  MakeResolver();
  return true;
}

// With the render held: every channel selects anew from the stack as it is now.
void FluidSynthDevice::MakeResolver() {
  std::vector<StackSoundFont> stack = song_presets_;
  stack.insert(stack.end(), stack_presets_.begin(), stack_presets_.end());
  SoundFontStack entries = song_loaded_;
  for (const LoadedSoundFont& soundfont : soundfonts_) {
    if (soundfont.File()) entries.push_back({.path = soundfont.File()->Path()});
  }
  {
    std::lock_guard lock(mutex_);
    stack_ = std::move(entries);
  }
  resolver_ = std::make_shared<const VoiceResolver>(std::move(stack));
  // Selected with the song, once its presets are pinned.
  output_->Voices().SetResolver(resolver_, SynthVoices::Selection::kLater);
  // Above any SoundFont loaded since, for FluidSynth's resets to find first; every channel
  // holds nothing now.
  reset_stand_ins_.PutOnTop(synth_);
  // Planned as the channels take their program changes: at their next notes, the render held
  // short of a note whose preset is not in.
  planner_ = std::make_unique<SongPresetPlanner>(resolver_, output_->Voices().ChangesTaken());
}

// With the render held.
SoundFontStack FluidSynthDevice::SongSoundFontsFor(const std::string& song_path) const {
  SoundFontStack wanted = SongSoundFonts(song_path);
  // One of the player's own is not loaded twice.
  std::erase_if(wanted, [&](const StackEntry& entry) {
    return std::any_of(soundfonts_.begin(), soundfonts_.end(), [&](const LoadedSoundFont& l) {
      return l.File() && SameFile(l.File()->Path(), entry.path);
    });
  });
  return wanted;
}

void FluidSynthDevice::UseSongSoundFonts(const std::string& song_path) {
  const SoundFontStack wanted = SongSoundFontsFor(song_path);
  if (wanted == song_entries_) return;
  // The channels let go of the song before's SoundFonts before they go.
  output_->Voices().SetResolver(nullptr);
  for (const LoadedSoundFont& soundfont : song_soundfonts_) pinned_.erase(soundfont.Id());
  song_soundfonts_.clear();
  song_presets_.clear();
  song_loaded_.clear();
  song_banks_.clear();
  song_entries_ = wanted;
  for (const StackEntry& entry : wanted) {
    std::string why;
    StackEntryLoad load =
        LoadStackEntry(synth_, entry, device_reads_, why, LoadedSoundFont::Channels::kSelectLater);
    if (!load.soundfont.Loaded()) {
      std::lock_guard lock(notice_mutex_);
      if (!notice_listener_) continue;
      if (entry.origin == SoundFontOrigin::kEmbedded) {
        notice_listener_(StackEntryName(entry) + " is left out: it " + why +
                         ". The song plays with the player's SoundFonts.");
      } else {
        if (why.empty()) why = "it is not a SoundFont";
        notice_listener_("The SoundFont \"" + entry.path + "\" beside the song cannot be loaded (" +
                         why + "): the song plays with the player's SoundFonts.");
      }
      continue;
    }
    if (load.bank) {
      // FluidSynth's DLS loader reads the bank by its name again whenever it likes, until its
      // deferred unload has run; only the synth's end is sure to come after that. A SoundFont
      // is read through its own open file, which its load holds.
      if (load.bank->Format() == EmbeddedBankFormat::kDls) {
        held_dls_banks_.push_back(load.bank);
      } else {
        song_banks_.push_back(load.bank);
      }
    }
    song_presets_.push_back(
        ReadStackSoundFont(load.soundfont.SoundFont(), load.soundfont.Id(), entry));
    song_loaded_.push_back(entry);
    song_soundfonts_.push_back(std::move(load.soundfont));
  }
  MakeResolver();
}

// The device's thread, with the render held.
void FluidSynthDevice::Preload(const std::shared_ptr<const SongEvents>& song, PreloadFor reason) {
  StopPinningLater();
  // A song replaced meanwhile needs nothing: the preload of the next one follows.
  if (!song || song != transport_.Song() || !planner_) return;
  if (reason == PreloadFor::kNewSong) CheckSoundFontFile();
  hold_.WaitForRender();
  UseSongSoundFonts(song->path);
  // A new song starts once the presets of its first notes are in; the rest follow while it
  // plays, each before the song selects it. In a new stack, all of them at once.
  const std::int64_t lead = std::chrono::microseconds(kFirstNotesLead).count();
  SplitPlan plan = SplitAt(planner_->PresetTimesOf(*song), reason == PreloadFor::kNewSong
                                                               ? FirstNoteMicros(*song) + lead
                                                               : RenderHold::kUnlimited);
  std::size_t let_go = 0;
  for (const auto* loaded : {&song_soundfonts_, &soundfonts_}) {
    for (const LoadedSoundFont& soundfont : *loaded) {
      let_go += PinPresets(synth_, soundfont, plan.first[soundfont.Id()], pinned_[soundfont.Id()],
                           device_reads_);
    }
  }
  {
    // What the channels select now is pinned: they take it from memory.
    const SoundFontReads selects(selects_from_memory_);
    // The reset the render would give the new song first, given here: what the song before
    // sounds ends now rather than after the loading, and its channels let go of its presets
    // on this thread, not in the render.
    if (reason == PreloadFor::kNewSong) output_->Voices().Reset();
    // The song heard in a new stack: its channels select from it what they ask for now.
    if (reason == PreloadFor::kNewSoundFont) output_->Voices().SelectAll();
  }
#ifdef __GLIBC__
  // The samples let go leave free memory all over the heap: given back to the system, the
  // resident size is the song's.
  if (let_go > 0) malloc_trim(0);
#endif
  if (plan.later.empty()) return;
  std::lock_guard lock(later_mutex_);
  later_ = std::move(plan.later);
  next_later_ = 0;
  hold_.SetReadyUntil(later_.front().micros);
}

// The device's thread: the next preset the song selects later; whether more are to come.
bool FluidSynthDevice::PinNextLater() {
  TimedPreset next;
  {
    std::lock_guard lock(later_mutex_);
    if (next_later_ >= later_.size()) return false;
    next = later_[next_later_];
  }
  for (const auto* loaded : {&song_soundfonts_, &soundfonts_}) {
    for (const LoadedSoundFont& soundfont : *loaded) {
      if (soundfont.Id() != next.soundfont_id) continue;
      std::vector<PresetNumber> wanted = pinned_[soundfont.Id()];
      wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), next.preset), next.preset);
      PinPresets(synth_, soundfont, wanted, pinned_[soundfont.Id()], device_reads_);
    }
  }
  bool more = false;
  {
    std::lock_guard lock(later_mutex_);
    ++next_later_;
    more = next_later_ < later_.size();
    hold_.SetReadyUntil(more ? later_[next_later_].micros : RenderHold::kUnlimited);
  }
  if (!more) later_done_.notify_all();
  return more;
}

// The device's thread: the presets still to come are no longer wanted, or are pinned by the
// caller; the render may go on.
void FluidSynthDevice::StopPinningLater() {
  {
    std::lock_guard lock(later_mutex_);
    later_.clear();
    next_later_ = 0;
    hold_.SetReadyUntil(RenderHold::kUnlimited);
  }
  later_done_.notify_all();
}

void FluidSynthDevice::WaitUntilPreloaded() {
  hold_.WaitUntilGiven();
  std::unique_lock lock(later_mutex_);
  later_done_.wait(lock, [this] { return next_later_ >= later_.size(); });
}

void FluidSynthDevice::CheckSoundFontFile() {
  for (const LoadedSoundFont& soundfont : soundfonts_) {
    if (!soundfont.File()) continue;
    const std::string loss = soundfont.File()->TakeLoss(device_reads_.Limits());
    if (loss.empty()) continue;
    std::lock_guard lock(notice_mutex_);
    if (notice_listener_) notice_listener_(SoundFontLossText(soundfont.File()->Path(), loss));
  }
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

std::optional<std::chrono::milliseconds> FluidSynthDevice::TendOutput() {
  const auto now = std::chrono::steady_clock::now();
  const bool playing = transport_.State() == TransportState::kPlaying;
  switch (output_state_) {
    case OutputState::kNone:
      return std::nullopt;
    case OutputState::kClosed: {
      if (!playing) return std::nullopt;
      std::string failure;
      if (OpenStream(failure)) {
        output_state_ = OutputState::kOpen;
        return kWatchInterval;
      }
      output_state_ = OutputState::kLost;
      next_retry_ = now + kRetryInterval;
      if (transport_.State() == TransportState::kPlaying) transport_.Stop();
      SetOutputState(DeviceState::kOutputLost, NoOutputText(failure));
      return kRetryInterval;
    }
    case OutputState::kOpen:
      if (feed_->Failed() || now - feed_->LastRender() > kStallLimit) {
        LoseStream(!feed_->Failed());
        return kRetryInterval;
      }
      if (!playing && faded_) {
        CloseStream();
        output_state_ = OutputState::kClosed;
        return std::nullopt;
      }
      return kWatchInterval;
    case OutputState::kLost: {
      if (now < next_retry_) {
        return std::chrono::ceil<std::chrono::milliseconds>(next_retry_ - now);
      }
      std::string failure;
      if (!OpenStream(failure)) {
        next_retry_ = now + kRetryInterval;
        return kRetryInterval;
      }
      output_state_ = OutputState::kOpen;
      SetOutputState(DeviceState::kReady, {});
      return kWatchInterval;
    }
  }
  return std::nullopt;
}

bool FluidSynthDevice::OpenStream(std::string& failure) {
  quiet_frames_ = 0;
  faded_ = false;
  fade_frames_ = std::numeric_limits<std::int64_t>::max();  // until the stream's buffer is known
  auto feed = std::make_shared<AudioFeed>(
      [this](std::span<float> left, std::span<float> right) { RenderPeriod(left, right); });
  std::unique_ptr<AudioStream> stream =
      OpenWithin(open_stream_, feed, failure, closing_,
                 std::chrono::duration_cast<std::chrono::milliseconds>(kStallLimit), pending_open_);
  if (!stream) return false;
  {
    std::lock_guard lock(mutex_);
    stream_settings_ = stream->Settings();
  }
  output_->SetLatencyFrames(stream->LatencyFrames());
  fade_frames_ = stream->LatencyFrames() + kTailFrames;
  feed_ = std::move(feed);
  {
    std::lock_guard lock(mutex_);
    open_feed_ = feed_;
  }
  stream_ = std::move(stream);
  stream_open_ = true;
  return true;
}

StreamSettings FluidSynthDevice::LastStreamSettings() const {
  std::lock_guard lock(mutex_);
  return stream_settings_;
}

StreamThread FluidSynthDevice::OpenStreamThread() const {
  std::lock_guard lock(mutex_);
  return open_feed_ ? open_feed_->Thread() : StreamThread{};
}

// A frozen server holds the stream's thread in a write that never returns, and the close
// would wait for it as long.
void FluidSynthDevice::CloseStream() {
  CloseWithin(std::move(stream_), feed_,
              std::chrono::duration_cast<std::chrono::milliseconds>(kCloseLimit));
  feed_.reset();
  stream_open_ = false;
  std::lock_guard lock(mutex_);
  open_feed_.reset();
}

void FluidSynthDevice::LoseStream(bool stalled) {
  const std::string failure = stalled ? "the sound server stopped taking sound" : feed_->Failure();
  // Where the song was heard is the truth: Play starts it from there, chased.
  if (transport_.State() == TransportState::kPlaying) transport_.Stop();
  if (stalled) {
    // Its thread waits on a server that does not answer, and closing it would wait as long:
    // it closes by itself whenever the server answers, cut off from the synth.
    CloseWithin(std::move(stream_), feed_, std::chrono::milliseconds(0));
    feed_.reset();
    stream_open_ = false;
    std::lock_guard lock(mutex_);
    open_feed_.reset();
  } else {
    CloseStream();
  }
  output_state_ = OutputState::kLost;
  next_retry_ = std::chrono::steady_clock::now() + kRetryInterval;
  SetOutputState(DeviceState::kOutputLost, LostOutputText(failure));
}

// The sound output came or went while the synth stood ready.
void FluidSynthDevice::SetOutputState(DeviceState state, std::string error) {
  {
    std::lock_guard lock(mutex_);
    if (state_ == DeviceState::kStarting || state_ == DeviceState::kFailed) return;
    state_ = state;
    error_ = std::move(error);
  }
  settled_.notify_all();
  Report();
}

void FluidSynthDevice::RenderPeriod(std::span<float> left, std::span<float> right) {
  const SoundFontReads reads(render_reads_);
  const bool ended = output_->Render(transport_, left, right);
  if (transport_.State() == TransportState::kPlaying || Peak(left, right) > kSilentLevel) {
    quiet_frames_ = 0;
  } else {
    quiet_frames_ += static_cast<std::int64_t>(left.size());
  }
  faded_ = quiet_frames_ >= fade_frames_;
  if (ended) Report();
}

}  // namespace tessivo
