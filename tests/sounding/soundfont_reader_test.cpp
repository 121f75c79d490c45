/*
 * Checks how SoundFont files are opened and read for FluidSynth through a shared reader. The tests
 * count how often a file is really opened, take it away or replace it while a synth holds it, and
 * limit reads by time or to what is in memory. PlayerSynth loads a file and measures how loud a
 * note is, which shows whether the samples were read. The fixture gives each test a fresh file in
 * which the presets have samples of their own.
 */
#include "soundfont_reader.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sf2_builder.h"
#include "soundfont_file.h"
#include "synth_settings.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<Sf2Preset> kPresets = {
    {"Grand", 0, 0}, {"Organ", 0, 19}, {"Guitar", 0, 24}, {"Strings", 0, 48}, {"Standard", 128, 0},
};

// A synth as the player makes it, with the shared readers' loader.
class PlayerSynth {
 public:
  PlayerSynth() : settings_(new_fluid_settings()) {
    ApplySynthSettings(settings_, kPlayerSampleRate);
    // With this setting FluidSynth reads a preset's samples when the preset is selected or pinned,
    // not at the load. The tests need that: they change the file between the two. It has to be set
    // before a SoundFont is loaded.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    AddSoundFontLoader(synth_, settings_);
  }
  // The SoundFont is unloaded by hand because members are destroyed after this body, when the
  // synth would already be gone. The settings go last, since the synth was made from them.
  ~PlayerSynth() {
    soundfont.Unload();
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  PlayerSynth(const PlayerSynth&) = delete;
  PlayerSynth& operator=(const PlayerSynth&) = delete;

  fluid_synth_t* Synth() { return synth_; }

  bool Load(const SoundFontLoad& load) {
    std::string problem;
    soundfont = LoadedSoundFont(synth_, load, problem);
    EXPECT_TRUE(soundfont.Loaded()) << problem;
    return soundfont.Loaded();
  }

  // The peak of a note of `program` on channel 0, its samples read as `load` says.
  float Peak(int program, const SoundFontLoad& load) {
    // Has to be in place before the program change, which is where FluidSynth reads the samples.
    const SoundFontReads reads(load);
    fluid_synth_program_change(synth_, 0, program);
    fluid_synth_noteon(synth_, 0, 60, 100);
    std::vector<float> left(4096), right(4096);
    fluid_synth_write_float(synth_, static_cast<int>(left.size()), left.data(), 0, 1,
                            right.data(), 0, 1);
    // Channel -1 means every channel: the note must not sound on into the next measurement.
    fluid_synth_all_sounds_off(synth_, -1);
    float peak = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
    return peak;
  }

  LoadedSoundFont soundfont;

 private:
  fluid_settings_t* settings_;
  fluid_synth_t* synth_ = nullptr;
};

class SoundFontReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("tessivo-reader-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = (folder_ / "own-samples.sf2").string();
    WriteSf2File(path_, kPresets, Sf2Samples::kOnePerPreset);
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(SoundFontReaderTest, OneOpenForEverySynthAndEveryPresetOfAFile) {
  // The count goes on through the whole process, so the test compares differences.
  const int before = SoundFontFile::OpenedCount();
  std::atomic<int> synth_opens{0};
  const SoundFontLoad load{.path = path_, .opened = &synth_opens};
  {
    PlayerSynth first, second;
    ASSERT_TRUE(first.Load(load));
    ASSERT_TRUE(second.Load(load));
    EXPECT_EQ(first.soundfont.File(), second.soundfont.File());
    const SoundFontReads reads(load);
    for (const Sf2Preset& preset : kPresets) {
      for (PlayerSynth* synth : {&first, &second}) {
        // Pinning makes FluidSynth read the preset's samples now, without a note. With five
        // presets, each synth asks once for the load and once for each preset, so two synths ask
        // at least 12 times.
        EXPECT_EQ(fluid_synth_pin_preset(synth->Synth(), synth->soundfont.Id(), preset.bank,
                                         preset.program),
                  FLUID_OK);
      }
    }
    // FluidSynth asked for the file at every load and every preset's samples; the file was
    // opened once.
    EXPECT_GE(synth_opens.load(), 2 * (1 + static_cast<int>(kPresets.size())));
    EXPECT_EQ(SoundFontFile::OpenedCount() - before, 1);
    EXPECT_EQ(CheckSoundFont(load), "");
    EXPECT_EQ(SoundFontFile::OpenedCount() - before, 1);
  }
  // Let go by all, the file is closed; the next load opens it again.
  PlayerSynth third;
  // Both synths and the reads went out of scope with the block above, so nothing holds the file
  // any more.
  ASSERT_TRUE(third.Load(load));
  EXPECT_EQ(SoundFontFile::OpenedCount() - before, 2);
}

TEST_F(SoundFontReaderTest, DeletedFileIsReadFromWhatIsOpenAndSaidOnce) {
  PlayerSynth synth;
  ASSERT_TRUE(synth.Load({.path = path_}));
  const SoundFontLoad reads{.path = path_};
  EXPECT_EQ(synth.soundfont.File()->TakeLoss(reads.Limits()), "");
  // This removes the name only: on a POSIX system the data stays readable through a descriptor
  // that is already open.
  fs::remove(path_);
  // Instruments never read before sound from the open file.
  EXPECT_GT(synth.Peak(24, reads), 0.01f);
  EXPECT_GT(synth.Peak(48, reads), 0.01f);
  EXPECT_EQ(synth.soundfont.File()->TakeLoss(reads.Limits()), "was deleted");
  // TakeLoss hands a loss out once; the second call has nothing new to say.
  EXPECT_EQ(synth.soundfont.File()->TakeLoss(reads.Limits()), "");
  // A load by the path now finds nothing there.
  std::string problem;
  EXPECT_EQ(SoundFontFile::Open(path_, reads.Limits(), problem), nullptr);
  EXPECT_NE(problem.find("cannot be opened"), std::string::npos) << problem;
}

TEST_F(SoundFontReaderTest, ReplacedFileIsOpenedAnewAndTheOldOneKeptForItsHolders) {
  PlayerSynth synth;
  ASSERT_TRUE(synth.Load({.path = path_}));
  const std::string next = (folder_ / "next.sf2").string();
  WriteSf2File(next, {{"Grand", 0, 0}}, Sf2Samples::kOnePerPreset);
  // Renaming puts another file under the path and leaves the open one as it was; writing to the
  // path directly would have changed the open file itself.
  fs::rename(next, path_);
  std::string problem;
  const auto now = SoundFontFile::Open(path_, {}, problem);
  ASSERT_NE(now, nullptr) << problem;
  EXPECT_NE(now, synth.soundfont.File());
  EXPECT_EQ(now->Size(), static_cast<std::int64_t>(fs::file_size(path_)));
  // Program 19 is in the old file and not in the new one, so a sound here comes from the old one.
  EXPECT_GT(synth.Peak(19, {.path = path_}), 0.01f);
  EXPECT_EQ(synth.soundfont.File()->TakeLoss({}), "was replaced by another file");
  EXPECT_EQ(now->TakeLoss({}), "");
}

TEST_F(SoundFontReaderTest, FileThatDoesNotAnswerSaysSo) {
  std::string problem;
  // A limit of 0 ms has run out before an answer can come, so no slow disk is needed.
  EXPECT_EQ(SoundFontFile::Open(path_, {.read_limit = std::chrono::milliseconds(0)}, problem),
            nullptr);
  EXPECT_EQ(problem, "did not answer within 0 s");
}

TEST_F(SoundFontReaderTest, MemoryOnlyReadsGiveTheStructureAndSilenceForTheSamples) {
  std::string problem;
  const auto file = SoundFontFile::Open(path_, {}, problem);
  ASSERT_NE(file, nullptr) << problem;
  std::ifstream in(path_, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // The samples start after the INFO list and the smpl chunk's header; the preset tables
  // (pdta) follow them to the file's end.
  const auto smpl = std::search(bytes.begin(), bytes.end(), std::begin("smpl"),
                                std::end("smpl") - 1) -
                    bytes.begin();
  // Skips the tag and the size, four bytes each.
  const auto samples = static_cast<std::size_t>(smpl + 8);
  const auto pdta = static_cast<std::size_t>(
      std::search(bytes.begin(), bytes.end(), std::begin("pdta"), std::end("pdta") - 1) -
      bytes.begin());
  std::vector<std::uint8_t> kept(bytes.size());
  ASSERT_TRUE(file->ReadKept(0, kept.data(), samples));
  EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + samples, bytes.begin()));
  // Starts 8 bytes earlier to take in the tag and size of the LIST chunk that holds pdta.
  ASSERT_TRUE(file->ReadKept(pdta - 8, kept.data(), bytes.size() - (pdta - 8)));
  EXPECT_TRUE(std::equal(bytes.begin() + pdta - 8, bytes.end(), kept.begin()));
  // Two bytes are one 16-bit sample: even the first one is not kept. The read below fails because
  // its range runs across the samples.
  EXPECT_FALSE(file->ReadKept(samples, kept.data(), 2));
  EXPECT_FALSE(file->ReadKept(0, kept.data(), bytes.size()));

  // A synth given memory only plays silence, and the same preset read later sounds.
  PlayerSynth synth;
  ASSERT_TRUE(synth.Load({.path = path_}));
  std::atomic<int> asked{0};
  EXPECT_LT(synth.Peak(24, {.path = path_, .opened = &asked, .memory_only = true}), 1e-4f);
  EXPECT_EQ(asked.load(), 1);
  // Selecting program 48 on the channel lets go of program 24, so the Peak after it has to read 24
  // again.
  EXPECT_GT(synth.Peak(48, {.path = path_}), 0.01f);
  // Let go, its silence is not kept: read again, it sounds.
  EXPECT_GT(synth.Peak(24, {.path = path_}), 0.01f);
}

}  // namespace
}  // namespace tessivo::testing
