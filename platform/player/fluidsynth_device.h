#pragma once
// The built-in synthesizer: FluidSynth with a General MIDI SoundFont, playing to the desktop's
// sound server. The synth and its SoundFont are set up once on the device's own thread, which
// then tends the sound output:
//
//   closed --a song plays--> open --quiet after the song stopped--> closed
//   open --the stream fails or stalls--> lost --retried each second, the server is back--> open
//
// A stream that fails stops the song where it was heard and the device reports kOutputLost;
// once a retry opens a stream again it reports kReady. No stream is open while nothing plays.
//
// The synth loads a preset's samples only when they are wanted (dynamic sample loading), never
// in the render: every song that is loaded has the presets it selects pinned on the device's
// thread first, while the render keeps out of the synth and the song waits to start. The
// presets of the song before are let go once the new ones are in, so that those the two share
// stay loaded. Should the render be asked for samples all the same, they come as silence: the
// audio thread never waits for a file.
//
// The SoundFont's file stays open for as long as it is loaded, so that a file deleted or
// replaced meanwhile plays on as it was opened; the next song loaded after that says so once.

#include <fluidsynth.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio_stream.h"
#include "embedded_bank_file.h"
#include "reset_stand_ins.h"
#include "sequencer_device.h"
#include "song_presets.h"
#include "soundfont_file.h"
#include "stack_soundfont.h"
#include "synth_device.h"
#include "synth_output.h"
#include "synth_settings.h"

namespace tessivo {

class FluidSynthDevice final : public SynthDevice {
 public:
  static constexpr int kSampleRate = kPlayerSampleRate;
  // How often a lost output is tried again, and how long an open stream may go without asking
  // for frames before it counts as stalled (a sound server that hangs).
  static constexpr auto kRetryInterval = std::chrono::seconds(1);
  static constexpr auto kStallLimit = std::chrono::seconds(5);
  // How long closing the device waits for a sound server at most.
  static constexpr auto kCloseLimit = std::chrono::seconds(2);

  explicit FluidSynthDevice(SynthOptions options = {});
  ~FluidSynthDevice() override;
  FluidSynthDevice(const FluidSynthDevice&) = delete;
  FluidSynthDevice& operator=(const FluidSynthDevice&) = delete;

  DeviceState State() const override;
  std::string ErrorText() const override;
  void Restart() override;
  // Holds the song until its presets are loaded, then plays it as any device does.
  void Load(std::shared_ptr<const SongEvents> song) override;
  // The next song's presets are pinned beside the playing song's first, on the device's
  // thread, while the song plays on; only then does the transport have it.
  void Queue(std::shared_ptr<const SongEvents> next) override;

  // Loads another SoundFont on the device's thread; "" searches again.
  // Loads another SoundFont stack on the device's thread; empty: the default stack.
  void ChooseSoundFonts(std::vector<std::string> paths) override;
  // The stack's General MIDI base (its last SoundFont, the one chosen in the player's menu), and
  // the whole stack, top first, as loaded or being loaded.
  std::string SoundFontPath() const override;
  std::vector<std::string> SoundFontPaths() const override;
  // The stack the loaded song sounds with: its own SoundFonts over the player's, top first.
  SoundFontStack Stack() const override;

  // Reverb, chorus, gain and polyphony from the next block on, on the device's thread: the song
  // plays on.
  void SetEffects(const SynthEffects& effects) override;
  SynthEffects Effects() const;

  // News for the user that fails nothing (the SoundFont went away while in use), said once
  // from the device's thread; the call must only hand it on. Removing the listener waits for a
  // call in progress.
  void SetNoticeListener(NoticeListener listener) override;

  // Waits for the set-up to end; for tests and tools only, never on the GUI thread.
  DeviceState WaitUntilSettled();
  // Without an audio output: renders the next frames through the same path as the output, once
  // the loaded song's presets are in.
  void Render(std::span<float> left, std::span<float> right);
  // How often the render has asked for samples (it reads none); stays 0 (for tests).
  int RenderSoundFontOpens() const { return render_opens_.load(); }
  // The presets pinned for the song, SoundFont by SoundFont from the top; the device's thread
  // changes them (for tests, once WaitUntilPreloaded has returned).
  std::vector<PresetNumber> PinnedPresets() const;
  // A song starts once the presets its channels take up to this long after its first note
  // are in.
  static constexpr std::chrono::milliseconds kFirstNotesLead{1000};

  // Waits until the presets of every song loaded so far are in, those it selects later too;
  // for tests and tools only.
  void WaitUntilPreloaded();
  // The synth, for tests that look at its state; valid once the set-up has succeeded.
  fluid_synth_t* Synth() const { return synth_; }
  // What its channels select and hold, for the same tests; while the render rests.
  const SynthVoices& Voices() const { return output_->Voices(); }
  // Whether a stream is open to the sound server; any thread.
  bool StreamOpen() const { return stream_open_.load(); }
  // What the last stream opened was opened with (for tests, while the device's thread rests).
  StreamSettings LastStreamSettings() const;
  // How the open stream's thread asks for frames, as seen in its first render (for tests).
  StreamThread OpenStreamThread() const;

 private:
  enum class OutputState { kNone, kClosed, kOpen, kLost };

