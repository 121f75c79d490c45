#include "fluidsynth_device.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "fake_sound_server.h"
#include "midi_fixture.h"
#include "riff_builder.h"
#include "sf2_builder.h"
#include "song_file.h"
#include "sound_server.h"
#include "soundfont_search.h"
#include "sounding_presets.h"

namespace tessivo {

// Failures name presets as bank:program.
inline void PrintTo(const PresetNumber& preset, std::ostream* out) {
  *out << preset.bank << ':' << preset.program;
}

namespace {

using testing::Bytes;
using testing::Song;
using testing::Track;

constexpr int kFrames = 512;

// Frames only from Render: no sound server.
SynthOptions Offline(std::string soundfont = {}) {
  SynthOptions options;
  if (!soundfont.empty()) options.soundfonts = {std::move(soundfont)};
  options.audio_output = false;
  options.audio_drivers = {};
  return options;
}

// The energy of one rendered block, both sides.
double Energy(const std::vector<float>& left, const std::vector<float>& right) {
  double energy = 0;
  for (std::size_t i = 0; i < left.size(); ++i) energy += left[i] * left[i] + right[i] * right[i];
  return energy;
}

// Waits for what another thread brings about; the bound is only there to end a test whose
// device never gets there.
template <class Condition>
bool Eventually(Condition done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::shared_ptr<const SongEvents> Events(const Bytes& file) {
  auto song = std::make_shared<SongEvents>();
  EXPECT_EQ(BuildSongEvents(file, *song), SongReadResult::kRead);
  return song;
}

std::shared_ptr<const SongEvents> CorpusSong(const char* name) {
  std::ifstream in(std::filesystem::path(TESSIVO_CORPUS_DIR) / name, std::ios::binary);
  if (!in) return nullptr;
  return Events(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The built-in synthesizer rendering into memory, through the path the audio output uses.
class SynthRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    device_ = std::make_unique<FluidSynthDevice>(Offline());
    ASSERT_EQ(device_->WaitUntilSettled(), DeviceState::kReady) << device_->ErrorText();
  }

  // Renders `frames`; returns the peak level.
  float Render(std::int64_t frames) {
    float peak = 0;
    std::vector<float> left(kFrames), right(kFrames);
    for (std::int64_t done = 0; done < frames; done += kFrames) {
      device_->Render(left, right);
      for (int i = 0; i < kFrames; ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
    return peak;
  }

  // Renders to the song's end; returns the frames it took.
  std::int64_t RenderToEnd(double* energy = nullptr) {
    std::vector<float> left(kFrames), right(kFrames);
    std::int64_t frames = 0;
    double sum = 0;
    while (!device_->Finished()) {
      device_->Render(left, right);
      sum += Energy(left, right);
      frames += kFrames;
      if (frames > 3600LL * FluidSynthDevice::kSampleRate) break;
    }
    if (energy) *energy = sum;
    return frames;
  }

  // The bank a program change on `channel` lands in after the given bank select.
  int BankAfter(int channel, int msb, int lsb, int program) {
    fluid_synth_t* synth = device_->Synth();
    fluid_synth_cc(synth, channel, 0, msb);
    fluid_synth_cc(synth, channel, 32, lsb);
    fluid_synth_program_change(synth, channel, program);
    fluid_preset_t* preset = fluid_synth_get_channel_preset(synth, channel);
    return preset ? fluid_preset_get_banknum(preset) : -1;
  }

  bool XgMode() { return BankAfter(0, 127, 0, 0) == 128; }
  bool GsMode() { return BankAfter(1, 8, 0, 4) == 8; }

  std::unique_ptr<FluidSynthDevice> device_;
};

TEST_F(SynthRender, RealSongSoundsForItsLength) {
  const auto song = CorpusSong("octavia__StarGame.mid");
  if (!song) GTEST_SKIP() << "corpus missing";
  device_->Load(song);
  device_->Play();
  double energy = 0;
  const std::int64_t frames = RenderToEnd(&energy);
  EXPECT_TRUE(device_->Finished());
  EXPECT_GT(energy / static_cast<double>(frames), 1e-4) << "silent";
  // The clock is the frames rendered: the song ends in the synth block (64 frames) that reaches
  // its length, inside the last render call.
  const double rendered_ms = frames * 1000.0 / FluidSynthDevice::kSampleRate;
  const double slack_ms = 1000.0 * (kFrames + 64) / FluidSynthDevice::kSampleRate;
  EXPECT_GE(rendered_ms, static_cast<double>(song->LengthMs()));
  EXPECT_LE(rendered_ms, static_cast<double>(song->LengthMs()) + slack_ms);
  EXPECT_EQ(device_->ElapsedMicros(), song->length_micros);
}

TEST_F(SynthRender, GsSongSwitchesTheSynthToGs) {
  const auto song = CorpusSong("octavia__StarGame.mid");
  if (!song) GTEST_SKIP() << "corpus missing";
  device_->Load(song);
  Render(kFrames);
  // Leave GS first, so that only the song's own reset (to device 16) can bring it back.
  const char gm_on[] = {0x7E, 0x7F, 0x09, 0x01};
  fluid_synth_sysex(device_->Synth(), gm_on, 4, nullptr, nullptr, nullptr, 0);
  ASSERT_FALSE(GsMode());
  device_->Play();
  Render(FluidSynthDevice::kSampleRate / 2);
  EXPECT_TRUE(GsMode());
}

TEST_F(SynthRender, XgSongSwitchesTheSynthToXgAndTheNextOpenUndoesIt) {
  const auto xg = CorpusSong("jazzsoft__test-xg-doggy-40-00-30.mid");
  if (!xg) GTEST_SKIP() << "corpus missing";
  device_->Load(xg);
  device_->Play();
  Render(FluidSynthDevice::kSampleRate / 4);
  EXPECT_TRUE(XgMode());
  EXPECT_FALSE(GsMode());

  device_->Load(Events(testing::OneNoteSong(480)));
  Render(kFrames);
  EXPECT_FALSE(XgMode());
  EXPECT_TRUE(GsMode());
}

TEST_F(SynthRender, OpenResetsProgramsAndDrumChannels) {
  // Channel 0 becomes a GS rhythm part and channel 2 gets program 40.
  const Bytes rhythm_part = {0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7};
  device_->Load(Events(Song(0, 480, {Track().Sysex(0, rhythm_part).Program(0, 2, 40).End(10)})));
  device_->Play();
  Render(kFrames * 4);
  // What channel 2 plays (the synth's channel takes it at its first note).
  ASSERT_TRUE(device_->Voices().Selected(2));
  EXPECT_EQ(device_->Voices().Selected(2)->program, 40);
  EXPECT_EQ(BankAfter(0, 0, 0, 0), 128);

  device_->Load(Events(testing::OneNoteSong(480)));
  Render(kFrames);
  ASSERT_TRUE(device_->Voices().Selected(2));
  EXPECT_EQ(device_->Voices().Selected(2)->program, 0);
  EXPECT_EQ(BankAfter(0, 0, 0, 0), 0);
  EXPECT_EQ(BankAfter(9, 0, 0, 0), 128);
}

TEST_F(SynthRender, PlayingFromInsideTheSongSendsItsSettingsButNoEarlierNotes) {
  // Program 24 at 0 s, a note at 0 s and another at 1 s.
  device_->Load(Events(
      Song(0, 480, {Track().Program(0, 0, 24).NoteOn(0, 0, 60).NoteOn(960, 0, 64).End(960)})));
  device_->Seek(500'000);
  device_->Play();
  Render(kFrames);
  ASSERT_TRUE(device_->Voices().Selected(0));
  EXPECT_EQ(device_->Voices().Selected(0)->program, 24);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  EXPECT_GE(device_->ElapsedMicros(), 500'000);
  Render(FluidSynthDevice::kSampleRate * 6 / 10);
  EXPECT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  // The note at 1 s took it.
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(device_->Synth(), 0, &sfont, &bank, &program);
  EXPECT_EQ(program, 24);
}

TEST_F(SynthRender, StopHoldsTheClockAndReleasesTheNotes) {
  device_->Load(Events(testing::OneNoteSong(480 * 20)));
  device_->Play();
  EXPECT_GT(Render(FluidSynthDevice::kSampleRate / 2), 0.0f);
  device_->Stop();
  Render(kFrames);
  const std::int64_t stopped_at = device_->ElapsedMicros();
  EXPECT_NEAR(static_cast<double>(stopped_at), 500'000.0, 20'000.0);
  EXPECT_LT(Render(FluidSynthDevice::kSampleRate * 3), 0.05f);
  EXPECT_EQ(device_->ElapsedMicros(), stopped_at);
  EXPECT_FALSE(device_->Finished());
}

// A held note under the pedal on a melodic channel, and a drum hit.
class SynthChannelOut : public SynthRender, public ::testing::WithParamInterface<int> {};

TEST_P(SynthChannelOut, FallsSilentAtOnceAndComesBackAtItsNextNote) {
  const int channel = GetParam();
  const int key = channel == 9 ? 38 : 60;
  device_->Load(Events(Song(0, 480,
                            {Track()
                                 .Control(0, channel, 64, 127)
                                 .NoteOn(0, channel, key)
                                 .NoteOn(960, channel, key)
                                 .End(960)})));
  device_->Play();
  Render(FluidSynthDevice::kSampleRate / 10);
  ASSERT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  device_->SetAudibleChannels(kAllChannels & ~(1 << channel));
  Render(kFrames * 2);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  device_->SetAudibleChannels(kAllChannels);
  Render(FluidSynthDevice::kSampleRate / 2);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  Render(FluidSynthDevice::kSampleRate * 6 / 10);  // past the second note, at 1 s
  EXPECT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
}

INSTANTIATE_TEST_SUITE_P(MelodicAndDrums, SynthChannelOut, ::testing::Values(0, 9));

// The synth's GS reset kept the voices that sounded: a new song, or the place a seek went to,
// began with the last one's notes still ringing out.
TEST_F(SynthRender, ResetLeavesNothingOfTheLastSongRinging) {
  for (const int channel : {0, 9}) {  // a piano's low D, a crash cymbal
    device_->Load(
        Events(Song(0, 480, {Track().NoteOn(0, channel, channel == 9 ? 49 : 38).End(480 * 20)})));
    device_->Play();
    Render(FluidSynthDevice::kSampleRate / 10);
    ASSERT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0) << channel;
    device_->Stop();  // released, its notes would ring on for a while
    device_->Load(Events(Song(0, 480, {Track().NoteOn(960, 1, 40).End(960)})));
    device_->Play();
    Render(kFrames);
    EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0) << channel;
    device_->Stop();
  }
}

// Held notes under the pedal, a drum roll and a note the song never releases: the panic ends
// every voice at once, the song plays on to its next note, and a stopped song stays stopped.
TEST_F(SynthRender, PanicReleasesEverySoundingNoteAndTheSongPlaysOn) {
  device_->Load(Events(Song(0, 480,
                            {Track()
                                 .Control(0, 0, 64, 127)
                                 .NoteOn(0, 0, 60)
                                 .NoteOn(0, 0, 64)
                                 .NoteOn(0, 9, 49)
                                 .NoteOn(0, 3, 40)
                                 .NoteOn(960, 1, 67)
                                 .End(960)})));
  device_->Play();
  Render(FluidSynthDevice::kSampleRate / 10);
  ASSERT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 3);
  device_->Panic();
  Render(kFrames * 2);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  EXPECT_EQ(device_->PlayState(), TransportState::kPlaying);
  Render(FluidSynthDevice::kSampleRate);  // past the note at 1 s
  EXPECT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  device_->Stop();
  device_->Panic();
  Render(kFrames * 2);
  EXPECT_EQ(device_->PlayState(), TransportState::kStopped);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
}

TEST_F(SynthRender, HangingNotesEndWithTheSong) {
  // The note is never released; the song still ends at its last tick.
  device_->Load(Events(Song(0, 480, {Track().NoteOn(0, 0, 60).End(480)})));
  device_->Play();
  const std::int64_t frames = RenderToEnd();
  EXPECT_NEAR(frames * 1000.0 / FluidSynthDevice::kSampleRate, 500.0, 15.0);
  EXPECT_LT(Render(FluidSynthDevice::kSampleRate * 3), 0.05f);
}

TEST(SynthDevice, UnreadableSoundFontSaysWhatToDo) {
  FluidSynthDevice device(Offline("/nonexistent/none.sf2"));
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  EXPECT_NE(device.ErrorText().find("/nonexistent/none.sf2"), std::string::npos);
  EXPECT_NE(device.ErrorText().find("fluid-soundfont-gm"), std::string::npos);
}

// An environment variable set for as long as a test needs it; set before the threads that
// read it start, restored after they are gone.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The only audio output offered is PulseAudio at a server that is not there, for the device's
// whole life: a sound server running on the machine cannot be reached.
TEST(SynthDevice, NoAudioOutputSaysWhatToDo) {
  if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  const ScopedVariable server("PULSE_SERVER", "unix:/nonexistent/pulse");
  SynthOptions options;
  options.audio_drivers = {"pulseaudio"};
  FluidSynthDevice device(std::move(options));
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kOutputLost);
  EXPECT_NE(device.ErrorText().find("pulseaudio: "), std::string::npos) << device.ErrorText();
  EXPECT_NE(device.ErrorText().find("Start the desktop's sound server"), std::string::npos);
}

TEST(SynthDevice, ChoosingAnotherSoundFontRecovers) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  FluidSynthDevice device(Offline("/nonexistent/none.sf2"));
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  device.ChooseSoundFonts({found});
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kReady);
  EXPECT_EQ(device.SoundFontPath(), found);
  EXPECT_EQ(device.ErrorText(), "");
}

// 500,000 note-ons on one key at time 0: `00 90 3C 40`, then `00 3C 40` under running status.
Bytes HalfAMillionNoteBurst() {
  Track burst;
  burst.Event(0, {0x90, 0x3C, 0x40});
  for (int i = 1; i < 500'000; ++i) burst.Raw({0x00, 0x3C, 0x40});
  return Song(0, 480, {burst.End()});
}

TEST_F(SynthRender, BurstOfHalfAMillionNotesIsSpreadOverBlocksAndHoldsUpNoSongAfterIt) {
  const auto burst = Events(HalfAMillionNoteBurst());
  ASSERT_EQ(burst->events.size(), 500'000u);
  device_->Load(burst);
  device_->Play();
  // Each 64-frame block takes its share, so every render returns with sound, and the song
  // ends only once all of it has been handed over.
  EXPECT_GT(Render(kFrames), 0.0f);
  constexpr std::int64_t kBlocks = 500'000 / SynthOutput::kMessagesPerBlock;
  std::int64_t frames = kFrames;
  while (!device_->Finished() && frames < 4 * kBlocks * SynthOutput::kBlockFrames) {
    Render(kFrames);
    frames += kFrames;
  }
  EXPECT_TRUE(device_->Finished());
  EXPECT_GE(frames, kBlocks * SynthOutput::kBlockFrames);

  // In the middle of another burst, the next song starts in the block after its Play.
  device_->Load(burst);
  device_->Play();
  Render(kFrames * 8);
  ASSERT_FALSE(device_->Finished());
  device_->Load(Events(testing::OneNoteSong(480, 72)));
  device_->Play();
  Render(kFrames);
  EXPECT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  EXPECT_NEAR(static_cast<double>(device_->ElapsedMicros()), 1e6 * kFrames / 44'100, 2'000.0);
  // And the device closes in the middle of a burst, when the fixture lets it go.
  device_->Load(burst);
  device_->Play();
  Render(kFrames);
}

TEST(SynthDevice, SoundFontThatDoesNotAnswerSaysSo) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  SynthOptions options = Offline(found);
  // Nothing answers within no time at all.
  options.soundfont_read_limit = std::chrono::milliseconds(0);
  FluidSynthDevice device(std::move(options));
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  EXPECT_NE(device.ErrorText().find("(did not answer within 0 s)"), std::string::npos)
      << device.ErrorText();
}

TEST(SynthDevice, SoundFontThatIsAFifoFailsAtOnceAndTheDeviceCloses) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessivo-fifo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "blocking.sf2").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    // No writer ever comes: an open that waits for one never returns.
    FluidSynthDevice device(Offline(fifo));
    EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
    EXPECT_NE(device.ErrorText().find("is not a regular file"), std::string::npos)
        << device.ErrorText();
  }
  std::filesystem::remove_all(folder);
}

