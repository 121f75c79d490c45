// A key the selected drum kit lacks plays from the Standard kit on the channel's shadow, as the
// player's synth and the renderer play songs: through the transport into the synth's output.

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "midi_fixture.h"
#include "sf2_builder.h"
#include "soundfont_file.h"
#include "stack_soundfont.h"
#include "synth_output.h"
#include "synth_settings.h"
#include "transport.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;
using testing::Song;
using testing::Track;

constexpr int kDrums = 9;
constexpr int kShadow = kDrums + kShadowChannelOffset;
constexpr int kJazz = 32;         // a kit of keys 36..40 alone
constexpr int kLackedKey = 50;    // the Standard kit has it, the Jazz kit not
constexpr int kPresentKey = 38;   // both have it
constexpr int kNowhereKey = 100;  // neither has it
constexpr std::size_t kFrames = 512;

const std::vector<testing::Sf2Preset> kPresets = {
    {"Grand", 0, 0},
    {"Standard", 128, 0, {{35, 81}}, true},
    {"Jazz", 128, kJazz, {{36, 40}}, true},
};

class ShadowKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessivo-shadow-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    const std::string path = (folder_ / "kits.sf2").string();
    WriteSf2File(path, kPresets);
    settings_ = new_fluid_settings();
    ApplySynthSettings(settings_, kPlayerSampleRate);
    // Nothing rings on after the notes: silence is exact.
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    synth_ = new_fluid_synth(settings_);
    AddSoundFontLoader(synth_, settings_);
    std::string problem;
    soundfont_ = LoadedSoundFont(synth_, {.path = path}, problem);
    ASSERT_TRUE(soundfont_.Loaded()) << problem;
    output_ = std::make_unique<SynthOutput>(synth_, kPlayerSampleRate);
    output_->Voices().SetResolver(std::make_shared<const VoiceResolver>(
        std::vector{ReadStackSoundFont(soundfont_.SoundFont(), soundfont_.Id(), {})}));
  }
  void TearDown() override {
    output_.reset();
    soundfont_.Unload();
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The song goes on for a few seconds after its last event: its notes are held.
  void Play(Track track) {
    auto song = std::make_shared<SongEvents>();
    ASSERT_EQ(BuildSongEvents(Song(0, 480, {track.End(480 * 8)}), *song), SongReadResult::kRead);
    transport_.Load(song);
    transport_.Play();
  }
  // Renders `blocks` blocks of the song; the loudest sample of the last.
  float Render(int blocks = 4) {
    std::vector<float> left(kFrames), right(kFrames);
    for (int block = 0; block < blocks; ++block) output_->Render(transport_, left, right);
    float peak = 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
      peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
  }
  // How many voices play `key` on `channel` of the synth.
  int Voices(int channel, int key) const {
    std::vector<fluid_voice_t*> voices(256);
    fluid_synth_get_voicelist(synth_, voices.data(), static_cast<int>(voices.size()), -1);
    int count = 0;
    for (fluid_voice_t* voice : voices) {
      if (voice == nullptr) break;
      if (fluid_voice_is_playing(voice) && fluid_voice_get_channel(voice) == channel &&
          fluid_voice_get_key(voice) == key) {
        ++count;
      }
    }
    return count;
  }

  fs::path folder_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  LoadedSoundFont soundfont_;
  std::unique_ptr<SynthOutput> output_;
  Transport transport_;
};

TEST_F(ShadowKitTest, AKeyTheKitLacksSoundsFromTheStandardKitOnTheShadowChannel) {
  Play(Track()
           .Program(0, kDrums, kJazz)
           .NoteOn(0, kDrums, kLackedKey)
           .NoteOn(0, kDrums, kPresentKey)
           .NoteOn(0, kDrums, kNowhereKey)
           .NoteOff(480, kDrums, kLackedKey)
           .NoteOff(0, kDrums, kPresentKey));
  EXPECT_GT(Render(), 0.01f);
  EXPECT_GT(Voices(kShadow, kLackedKey), 0);
  EXPECT_EQ(Voices(kDrums, kLackedKey), 0);
  // A key the kit has is not doubled.
  EXPECT_GT(Voices(kDrums, kPresentKey), 0);
  EXPECT_EQ(Voices(kShadow, kPresentKey), 0);
  // A key neither kit has stays where it was: silent.
  EXPECT_EQ(Voices(kDrums, kNowhereKey) + Voices(kShadow, kNowhereKey), 0);
  // The note-off reaches the note where it sounds (half a second later, at 120 bpm).
  Render(static_cast<int>(kPlayerSampleRate / 2 / kFrames) + 8);
  EXPECT_EQ(Voices(kShadow, kLackedKey), 0);
  EXPECT_EQ(Voices(kDrums, kPresentKey), 0);
}

TEST_F(ShadowKitTest, TheStandardKitItselfPlaysNothingOnTheShadow) {
  Play(Track().NoteOn(0, kDrums, kLackedKey));
  EXPECT_GT(Render(), 0.01f);
  EXPECT_GT(Voices(kDrums, kLackedKey), 0);
  EXPECT_EQ(Voices(kShadow, kLackedKey), 0);
}

TEST_F(ShadowKitTest, TheShadowTakesTheChannelsControllers) {
  const struct {
    const char* what;
    int volume;
    bool heard;
  } cases[] = {{"full volume", 127, true}, {"volume 0 silences the shadow's note", 0, false}};
  for (const auto& c : cases) {
    Play(Track()
             .Control(0, kDrums, midi::cc::kChannelVolume, c.volume)
             .Program(0, kDrums, kJazz)
             .NoteOn(0, kDrums, kLackedKey));
    const float peak = Render();
    EXPECT_GT(Voices(kShadow, kLackedKey), 0) << c.what;
    if (c.heard) {
      EXPECT_GT(peak, 0.01f) << c.what;
    } else {
      EXPECT_LT(peak, 1e-5f) << c.what;
    }
  }
}

TEST_F(ShadowKitTest, ThePanicSilencesTheShadowsNotes) {
  Play(Track().Program(0, kDrums, kJazz).NoteOn(0, kDrums, kLackedKey));
  ASSERT_GT(Render(), 0.01f);
  ASSERT_GT(Voices(kShadow, kLackedKey), 0);
  transport_.Panic();
  EXPECT_EQ(Render(2), 0.0f);
  EXPECT_EQ(Voices(kShadow, kLackedKey), 0);
}

// A seek chases the kit anew from the player's reset: the shadow holds the Standard kit again.
TEST_F(ShadowKitTest, AfterASeekTheLackedKeyStillSoundsFromTheShadow) {
  Play(Track()
           .Program(0, kDrums, kJazz)
           .NoteOn(0, kDrums, kLackedKey)
           .NoteOff(240, kDrums, kLackedKey)
           .NoteOn(960, kDrums, kLackedKey)
           .NoteOff(960, kDrums, kLackedKey));
  Render();
  transport_.Seek(1'200'000);  // just before the second note, at 1.25 s
  Render(static_cast<int>(kPlayerSampleRate / 5 / kFrames) + 4);
  EXPECT_GT(Voices(kShadow, kLackedKey), 0);
  EXPECT_EQ(Voices(kDrums, kLackedKey), 0);
}

}  // namespace
}  // namespace tessivo
