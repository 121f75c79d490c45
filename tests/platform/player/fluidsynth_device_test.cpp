#include "fluidsynth_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "midi_fixture.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

using testing::Bytes;
using testing::Song;
using testing::Track;

constexpr int kFrames = 512;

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
    device_ = std::make_unique<FluidSynthDevice>(
        SynthOptions{.soundfont = {}, .audio_output = false, .audio_drivers = {}});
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
      for (int i = 0; i < kFrames; ++i) sum += left[i] * left[i] + right[i] * right[i];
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
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(device_->Synth(), 2, &sfont, &bank, &program);
  EXPECT_EQ(program, 40);
  EXPECT_EQ(BankAfter(0, 0, 0, 0), 128);

  device_->Load(Events(testing::OneNoteSong(480)));
  Render(kFrames);
  fluid_synth_get_program(device_->Synth(), 2, &sfont, &bank, &program);
  EXPECT_EQ(program, 0);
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
  int sfont = 0, bank = 0, program = 0;
  fluid_synth_get_program(device_->Synth(), 0, &sfont, &bank, &program);
  EXPECT_EQ(program, 24);
  EXPECT_EQ(fluid_synth_get_active_voice_count(device_->Synth()), 0);
  EXPECT_GE(device_->ElapsedMicros(), 500'000);
  Render(FluidSynthDevice::kSampleRate * 6 / 10);
  EXPECT_GT(fluid_synth_get_active_voice_count(device_->Synth()), 0);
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

TEST_F(SynthRender, HangingNotesEndWithTheSong) {
  // The note is never released; the song still ends at its last tick.
  device_->Load(Events(Song(0, 480, {Track().NoteOn(0, 0, 60).End(480)})));
  device_->Play();
  const std::int64_t frames = RenderToEnd();
  EXPECT_NEAR(frames * 1000.0 / FluidSynthDevice::kSampleRate, 500.0, 15.0);
  EXPECT_LT(Render(FluidSynthDevice::kSampleRate * 3), 0.05f);
}

TEST(SynthDevice, UnreadableSoundFontSaysWhatToDo) {
  FluidSynthDevice device(SynthOptions{
      .soundfont = "/nonexistent/none.sf2", .audio_output = false, .audio_drivers = {}});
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
  FluidSynthDevice device(SynthOptions{.soundfont = {}, .audio_drivers = {"pulseaudio"}});
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  EXPECT_NE(device.ErrorText().find("pulseaudio: "), std::string::npos) << device.ErrorText();
  EXPECT_NE(device.ErrorText().find("Start the desktop's sound server"), std::string::npos);
}

TEST(SynthDevice, ChoosingAnotherSoundFontRecovers) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  FluidSynthDevice device(SynthOptions{
      .soundfont = "/nonexistent/none.sf2", .audio_output = false, .audio_drivers = {}});
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  device.ChooseSoundFont(found);
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kReady);
  EXPECT_EQ(device.SoundFontPath(), found);
  EXPECT_EQ(device.ErrorText(), "");
}

}  // namespace
}  // namespace tessivo