// The device over a SoundFont whose presets each have a sample of their own, so that what the
// synth reads shows which presets it loads.
class SynthPresets : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tessivo-synth-presets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string path = (folder_ / "own-samples.sf2").string();
    testing::WriteSf2File(path,
                          {{"Grand", 0, 0},
                           {"Organ", 0, 19},
                           {"Guitar", 0, 24},
                           {"Strings", 0, 48},
                           {"Standard", 128, 0},
                           {"Room", 128, 8}},
                          testing::Sf2Samples::kOnePerPreset);
    device_ = std::make_unique<FluidSynthDevice>(Offline(path));
    ASSERT_EQ(device_->WaitUntilSettled(), DeviceState::kReady) << device_->ErrorText();
  }
  void TearDown() override {
    device_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::filesystem::path folder_;
  std::unique_ptr<FluidSynthDevice> device_;
};

TEST_F(SynthPresets, SampleLoadedInTheAudioCallback) {
  // Instruments that change as the song goes, a reset of its own halfway and a seek back.
  const Bytes reset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  Track track;
  track.Program(0, 0, 19).NoteOn(0, 0, 60).NoteOn(0, 9, 36).NoteOff(480, 0, 60);
  track.Program(0, 0, 48).Program(0, 9, 8).NoteOn(0, 0, 64).NoteOn(0, 9, 38).NoteOff(480, 0, 64);
  track.Sysex(0, reset).NoteOn(0, 1, 67).NoteOff(480, 1, 67);
  track.Program(0, 1, 24).NoteOn(0, 1, 69).NoteOff(480, 1, 69).End();
  device_->Load(Events(Song(0, 480, {track})));
  device_->Play();
  std::vector<float> left(kFrames), right(kFrames);
  double energy = 0;
  for (int round = 0; round < 2; ++round) {
    while (!device_->Finished()) {
      device_->Render(left, right);
      energy += Energy(left, right);
    }
    device_->Seek(600'000);
    device_->Play();
  }
  EXPECT_GT(energy, 0);
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
}

// A song starts once the presets of its first notes are in; one it selects seconds later comes
// in while it plays, and is in before the song selects it: the render reads nothing, and the
// late instrument sounds.
TEST_F(SynthPresets, APresetNeededLaterInTheSongIsInBeforeItsFirstNote) {
  constexpr int kLateTicks = 480 * 8;  // 4 s at 120 beats a minute
  Track track;
  track.Program(0, 0, 19).NoteOn(0, 0, 60).NoteOff(480, 0, 60);
  track.Program(kLateTicks - 480, 1, 48).NoteOn(0, 1, 64).NoteOff(480, 1, 64).End();
  device_->Load(Events(Song(0, 480, {track})));
  device_->Play();
  std::vector<float> left(kFrames), right(kFrames);
  double late = 0;
  std::int64_t frames = 0;
  while (!device_->Finished()) {
    device_->Render(left, right);
    frames += kFrames;
    if (frames < 4 * FluidSynthDevice::kSampleRate) continue;
    late += Energy(left, right);
  }
  EXPECT_GT(late, 0);
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
  device_->WaitUntilPreloaded();
  EXPECT_EQ(device_->PinnedPresets(), (std::vector<PresetNumber>{{0, 19}, {0, 48}}));
}

// The render hands the song over no further than the presets that are in: past that, the
// song's clock stands still until more come in.
TEST(RenderHoldTest, TheSongIsHandedOverOnlyUpToWhatIsReady) {
  RenderHold hold;
  EXPECT_TRUE(hold.Enter(1'000'000));
  hold.Leave();
  hold.SetReadyUntil(500'000);
  EXPECT_TRUE(hold.Enter(499'999));
  hold.Leave();
  EXPECT_FALSE(hold.Enter(500'000));
  hold.SetReadyUntil(RenderHold::kUnlimited);
  EXPECT_TRUE(hold.Enter(500'000));
  hold.Leave();
  hold.Take();
  EXPECT_FALSE(hold.Enter(0));
  hold.Give();
}

// A SoundFont deleted while a song plays, then a song with other instruments: their samples
// were read from a file the synthesizer no longer had, and the render played them.
TEST_F(SynthPresets, SoundFontDeletedWhilePlayingThenASongWithOtherInstruments) {
  std::vector<std::string> notices;
  std::mutex notices_mutex;
  device_->SetNoticeListener([&](const std::string& notice) {
    std::lock_guard lock(notices_mutex);
    notices.push_back(notice);
  });
  const auto song = [](int program, int kit) {
    return Events(Song(0, 480,
                       {Track()
                            .Program(0, 0, program)
                            .Program(0, 9, kit)
                            .NoteOn(0, 0, 60)
                            .NoteOn(0, 9, 38)
                            .NoteOff(480, 0, 60)
                            .End()}));
  };
  const auto energy_to_end = [&] {
    std::vector<float> left(kFrames), right(kFrames);
    double energy = 0;
    while (!device_->Finished()) {
      device_->Render(left, right);
      energy += Energy(left, right);
    }
    return energy;
  };
  device_->Load(song(19, 0));
  device_->Play();
  std::vector<float> left(kFrames), right(kFrames);
  device_->Render(left, right);
  std::filesystem::remove(folder_ / "own-samples.sf2");
  device_->Render(left, right);

  device_->Load(song(24, 8));
  device_->Play();
  EXPECT_GT(energy_to_end(), 0);
  EXPECT_EQ(device_->PinnedPresets(), (std::vector<PresetNumber>{{0, 24}, {128, 8}}));
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
  device_->Load(song(48, 0));
  device_->Play();
  EXPECT_GT(energy_to_end(), 0);
  device_->SetNoticeListener(nullptr);
  // Said once, at the first load after it went.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("own-samples.sf2\" was deleted"), std::string::npos) << notices[0];
  EXPECT_EQ(device_->State(), DeviceState::kReady);
}

TEST_F(SynthPresets, TheSoundFontIsOpenedOnceForEverySongAndTheWindowsQuestions) {
  const int opened = SoundFontFile::OpenedCount();
  SoundingPresets window_synth;
  ASSERT_TRUE(window_synth.LoadSoundFont(device_->SoundFontPath()));
  for (const int program : {19, 24, 48}) {
    device_->Load(Events(Song(0, 480, {Track().Program(0, 0, program).NoteOn(0, 0, 60).End(480)})));
    device_->WaitUntilPreloaded();
    EXPECT_TRUE(
        window_synth.Ask({}, {.channel = 1, .program = static_cast<std::uint8_t>(program)}));
  }
  EXPECT_EQ(SoundFontFile::OpenedCount(), opened);
}

TEST_F(SynthPresets, ANewSongLetsGoOfThePresetsOfTheSongBefore) {
  const auto song = [](int program) {
    return Events(Song(0, 480, {Track().Program(0, 0, program).NoteOn(0, 0, 60).End(480)}));
  };
  device_->Load(song(48));
  device_->WaitUntilPreloaded();
  EXPECT_EQ(device_->PinnedPresets(), (std::vector<PresetNumber>{{0, 48}}));
  device_->Load(song(24));
  device_->WaitUntilPreloaded();
  EXPECT_EQ(device_->PinnedPresets(), (std::vector<PresetNumber>{{0, 24}}));
}

// A song queued to follow has its presets pinned beside the playing song's before the
// transport has it, and starts where the other ends with no sample read in the render.
TEST_F(SynthPresets, AQueuedSongHasItsPresetsInBeforeItFollows) {
  const auto song = [](int program) {
    return Events(
        Song(0, 480, {Track().Program(0, 0, program).NoteOn(0, 0, 60).NoteOff(480, 0, 60).End()}));
  };
  device_->Load(song(48));
  device_->Play();
  device_->WaitUntilPreloaded();
  device_->Queue(song(24));
  ASSERT_TRUE(Eventually([&] {
    return device_->PinnedPresets() == std::vector<PresetNumber>{{0, 24}, {0, 48}};
  }));
  std::vector<float> left(kFrames), right(kFrames);
  double energy = 0;
  for (int i = 0; i < 200 && device_->Advances() == 0; ++i) device_->Render(left, right);
  ASSERT_EQ(device_->Advances(), 1u);
  EXPECT_EQ(device_->PlayState(), TransportState::kPlaying);
  while (!device_->Finished()) {
    device_->Render(left, right);
    energy += Energy(left, right);
  }
  EXPECT_GT(energy, 0);
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
  EXPECT_EQ(device_->Advances(), 1u);
}

// The next song queued as the song starts, and a seek past the presets that are in, into a
// section whose instrument was selected only before the place sought: the queue pins the rest
// of the song's presets with the next song's, and the chase waits for them. Selected before its
// samples were in, the instrument would stay silent, pinned or not.
TEST_F(SynthPresets, AChannelSeekedToBeforeItsPresetIsInSoundsOnceItIs) {
  // Many presets for the queued song, each with a sample of its own to read before the late one.
  constexpr int kLateProgram = 127;
  std::vector<testing::Sf2Preset> presets;
  for (int program = 0; program <= kLateProgram; ++program) {
    presets.push_back({"Voice " + std::to_string(program), 0, program});
  }
  const std::string path = (folder_ / "many-presets.sf2").string();
  testing::WriteSf2File(path, presets, testing::Sf2Samples::kOnePerPreset);
  device_ = std::make_unique<FluidSynthDevice>(Offline(path));
  ASSERT_EQ(device_->WaitUntilSettled(), DeviceState::kReady) << device_->ErrorText();

  constexpr int kLateTicks = 480 * 8;      // 4 s at 120 beats a minute
  constexpr int kSectionTicks = 480 * 16;  // 8 s
  Track track;
  track.NoteOn(0, 0, 60).NoteOff(480, 0, 60);
  track.Program(kLateTicks - 480, 1, kLateProgram).NoteOn(0, 1, 64).NoteOff(480, 1, 64);
  track.NoteOn(kSectionTicks - kLateTicks - 480, 1, 67).NoteOff(480 * 4, 1, 67).End();
  Track next;
  for (int program = 1; program < kLateProgram; ++program) next.Program(0, 0, program);
  next.NoteOn(0, 0, 60).NoteOff(480, 0, 60).End();
  device_->Load(Events(Song(0, 480, {track})));
  device_->Play();
  device_->Queue(Events(Song(0, 480, {next})));
  device_->Seek(8'000'000);
  std::vector<float> left(kFrames), right(kFrames);
  float section = 0;  // its peak level
  // Rendering all the while the presets come in: the section, 1.5 s of it.
  for (int i = 0; i < 150 && !device_->Finished(); ++i) {
    device_->Render(left, right);
    if (device_->ElapsedMicros() < 8'000'000) continue;
    for (int f = 0; f < kFrames; ++f)
      section = std::max({section, std::abs(left[f]), std::abs(right[f])});
  }
  EXPECT_GT(device_->ElapsedMicros(), 8'000'000);
  // Silence from samples that were not in is a little above nothing (the synth's own noise).
  EXPECT_GT(section, 1e-3f);
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
}

// Whether any of the synth's channels holds `preset` of a SoundFont the player loaded.
bool AChannelHolds(fluid_synth_t* synth, PresetNumber preset) {
  for (int channel = 0; channel < kSynthChannelCount; ++channel) {
    fluid_preset_t* held = fluid_synth_get_channel_preset(synth, channel);
    if (held && FileOf(fluid_preset_get_sfont(held)) &&
        fluid_preset_get_banknum(held) == preset.bank &&
        fluid_preset_get_num(held) == preset.program) {
      return true;
    }
  }
  return false;
}

// The piano and the Standard kit were pinned for every song, as the reset at every start and
// a song's own reset selected them: a song that plays neither holds neither, through resets of
// its own, a seek and the player's panic, and reads nothing in the render.
TEST_F(SynthPresets, ASongWithoutThePianoOrTheStandardKitHoldsNeither) {
  const Bytes gs_reset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const Bytes gm_on = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
  Track track;
  track.Sysex(0, gs_reset).Program(0, 0, 19).Program(0, 9, 8);
  track.NoteOn(0, 0, 60).NoteOn(0, 9, 36).NoteOff(480, 0, 60).NoteOff(0, 9, 36);
  track.Sysex(0, gm_on).Program(0, 1, 24).Program(0, 9, 8);
  track.NoteOn(0, 1, 64).NoteOn(0, 9, 38).NoteOff(480, 1, 64).NoteOff(0, 9, 38).End();
  device_->Load(Events(Song(0, 480, {track})));
  device_->Play();
  std::vector<float> left(kFrames), right(kFrames);
  double energy = 0;
  for (int round = 0; round < 2; ++round) {
    while (!device_->Finished()) {
      device_->Render(left, right);
      energy += Energy(left, right);
      EXPECT_FALSE(AChannelHolds(device_->Synth(), {0, 0}));
      EXPECT_FALSE(AChannelHolds(device_->Synth(), {128, 0}));
    }
    device_->Panic();
    device_->Seek(300'000);
    device_->Play();
  }
  EXPECT_GT(energy, 0);
  EXPECT_EQ(device_->RenderSoundFontOpens(), 0);
  device_->WaitUntilPreloaded();
  EXPECT_EQ(device_->PinnedPresets(), (std::vector<PresetNumber>{{0, 19}, {0, 24}, {128, 8}}));
}

// A reset of the song's own, mid-song, then notes on program 0 and channel 10: they sound from
// the piano and the Standard kit as after FluidSynth's own reset, taken at those notes from
// memory, after whatever reset.
TEST_F(SynthPresets, AResetMidSongThenNotesOnProgramZeroStillSound) {
  const std::vector<std::pair<const char*, Bytes>> resets = {
      {"GS reset", {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
      {"GM system on", {0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {"XG system on", {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}},
      {"TG300B reset", {0x43, 0x71, 0x7E, 0x09, 0x01, 0xF7}},
  };
  constexpr std::int64_t kResetMicros = 1'000'000;
  // The level after the reset, and what channels 1 and 10 hold then; the notes after it or not,
  // so that what rings on of those before it is told apart.
  const auto play = [&](const Bytes& reset, bool notes_after) {
    Track track;
    track.Program(0, 0, 19).Program(0, 9, 8).NoteOn(0, 0, 60).NoteOn(0, 9, 36);
    track.NoteOff(480, 0, 60).NoteOff(0, 9, 36).Sysex(480, reset);
    if (notes_after) track.NoteOn(0, 0, 60).NoteOn(0, 9, 38).NoteOff(480 * 2, 0, 60);
    track.End(480 * 2);
    device_->Load(Events(Song(0, 480, {track})));
    device_->Play();
    std::vector<float> left(kFrames), right(kFrames);
    double energy = 0;
    std::string piano, kit;
    while (!device_->Finished()) {
      device_->Render(left, right);
      if (device_->ElapsedMicros() < kResetMicros) continue;
      energy += Energy(left, right);
      const auto name = [&](int channel) {
        fluid_preset_t* preset = fluid_synth_get_channel_preset(device_->Synth(), channel);
        return std::string(preset ? fluid_preset_get_name(preset) : "(none)");
      };
      if (piano != "Grand") {
        piano = name(0);
        kit = name(9);
      }
    }
    return std::tuple(energy, piano, kit);
  };
  for (const auto& [name, reset] : resets) {
    const auto [heard, piano, kit] = play(reset, true);
    const double ringing = std::get<0>(play(reset, false));
    EXPECT_EQ(piano, "Grand") << name;
    EXPECT_EQ(kit, "Standard") << name;
    EXPECT_GT(heard, 10 * ringing + 1e-3) << name;
    EXPECT_EQ(device_->RenderSoundFontOpens(), 0) << name;
  }
}

// The built-in synthesizer on a sound server of the test's own.
class SynthStream : public ::testing::Test {
 protected:
  using Mode = testing::FakeSoundServer::Mode;
  static constexpr double kLatencyMicros =
      1e6 * testing::FakeSoundServer::kLatencyFrames / FluidSynthDevice::kSampleRate;

  void SetUp() override {
    if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  }
  void Start() {
    SynthOptions options;
    options.open_stream = server_.Opener();
    device_ = std::make_unique<FluidSynthDevice>(std::move(options));
  }
  // Set up, with the stream that found the server closed again since nothing plays.
  void StartQuiet() {
    Start();
    ASSERT_EQ(device_->WaitUntilSettled(), DeviceState::kReady) << device_->ErrorText();
    ASSERT_TRUE(Eventually([&] { return server_.Opened() == 1 && server_.OpenNow() == 0; }));
  }
  bool Reaches(std::int64_t micros) {
    return Eventually([&] { return device_->ElapsedMicros() >= micros; });
  }
  bool Becomes(DeviceState state) {
    return Eventually([&] { return device_->State() == state; });
  }

  testing::FakeSoundServer server_;
  std::unique_ptr<FluidSynthDevice> device_;
};

TEST_F(SynthStream, PositionIsWhatIsHeardBehindTheStreamsBuffer) {
  StartQuiet();
  const std::int64_t before = server_.Frames();
  device_->Load(Events(testing::OneNoteSong(480 * 60)));  // 30 s
  device_->Play();
  ASSERT_TRUE(Reaches(1'000'000));
  server_.Set(Mode::kHolding);
  ASSERT_TRUE(Eventually([&] {
    const std::int64_t frames = server_.Frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return frames == server_.Frames();
  }));
  // Pumped at the start of the stream's last 64-frame block.
  const double taken =
      1e6 * static_cast<double>(server_.Frames() - before - 64) / FluidSynthDevice::kSampleRate;
  EXPECT_NEAR(static_cast<double>(device_->ElapsedMicros()), taken - kLatencyMicros, 100.0);
}

TEST_F(SynthStream, LostOutputStopsTheSongWhereItWasHeardUntilTheServerIsBack) {
  StartQuiet();
  const std::int64_t before = server_.Frames();
  device_->Load(Events(testing::OneNoteSong(480 * 60)));
  device_->Play();
  ASSERT_TRUE(Reaches(2'000'000));
  server_.Set(Mode::kDown);
  ASSERT_TRUE(Becomes(DeviceState::kOutputLost));
  EXPECT_EQ(device_->PlayState(), TransportState::kStopped);
  EXPECT_NE(device_->ErrorText().find("fake: Connection terminated"), std::string::npos)
      << device_->ErrorText();
  // What was taken and not yet heard plays again: the song stands where the ears left it.
  const double taken =
      1e6 * static_cast<double>(server_.Frames() - before - 64) / FluidSynthDevice::kSampleRate;
  const std::int64_t stopped_at = device_->ElapsedMicros();
  EXPECT_NEAR(static_cast<double>(stopped_at), taken - kLatencyMicros, 100.0);
  // No stream, so no time runs on in silence; the retries fail while the server is down.
  EXPECT_EQ(server_.OpenNow(), 0);
  EXPECT_FALSE(device_->StreamOpen());

  server_.Set(Mode::kRunning);
  ASSERT_TRUE(Becomes(DeviceState::kReady));
  EXPECT_EQ(device_->ErrorText(), "");
  device_->Play();
  ASSERT_TRUE(Reaches(stopped_at + 500'000));
  EXPECT_EQ(device_->PlayState(), TransportState::kPlaying);
}

TEST_F(SynthStream, NoServerAtStartConnectsByItselfOnceOneRuns) {
  server_.Set(Mode::kDown);
  Start();
  EXPECT_EQ(device_->WaitUntilSettled(), DeviceState::kOutputLost);
  EXPECT_NE(device_->ErrorText().find("fake: Connection refused"), std::string::npos);
  EXPECT_NE(device_->ErrorText().find("Start the desktop's sound server"), std::string::npos);
  server_.Set(Mode::kRunning);
  ASSERT_TRUE(Becomes(DeviceState::kReady));
  device_->Load(Events(testing::OneNoteSong(480 * 10)));
  device_->Play();
  EXPECT_TRUE(Reaches(1'000'000));
}

TEST_F(SynthStream, PlayWithTheServerGoneStopsTheSongAndSaysSo) {
  StartQuiet();
  server_.Set(Mode::kDown);
  device_->Load(Events(testing::OneNoteSong(480 * 10)));
  device_->Play();
  ASSERT_TRUE(Becomes(DeviceState::kOutputLost));
  EXPECT_EQ(device_->PlayState(), TransportState::kStopped);
  EXPECT_EQ(device_->ElapsedMicros(), 0);
}

TEST_F(SynthStream, StreamThatStallsCountsAsLost) {
  StartQuiet();
  device_->Load(Events(testing::OneNoteSong(480 * 60)));
  device_->Play();
  ASSERT_TRUE(Reaches(500'000));
  server_.Set(Mode::kHung);
  ASSERT_TRUE(Becomes(DeviceState::kOutputLost));
  EXPECT_NE(device_->ErrorText().find("stopped taking sound"), std::string::npos);
  EXPECT_EQ(device_->PlayState(), TransportState::kStopped);
  server_.Set(Mode::kRunning);
  EXPECT_TRUE(Becomes(DeviceState::kReady));
}

TEST_F(SynthStream, NothingPlayingClosesTheStreamOnceQuietAndPlayOpensItAgain) {
  StartQuiet();
  device_->Load(Events(testing::OneNoteSong(480 * 40)));  // 20 s
  EXPECT_EQ(server_.OpenNow(), 0);
  const std::vector<std::pair<const char*, std::function<void()>>> ways_to_rest = {
      {"stop", [&] { device_->Stop(); }},
      {"pause", [&] { device_->Pause(); }},
      {"unload", [&] { device_->Unload(); }},
  };
  int opened = 1;
  for (const auto& [name, rest] : ways_to_rest) {
    const std::int64_t from = device_->ElapsedMicros();
    device_->Play();
    EXPECT_TRUE(Eventually([&] { return server_.OpenNow() == 1; })) << name;
    EXPECT_TRUE(Reaches(from + 500'000)) << name;
    rest();
    EXPECT_TRUE(Eventually([&] { return server_.OpenNow() == 0; })) << name;
    EXPECT_EQ(server_.Opened(), ++opened) << name;
  }
  // The SoundFonts stay loaded through it all, and the reset's stand-ins over them.
  EXPECT_EQ(fluid_synth_sfcount(device_->Synth()),
            static_cast<int>(device_->SoundFontPaths().size()) + 1);
}

// The built-in synthesizer on a PulseAudio server of the test's own.
class SynthOnPulseAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    folder_ =
        std::filesystem::temp_directory_path() / ("tessivo-pulse-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    const std::string socket = (folder_ / "pulse.socket").string();
    server_variable_.emplace("PULSE_SERVER", ("unix:" + socket).c_str());
    server_.emplace(socket, "tessivo_test");
    // pulseaudio is among the test run's own packages: a server that does not start is a fault.
    if (!server_->Start()) FAIL() << "the PulseAudio server did not start";
  }
  void TearDown() override {
    device_.reset();
    if (server_) server_->Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void Start() {
    SynthOptions options;
    options.audio_drivers = {"pulseaudio"};
    device_ = std::make_unique<FluidSynthDevice>(std::move(options));
    ASSERT_EQ(device_->WaitUntilSettled(), DeviceState::kReady) << device_->ErrorText();
  }
  void PlayFor(std::int64_t micros) {
    device_->Load(Events(testing::OneNoteSong(480 * 60)));
    device_->Play();
    ASSERT_TRUE(Eventually([&] { return device_->ElapsedMicros() >= micros; }));
  }

  std::filesystem::path folder_;
  std::optional<ScopedVariable> server_variable_;
  std::optional<testing::SoundServer> server_;
  std::unique_ptr<FluidSynthDevice> device_;
};

// How long closing the device takes once the server has been frozen for a while.
std::chrono::steady_clock::duration CloseAfterAFreeze(testing::SoundServer& server,
                                                      std::unique_ptr<FluidSynthDevice>& device) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto from = std::chrono::steady_clock::now();
  device.reset();
  const auto took = std::chrono::steady_clock::now() - from;
  server.Thaw();
  return took;
}

TEST_F(SynthOnPulseAudio, ClosingWithTheSoundServerFrozenTakesAtMostTwoSeconds) {
  Start();
  PlayFor(500'000);
  // The stream's thread gets stuck in a write the server never takes.
  server_->Freeze();
  EXPECT_LT(CloseAfterAFreeze(*server_, device_),
            FluidSynthDevice::kCloseLimit + std::chrono::milliseconds(500));
}

TEST_F(SynthOnPulseAudio, ClosingWhileAStreamOpensOnAFrozenServerTakesAtMostTwoSeconds) {
  Start();
  // Nothing plays: the first stream closes once quiet.
  ASSERT_TRUE(Eventually([&] { return !device_->StreamOpen(); }));
  server_->Freeze();
  device_->Load(Events(testing::OneNoteSong(480 * 60)));
  device_->Play();
  EXPECT_LT(CloseAfterAFreeze(*server_, device_),
            FluidSynthDevice::kCloseLimit + std::chrono::milliseconds(500));
}

// After a server restart the stream opened again had less buffer than the first: under load
// the song then came with gaps.
TEST_F(SynthOnPulseAudio, StreamReopenedAfterTheServerRestartsHasTheFirstOnesSettings) {
  Start();
  PlayFor(300'000);
  const StreamSettings first = device_->LastStreamSettings();
  const StreamThread first_thread = device_->OpenStreamThread();
  const AudioBuffer wanted =
      BufferFor("pulseaudio", SynthOptions::kDefaultBufferMs, FluidSynthDevice::kSampleRate);
  EXPECT_EQ(first, (StreamSettings{"pulseaudio", wanted.period_frames, wanted.periods, 60}));
  EXPECT_EQ(first_thread.period_frames, wanted.period_frames);

  server_->Stop();
  ASSERT_TRUE(Eventually([&] { return device_->State() == DeviceState::kOutputLost; }));
  ASSERT_TRUE(server_->Start());
  ASSERT_TRUE(Eventually([&] { return device_->State() == DeviceState::kReady; }));
  const std::int64_t from = device_->ElapsedMicros();
  device_->Play();
  ASSERT_TRUE(Eventually([&] { return device_->ElapsedMicros() >= from + 300'000; }));
  EXPECT_EQ(device_->LastStreamSettings(), first);
  EXPECT_EQ(device_->OpenStreamThread(), first_thread);
}

}  // namespace
}  // namespace tessivo

namespace tessivo {
namespace {

// The player's stack and a SoundFont beside the song, as the synth's channels hold them.
class SynthStack : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("tessivo-stack-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "songs");
    testing::WriteSf2File(Path("gm.sf2"),
                          {{"Grand", 0, 0}, {"Violin", 0, 40}, {"Standard", 128, 0}});
    testing::WriteSf2File(Path("gs.sf2"), {{"Dog", 1, 123}});
    std::ofstream(Path("broken.sf2")) << "RIFF but no SoundFont";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The song file, read as the player reads it.
  std::shared_ptr<const SongEvents> SongFile(const std::string& name, const Bytes& bytes) {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::vector<std::uint8_t> read;
    auto song = std::make_shared<SongEvents>();
    EXPECT_EQ(ReadSongFile(path, read), "");
    EXPECT_EQ(ReadSong(path, read, *song), "");
    return song;
  }

  // What `channel` holds once the song has played its first frames.
  std::string PresetAfterStart(FluidSynthDevice& device, std::shared_ptr<const SongEvents> song,
                               int channel) {
    device.Load(std::move(song));
    device.WaitUntilPreloaded();
    device.Play();
    std::vector<float> left(kFrames), right(kFrames);
    device.Render(left, right);
    fluid_preset_t* preset = fluid_synth_get_channel_preset(device.Synth(), channel);
    const std::string name = preset ? fluid_preset_get_name(preset) : "(none)";
    device.Stop();
    return name;
  }

  std::filesystem::path folder_;
};

TEST_F(SynthStack, TheTopSoundFontWithAPresetSoundsAndOneThatCannotBeLoadedIsSaidOnce) {
  std::vector<std::string> notices;
  std::mutex notices_mutex;
  SynthOptions options = Offline();
  options.soundfonts = {Path("gs.sf2"), Path("broken.sf2"), Path("gm.sf2")};
  FluidSynthDevice device(options);
  device.SetNoticeListener([&](const std::string& notice) {
    std::lock_guard lock(notices_mutex);
    notices.push_back(notice);
  });
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kReady) << device.ErrorText();
  const auto gs_song =
      SongFile("songs/dog.mid",
               Song(0, 96, {Track().Bank(0, 0, 1, 0).Program(0, 0, 123).NoteOn(0, 0, 60).End()}));
  EXPECT_EQ(PresetAfterStart(device, gs_song, 0), "Dog");
  const auto gm_song =
      SongFile("songs/violin.mid", Song(0, 96, {Track().Program(0, 0, 40).NoteOn(0, 0, 60).End()}));
  EXPECT_EQ(PresetAfterStart(device, gm_song, 0), "Violin");
  EXPECT_EQ(device.SoundFontPaths().size(), 3u);
  ASSERT_EQ(device.Stack().size(), 2u);
  std::lock_guard lock(notices_mutex);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("broken.sf2"), std::string::npos) << notices[0];
}

TEST_F(SynthStack, ASoundFontBesideTheSongGoesOnTopForThatSongOnly) {
  FluidSynthDevice device(Offline(Path("gm.sf2")));
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kReady) << device.ErrorText();
  std::filesystem::create_directories(folder_ / "own");
  testing::WriteSf2File(Path("own/violin.sf2"), {{"Own Violin", 0, 40}});
  testing::WriteSf2File(Path("own/other.sf2"), {{"Other Violin", 0, 40}});
  const Bytes violin = Song(0, 96, {Track().Program(0, 0, 40).NoteOn(0, 0, 60).End()});
  EXPECT_EQ(PresetAfterStart(device, SongFile("own/violin.mid", violin), 0), "Own Violin");
  const SoundFontStack stack = device.Stack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0].origin, SoundFontOrigin::kBesideSong);
  // Two SoundFonts in the folder and none of the song's name: neither is the song's.
  EXPECT_EQ(PresetAfterStart(device, SongFile("own/another.mid", violin), 0), "Violin");
  // One SoundFont alone in the song's folder is the song's.
  std::filesystem::create_directories(folder_ / "lone");
  testing::WriteSf2File(Path("lone/any name.sf3"), {{"Lone Violin", 0, 40}});
  EXPECT_EQ(PresetAfterStart(device, SongFile("lone/song.mid", violin), 0), "Lone Violin");
  // And the song in the player's own folder sounds with the player's stack again.
  EXPECT_EQ(PresetAfterStart(device, SongFile("songs/plain.mid", violin), 0), "Violin");
  EXPECT_EQ(device.Stack().size(), 1u);
}

// A RIFF MIDI file carrying `bank`, with DBNK `offset` when given.
Bytes CarryingBank(const Bytes& song, const Bytes& bank, std::optional<std::uint16_t> offset) {
  Bytes info{'I', 'N', 'F', 'O'};
  if (offset) {
    testing::Append(info, testing::RiffChunk("DBNK", {static_cast<std::uint8_t>(*offset), 0}));
  }
  return testing::RiffForm(
      "RMID", {testing::RiffChunk("data", song), testing::RiffChunk("LIST", info), bank});
}

// The preset each channel plays once the song's first half second has played (a reset's choice
// the channel has not played yet: what its first note takes), and whether it comes from a bank
// in memory (an embedded one).
struct HeldPreset {
  std::string name;
  bool embedded = false;
};

std::vector<HeldPreset> PresetsAfterStart(FluidSynthDevice& device,
                                          std::shared_ptr<const SongEvents> song) {
  device.Load(std::move(song));
  device.WaitUntilPreloaded();
  device.Play();
  std::vector<float> left(kFrames), right(kFrames);
  for (int i = 0; i < FluidSynthDevice::kSampleRate / 2 / kFrames; ++i) device.Render(left, right);
  std::vector<HeldPreset> held;
  for (int channel = 0; channel < 16; ++channel) {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(device.Synth(), channel);
    const std::optional<ResolvedVoice>& voice = device.Voices().Selected(channel);
    if (device.Voices().WaitsForNote(channel) && voice) {
      preset =
          fluid_sfont_get_preset(fluid_synth_get_sfont_by_id(device.Synth(), voice->soundfont_id),
                                 voice->bank, voice->program);
    }
    const char* file = preset ? fluid_sfont_get_name(fluid_preset_get_sfont(preset)) : nullptr;
    held.push_back(
        {preset ? fluid_preset_get_name(preset) : "(none)",
         file != nullptr && std::string(file).find("/proc/self/fd/") != std::string::npos});
  }
  device.Stop();
  return held;
}

TEST_F(SynthStack, AnEmbeddedSoundFontPlaysItsSongWithTheBankOffsetOnMelodicBanksOnly) {
  std::vector<std::string> notices;
  std::mutex notices_mutex;
  FluidSynthDevice device(Offline(Path("gm.sf2")));
  device.SetNoticeListener([&](const std::string& notice) {
    std::lock_guard lock(notices_mutex);
    notices.push_back(notice);
  });
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kReady) << device.ErrorText();
  const Bytes song = Song(0, 96,
                          {Track()
                               .Bank(0, 0, 2, 0)
                               .Program(0, 0, 40)
                               .Program(0, 1, 40)
                               .Bank(0, 9, 2, 0)
                               .Program(0, 9, 0)
                               .NoteOn(0, 0, 60)
                               .End()});
  const Bytes bank = testing::Sf2File({{"Own Violin", 0, 40}, {"Own Kit", 128, 0}});
  const std::vector<HeldPreset> held =
      PresetsAfterStart(device, SongFile("songs/own.rmi", CarryingBank(song, bank, 2)));
  // Bank 2 of the song is the bank's own bank 0; bank 0 of the song is not in it.
  EXPECT_EQ(held[0].name, "Own Violin");
  EXPECT_TRUE(held[0].embedded);
  EXPECT_EQ(held[1].name, "Violin");
  EXPECT_FALSE(held[1].embedded);
  // The drum kits stay where they are, whatever the drum channel's bank select says.
  EXPECT_EQ(held[9].name, "Own Kit");
  const SoundFontStack stack = device.Stack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0].origin, SoundFontOrigin::kEmbedded);
  EXPECT_EQ(stack[0].path, Path("songs/own.rmi"));
  EXPECT_EQ(stack[0].melodic_bank_offset, -2);

  // A bank that cannot be used is said once; the song plays with the player's SoundFonts.
  Bytes outside = bank;
  const std::string_view shdr = "shdr";
  const auto at = std::search(outside.begin(), outside.end(), shdr.begin(), shdr.end());
  ASSERT_NE(at, outside.end());
  const Bytes end = testing::LittleEndian32(1'000'000);
  std::copy(end.begin(), end.end(), at + 8 + 24);  // the first sample's end
  const std::vector<HeldPreset> plain =
      PresetsAfterStart(device, SongFile("songs/bad.rmi", CarryingBank(song, outside, 0)));
  EXPECT_EQ(plain[1].name, "Violin");
  EXPECT_FALSE(plain[0].embedded);
  EXPECT_EQ(device.Stack().size(), 1u);
  std::lock_guard lock(notices_mutex);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("embedded in"), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("outside its sample data"), std::string::npos) << notices[0];
}

TEST_F(SynthStack, CorpusSongsPlayTheirEmbeddedSoundFontAndDlsCollection) {
  FluidSynthDevice device(Offline(Path("gm.sf2")));
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kReady) << device.ErrorText();
  const auto corpus = [](const char* name) {
    const std::string path = (std::filesystem::path(TESSIVO_CORPUS_DIR) / name).string();
    std::vector<std::uint8_t> read;
    auto song = std::make_shared<SongEvents>();
    if (!ReadSongFile(path, read).empty() || !ReadSong(path, read, *song).empty()) song.reset();
    return song;
  };
  // DBNK 5: the song's bank 5 is the SoundFont's bank 0; its drum kit stays at bank 128, and a
  // channel without a bank select plays the player's stack.
  const auto offset = corpus("rmidispec__offset_5.rmi");
  if (!offset) GTEST_SKIP() << "corpus missing";
  std::vector<HeldPreset> held = PresetsAfterStart(device, offset);
  EXPECT_EQ(held[0].name, "preset 108");  // program 61
  EXPECT_TRUE(held[0].embedded);
  EXPECT_EQ(held[9].name, "preset 233");  // kit 40
  EXPECT_TRUE(held[9].embedded);
  EXPECT_EQ(held[11].name, "Grand");
  EXPECT_FALSE(held[11].embedded);

  // A DLS collection, read by FluidSynth's own DLS loader from memory, and heard.
  const auto dls = corpus("rmidispec__AWEBLOWN.rmi");
  ASSERT_TRUE(dls);
  device.Load(dls);
  device.WaitUntilPreloaded();
  device.Play();
  float peak = 0;
  std::vector<float> left(kFrames), right(kFrames);
  for (int i = 0; i < FluidSynthDevice::kSampleRate * 3 / kFrames; ++i) {
    device.Render(left, right);
    for (const float sample : left) peak = std::max(peak, std::abs(sample));
  }
  int embedded = 0;
  for (int channel = 0; channel < 16; ++channel) {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(device.Synth(), channel);
    // FluidSynth's DLS loader names the SoundFont by the path it read.
    if (preset && std::string_view(fluid_sfont_get_name(fluid_preset_get_sfont(preset)))
                      .starts_with("/proc/self/fd/")) {
      ++embedded;
    }
  }
  device.Stop();
  EXPECT_GT(embedded, 0);
  EXPECT_GT(peak, 0.01f);
  ASSERT_FALSE(device.Stack().empty());
  EXPECT_EQ(device.Stack()[0].origin, SoundFontOrigin::kEmbedded);
}

}  // namespace
}  // namespace tessivo