  void Wake() override;
  void Post(std::function<void()> job);
  void Worker();
  void WorkerLoop();  // the thread's work; left only when the device goes
  void SetUp();
  bool CreateSynth();
  bool LoadStack(const std::vector<std::string>& requested);
  // A new song is loaded, or the song has to be heard in a new SoundFont.
  enum class PreloadFor { kNewSong, kNewSoundFont };
  void Preload(const std::shared_ptr<const SongEvents>& song, PreloadFor reason);
  bool PinNextLater();
  void StopPinningLater();
  void PreloadFollowing(std::uint64_t asked, const std::shared_ptr<const SongEvents>& playing,
                        const std::shared_ptr<const SongEvents>& next);
  // Puts the SoundFonts the song brings on top of the stack, unless they are there.
  void UseSongSoundFonts(const std::string& song_path);
  SoundFontStack SongSoundFontsFor(const std::string& song_path) const;
  void MakeResolver();
  void Settle(DeviceState state, std::string error);
  // Tells the user once if a SoundFont's file went away since it was opened.
  void CheckSoundFontFile();

  // The output, on the device's thread: what to do now, and when to look again.
  std::optional<std::chrono::milliseconds> TendOutput();
  bool OpenStream(std::string& failure);
  void CloseStream();
  void LoseStream(bool stalled);
  void SetOutputState(DeviceState state, std::string error);
  // The stream's thread.
  void RenderPeriod(std::span<float> left, std::span<float> right);

  const SynthOptions options_;

  mutable std::mutex mutex_;
  std::condition_variable settled_;
  DeviceState state_ = DeviceState::kStarting;
  int setups_pending_ = 1;
  std::string error_;
  std::vector<std::string> requested_soundfonts_;
  std::vector<std::string> soundfont_paths_;
  SynthEffects effects_;  // as asked last

  // Owned by the worker thread; the stream's thread only renders.
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::unique_ptr<SynthOutput> output_;        // the transport's sink, once the synth exists
  ResetStandIns reset_stand_ins_;              // on top of the synth's SoundFonts
  std::vector<LoadedSoundFont> soundfonts_;    // the player's stack loaded, top first
  std::vector<StackSoundFont> stack_presets_;  // what the resolver knows of them
  SoundFontStack song_entries_;                // the song's own, loaded or not
  std::vector<LoadedSoundFont> song_soundfonts_;
  std::vector<StackSoundFont> song_presets_;
  SoundFontStack song_loaded_;  // the entries of song_soundfonts_
  // The memory of the song's embedded SoundFonts, and of every embedded DLS collection loaded,
  // which FluidSynth may read by name until the synth goes.
  std::vector<std::shared_ptr<const EmbeddedBankFile>> song_banks_;
  std::vector<std::shared_ptr<const EmbeddedBankFile>> held_dls_banks_;
  SoundFontStack stack_;  // as the tooltips see it; under mutex_
  std::shared_ptr<const VoiceResolver> resolver_;
  std::unique_ptr<SongPresetPlanner> planner_;       // for the stack loaded
  std::map<int, std::vector<PresetNumber>> pinned_;  // by SoundFont id
  // The presets the loaded song selects after its first notes, pinned one by one as it plays,
  // until a newer preload or queue takes over.
  std::mutex later_mutex_;  // for WaitUntilPreloaded
  std::condition_variable later_done_;
  std::vector<TimedPreset> later_;
  std::size_t next_later_ = 0;
  AudioOpener open_stream_;
  OutputState output_state_ = OutputState::kNone;
  std::shared_ptr<AudioFeed> feed_;
  std::unique_ptr<AudioStream> stream_;
  std::shared_ptr<PendingOpen> pending_open_;
  StreamSettings stream_settings_;        // of the last stream opened; under mutex_
  std::shared_ptr<AudioFeed> open_feed_;  // the open stream's, under mutex_
  std::chrono::steady_clock::time_point next_retry_;
  std::atomic<bool> stream_open_{false};
  std::atomic<bool> closing_{false};  // ends a SoundFont load in progress
  // Keeps the render out of the synth while the device's thread loads samples.
  RenderHold hold_;
  std::atomic<std::uint64_t> queues_asked_{0};  // counts the calls of Queue
  // How the SoundFont is read after its load: on the device's thread, and in the render,
  // which reads nothing from the file.
  std::atomic<int> render_opens_{0};
  const SoundFontLoad device_reads_{
      .path = {}, .cancelled = &closing_, .read_limit = options_.soundfont_read_limit};
  const SoundFontLoad render_reads_{
      .path = {}, .cancelled = &closing_, .opened = &render_opens_, .memory_only = true};
  // The device thread's selections, of presets pinned: within the synth's lock.
  const SoundFontLoad selects_from_memory_{.path = {}, .memory_only = true};
  std::mutex notice_mutex_;
  NoticeListener notice_listener_;

  // The stream's thread: how long the output has been silent with nothing playing, and
  // whether that is long enough for everything rendered to have been heard.
  std::int64_t quiet_frames_ = 0;
  std::atomic<std::int64_t> fade_frames_{0};
  std::atomic<bool> faded_{false};

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<std::function<void()>> jobs_;
  bool wake_ = false;
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace tessivo
