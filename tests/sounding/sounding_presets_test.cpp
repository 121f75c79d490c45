#include "sounding_presets.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sf2_builder.h"
#include "soundfont_file.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

using Message = std::vector<std::uint8_t>;

const Message kNoReset;
const Message kGsReset{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
const Message kXgReset{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};

// A SoundFont with a few General MIDI presets, one GS and one XG variation, two drum kits.
const std::vector<Sf2Preset> kPresets = {
    {"Grand", 0, 0},           {"Rhodes EP", 0, 4},  {"Violin", 0, 40}, {"GS Detuned EP", 8, 4},
    {"XG Slow Violin", 3, 40}, {"Standard", 128, 0}, {"Room", 128, 8},
};

class SoundingPresetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A fallback is what these tests ask for: the synth's warnings about it are expected.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    folder_ = fs::temp_directory_path() / ("tessivo-sounding-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    WriteSf2File(Path("general.sf2"), kPresets);
    WriteSf2File(Path("no-drums.sf2"), {{"Grand", 0, 0}, {"Violin", 0, 40}});
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  static std::string Path(const char* name) { return (folder_ / name).string(); }

  static fs::path folder_;
};

fs::path SoundingPresetsTest::folder_;

ChannelRequest Request(int channel, int msb, int lsb, int program) {
  return {.channel = channel,
          .msb = static_cast<std::uint8_t>(msb),
          .lsb = static_cast<std::uint8_t>(lsb),
          .program = static_cast<std::uint8_t>(program),
          .drum = channel == 9};
}

struct Case {
  const char* what;
  const Message* reset;
  ChannelRequest request;
  SoundingPreset sounds;
};

TEST_F(SoundingPresetsTest, TheSynthSaysWhatItPlaysAndWhenItFallsBack) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  const Case cases[] = {
      {"a General MIDI program", &kNoReset, Request(0, 0, 0, 40), {0, 40, "Violin", false}},
      {"a GS variation the SoundFont has",
       &kNoReset,
       Request(1, 8, 0, 4),
       {8, 4, "GS Detuned EP", false}},
      {"a GS variation's LSB is not looked at",
       &kGsReset,
       Request(1, 8, 3, 4),
       {8, 4, "GS Detuned EP", false}},
      {"an XG variation the SoundFont has",
       &kXgReset,
       Request(2, 0, 3, 40),
       {3, 40, "XG Slow Violin", false}},
      {"without an XG reset the same bank is the plain one",
       &kNoReset,
       Request(2, 0, 3, 40),
       {0, 40, "Violin", false}},
      {"an XG variation the SoundFont lacks",
       &kXgReset,
       Request(3, 0, 112, 4),
       {0, 4, "Rhodes EP", true}},
      {"a program the SoundFont lacks", &kNoReset, Request(4, 0, 0, 50), {0, 0, "Grand", true}},
      {"a drum kit the SoundFont has", &kNoReset, Request(9, 0, 0, 8), {128, 8, "Room", false}},
      {"a drum kit the SoundFont lacks",
       &kNoReset,
       Request(9, 0, 0, 25),
       {128, 0, "Standard", true}},
      {"an XG drum bank on a melodic channel",
       &kXgReset,
       Request(0, 127, 0, 8),
       {128, 8, "Room", false}},
      {"an XG drum bank on a melodic channel, kit lacking",
       &kXgReset,
       Request(5, 127, 0, 25),
       {128, 0, "Standard", true}},
      {"in GS mode that bank is a melodic one",
       &kNoReset,
       Request(5, 127, 0, 8),
       {0, 0, "Grand", true}},
  };
  for (const Case& c : cases) {
    const std::optional<SoundingPreset> sounds = presets.Ask(*c.reset, c.request);
    ASSERT_TRUE(sounds.has_value()) << c.what;
    EXPECT_EQ(*sounds, c.sounds) << c.what << ": " << sounds->bank << "/" << sounds->program << " "
                                 << sounds->name;
  }
}

// Each question starts from a new song: a drum bank asked for on a channel before does not
// stay on it.
TEST_F(SoundingPresetsTest, AnAnswerDoesNotDependOnTheQuestionBefore) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  ASSERT_EQ(presets.Ask(kXgReset, Request(6, 127, 0, 8))->bank, 128);
  EXPECT_EQ(*presets.Ask(kNoReset, Request(6, 0, 0, 40)), (SoundingPreset{0, 40, "Violin", false}));
}

TEST_F(SoundingPresetsTest, NothingToFallBackToIsSilence) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("no-drums.sf2")));
  EXPECT_FALSE(presets.Ask(kNoReset, Request(9, 0, 0, 0)).has_value());
  EXPECT_TRUE(presets.Ask(kNoReset, Request(0, 0, 0, 40)).has_value());
}

TEST_F(SoundingPresetsTest, AnswersOfOneSoundFontAreNotGivenForAnother) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  EXPECT_EQ(presets.Ask(kNoReset, Request(0, 0, 0, 4))->name, "Rhodes EP");
  ASSERT_TRUE(presets.LoadSoundFont(Path("no-drums.sf2")));
  EXPECT_EQ(*presets.Ask(kNoReset, Request(0, 0, 0, 4)), (SoundingPreset{0, 0, "Grand", true}));
}

TEST_F(SoundingPresetsTest, WithoutALoadedSoundFontThereIsNoAnswer) {
  SoundingPresets presets;
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
  EXPECT_FALSE(presets.LoadSoundFont(Path("missing.sf2")));
  EXPECT_FALSE(presets.Loaded());
  std::ofstream(folder_ / "not-a-soundfont.sf2") << "RIFF, but not a SoundFont\n";
  EXPECT_FALSE(presets.LoadSoundFont(Path("not-a-soundfont.sf2")));
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
  // A failed load does not keep the SoundFont before it either.
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  EXPECT_FALSE(presets.LoadSoundFont(Path("missing.sf2")));
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
}

TEST_F(SoundingPresetsTest, SoundFontThatIsAFifoFailsAtOnce) {
  // No writer ever comes: an open that waits for one would hold this thread for ever.
  ASSERT_EQ(::mkfifo(Path("blocking.sf2").c_str(), 0600), 0);
  SoundingPresets presets;
  EXPECT_FALSE(presets.LoadSoundFont(Path("blocking.sf2")));
  EXPECT_FALSE(presets.Loaded());
}

TEST_F(SoundingPresetsTest, LoadAskedToStopReadsNoFurther) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = new_fluid_synth(settings);
  AddSoundFontLoader(synth, settings);
  std::atomic<bool> closing{true};
  std::string problem;
  EXPECT_FALSE(
      LoadedSoundFont(synth, {.path = Path("general.sf2"), .cancelled = &closing}, problem).Loaded());
  EXPECT_NE(problem.find("closing"), std::string::npos) << problem;
  closing = false;
  EXPECT_TRUE(
      LoadedSoundFont(synth, {.path = Path("general.sf2"), .cancelled = &closing}, problem).Loaded())
      << problem;
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

TEST_F(SoundingPresetsTest, PolyphonyIsThePlayersSynths) {
  SoundingPresets presets;
  EXPECT_GT(PlayerSynthPolyphony(), 0);
  EXPECT_EQ(presets.Polyphony(), PlayerSynthPolyphony());
}

}  // namespace
}  // namespace tessivo::testing
