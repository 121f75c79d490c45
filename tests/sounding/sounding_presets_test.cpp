/*
 * Checks which preset sounds when a channel asks for a bank and program, and how the answer is
 * described. A question consists of a reset message, a ChannelRequest and the voice name its row
 * shows; SoundingPresets answers it from the SoundFonts loaded last. The answer holds the preset
 * and how it was matched, or is empty for silence. Most of the rules are in one table of cases run
 * over several stacks, where the first SoundFont is on top. The remaining tests cover state kept
 * between questions, loads that fail or are stopped, and polyphony.
 */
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

#include "riff_builder.h"
#include "sf2_builder.h"
#include "song_soundfonts.h"
#include "soundfont_file.h"
#include "stack_soundfont.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

using Message = std::vector<std::uint8_t>;

// An empty message means that no reset was sent. The messages below are written without the F0 and
// F7 around them.
const Message kNoReset;
// The last byte is Roland's checksum over address and data: 40 + 00 + 7F + 00 is BF, or 191, which
// leaves 63 after division by 128, and 128 - 63 is 65, or 41 in hex.
const Message kGsReset{0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
const Message kXgReset{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};

// A SoundFont with a few General MIDI presets, one GS and one XG variation, two drum kits.
const std::vector<Sf2Preset> kPresets = {
    {"Grand", 0, 0},           {"Rhodes EP", 0, 4},  {"Violin", 0, 40}, {"GS Detuned EP", 8, 4},
    {"XG Slow Violin", 3, 40}, {"Standard", 128, 0}, {"Room", 128, 8},
};

class SoundingPresetsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share these files. A test that writes more files
  // to the folder needs names of its own.
  static void SetUpTestSuite() {
    // A fallback is what these tests ask for: the synth's warnings about it are expected.
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    folder_ = fs::temp_directory_path() / ("tessivo-sounding-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    WriteSf2File(Path("general.sf2"), kPresets);
    WriteSf2File(Path("no-drums.sf2"), {{"Grand", 0, 0}, {"Violin", 0, 40}});
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  // Only builds the path; the file need not exist, and some tests rely on that.
  static std::string Path(const char* name) { return (folder_ / name).string(); }

  static fs::path folder_;
};

fs::path SoundingPresetsTest::folder_;

// Channels count from 0, so 9 is the usual drum channel. On another channel drum stays false even
// for bank 127, and the answer has to come from the bank.
ChannelRequest Request(int channel, int msb, int lsb, int program) {
  return {.channel = channel,
          .msb = static_cast<std::uint8_t>(msb),
          .lsb = static_cast<std::uint8_t>(lsb),
          .program = static_cast<std::uint8_t>(program),
          .drum = channel == 9};
}

const Message kGm2On{0x7E, 0x7F, 0x09, 0x03};

// A GS SoundFont to stack over the general one: variations, an SFX kit, a kit family's first.
const std::vector<Sf2Preset> kGsPresets = {
    {"Dog", 1, 123}, {"Slow Violin", 8, 40}, {"SFX", 128, 56}, {"Brush", 128, 40}};
// A kit of only a few keys: the others play from the Standard kit, which has them all.
const std::vector<Sf2Preset> kGmExtras = {{"Bird Tweet", 0, 123}, {"Jazz", 128, 32, {{35, 40}}}};

// Holds pointers to the stack and the reset, so both have to outlive the table.
struct Case {
  const char* what;
  const SoundFontStack* stack;
  const Message* reset;
  ChannelRequest request;
  const char* voice;  // the name the row shows
  std::optional<SoundingPreset> sounds;
};

// A preset that is no fallback. An empty match means that it is the very one asked for; otherwise
// match says how it was found, for example by name.
SoundingPreset Sounds(int bank, int program, const char* name, const char* match = "",
                      const char* origin = "") {
  return {bank, program, name, false, match, origin};
}

// A preset that stands in for the one asked for; match says by which rule.
SoundingPreset FallsBackTo(int bank, int program, const char* name, const char* match) {
  return {bank, program, name, true, match, ""};
}

// Adds the mark for a kit that lacks keys and takes them from the Standard kit. It can go on top
// of an exact match or of a fallback.
SoundingPreset WithKeysFromStandardKit(SoundingPreset preset) {
  preset.keys_from_standard_kit = true;
  return preset;
}

TEST_F(SoundingPresetsTest, TheResolverFindsTheVoiceTheRowNamesOrSaysWhatItFellBackTo) {
  WriteSf2File(Path("gs.sf2"), kGsPresets);
  std::vector<Sf2Preset> gm = kPresets;
  gm.insert(gm.end(), kGmExtras.begin(), kGmExtras.end());
  WriteSf2File(Path("gm.sf2"), gm);
  // A song carrying its bank, whose bank selects are 1 above the bank's own (DBNK 1).
  {
    Bytes info{'I', 'N', 'F', 'O'};
    // The value is stored low byte first, so {1, 0} is an offset of 1.
    Append(info, RiffChunk("DBNK", {1, 0}));
    const Bytes song = Smf(0, 96, {Track().Program(0, 0, 0).NoteOn(0, 0, 60).End()});
    // Its two presets have names found nowhere else, so an answer shows whether it came from the
    // song's own bank.
    const Bytes file =
        RiffForm("RMID", {RiffChunk("data", song), RiffChunk("LIST", info),
                          Sf2File({{"Song Piano", 0, 0}, {"Song Kit", 128, 0}})});
    std::ofstream(Path("embedded.rmi"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  WriteSf2File(Path("beside.sf2"), {{"Beside Violin", 0, 40}});
  const SoundFontStack gm_alone = StackOf({Path("gm.sf2")});
  const SoundFontStack gs_over_gm = StackOf({Path("gs.sf2"), Path("gm.sf2")});
  const SoundFontStack embedded = StackForSong(Path("embedded.rmi"), {Path("gm.sf2")});
  const SoundFontStack beside = {
      {.path = Path("beside.sf2"), .origin = SoundFontOrigin::kBesideSong}, {.path = Path("gm.sf2")}};

  // The order of attempts shows in the answers. Bank 1 program 123 is Dog where the GS SoundFont
  // is in the stack; without it bank 0 program 123, Bird Tweet, is the capital tone. Program 50 is
  // in no bank, so the first preset plays. Kit 9 goes to kit 8 and kit 33 to kit 32, but kit 25
  // finds none of its family and goes to kit 0. With the embedded bank's offset of 1, a request
  // for bank 1 reaches the song's bank 0, and one for bank 0 reaches the stack below.
  const Case cases[] = {
      {"a General MIDI program", &gm_alone, &kNoReset, Request(0, 0, 0, 40), "",
       Sounds(0, 40, "Violin")},
      {"a GS variation the top SoundFont has", &gs_over_gm, &kGsReset, Request(1, 1, 0, 123), "Dog",
       Sounds(1, 123, "Dog")},
      {"a GS variation the stack lacks: the capital tone", &gm_alone, &kGsReset,
       Request(1, 1, 0, 123), "Dog", FallsBackTo(0, 123, "Bird Tweet", "capital tone")},
      {"a GS variation's LSB is not looked at", &gm_alone, &kGsReset, Request(1, 8, 3, 4), "",
       Sounds(8, 4, "GS Detuned EP")},
      {"a GM2 variation found by its GS name", &gs_over_gm, &kGm2On, Request(2, 121, 1, 40),
       "Slow Violin", Sounds(8, 40, "Slow Violin", "found by name")},
      {"an XG variation found by name, blanks and case aside", &gs_over_gm, &kXgReset,
       Request(2, 0, 9, 40), "SLOWVIOLIN", Sounds(8, 40, "Slow Violin", "found by name")},
      {"an XG variation the SoundFont numbers as XG", &gm_alone, &kXgReset, Request(2, 0, 3, 40),
       "", Sounds(3, 40, "XG Slow Violin")},
      {"an XG variation the stack lacks", &gm_alone, &kXgReset, Request(3, 0, 112, 4),
       "Stereo Rhodes", FallsBackTo(0, 4, "Rhodes EP", "capital tone")},
      {"a bank the row gives no variation name: its General MIDI voice", &gm_alone, &kXgReset,
       Request(3, 0, 112, 4), "", Sounds(0, 4, "Rhodes EP", "capital tone")},
      {"an XG SFX voice found on another program", &gs_over_gm, &kXgReset, Request(3, 64, 0, 48),
       "Dog", Sounds(1, 123, "Dog", "found by name")},
      {"an XG SFX voice the stack lacks", &gs_over_gm, &kXgReset, Request(3, 64, 0, 32), "Shower",
       FallsBackTo(0, 0, "Grand", "first preset")},
      {"a program the stack lacks", &gm_alone, &kNoReset, Request(4, 0, 0, 50), "",
       FallsBackTo(0, 0, "Grand", "first preset")},
      {"a drum kit the stack has", &gm_alone, &kNoReset, Request(9, 0, 0, 8), "",
       Sounds(128, 8, "Room")},
      {"a drum kit the stack lacks: its family's", &gm_alone, &kNoReset, Request(9, 0, 0, 9), "",
       FallsBackTo(128, 8, "Room", "kit of the same family")},
      {"a kit family the stack lacks: Standard", &gm_alone, &kNoReset, Request(9, 0, 0, 25), "",
       FallsBackTo(128, 0, "Standard", "Standard kit")},
      {"missing drum note: a kit lacking keys plays them from the Standard kit", &gm_alone,
       &kNoReset, Request(9, 0, 0, 32), "", WithKeysFromStandardKit(Sounds(128, 32, "Jazz"))},
      {"and so does the kit a fallback finds", &gm_alone, &kNoReset, Request(9, 0, 0, 33), "",
       WithKeysFromStandardKit(FallsBackTo(128, 32, "Jazz", "kit of the same family"))},
      {"an XG drum bank on a melodic channel", &gs_over_gm, &kXgReset, Request(0, 127, 0, 40), "",
       Sounds(128, 40, "Brush")},
      {"the XG drum bank is a kit without an XG reset too, as the row names it", &gm_alone,
       &kNoReset, Request(5, 127, 0, 8), "", Sounds(128, 8, "Room")},
      {"an XG SFX kit: the GS SFX kit", &gs_over_gm, &kXgReset, Request(9, 126, 0, 0), "",
       Sounds(128, 56, "SFX", "the GS SFX kit")},
      {"an XG SFX kit without a GS SFX kit", &gm_alone, &kXgReset, Request(9, 126, 0, 1), "",
       FallsBackTo(128, 0, "Standard", "Standard kit")},
      {"an embedded bank's offset moves melodic banks", &embedded, &kNoReset, Request(0, 1, 0, 0),
       "", Sounds(0, 0, "Song Piano", "", "embedded")},
      {"so that bank 0 is the stack's", &embedded, &kNoReset, Request(0, 0, 0, 0), "",
       Sounds(0, 0, "Grand")},
      {"and leaves the drum kits where they are", &embedded, &kNoReset, Request(9, 0, 0, 0), "",
       Sounds(128, 0, "Song Kit", "", "embedded")},
      {"a SoundFont beside the song goes on top", &beside, &kNoReset, Request(0, 0, 0, 40), "",
       Sounds(0, 40, "Beside Violin", "", "beside the song")},
      {"and the stack answers what it lacks", &beside, &kNoReset, Request(0, 0, 0, 4), "",
       Sounds(0, 4, "Rhodes EP")},
  };
  // One object serves all the cases, so each LoadStack also has to replace the stack of the case
  // before.
  SoundingPresets presets;
  for (const Case& c : cases) {
    ASSERT_TRUE(presets.LoadStack(*c.stack)) << c.what;
    const std::optional<SoundingPreset> sounds = presets.Ask(*c.reset, c.request, c.voice);
    // Stops the test if just one of the two is empty; past this line both have a value or neither
    // has.
    ASSERT_EQ(sounds.has_value(), c.sounds.has_value()) << c.what;
    if (!sounds) continue;
    EXPECT_EQ(*sounds, *c.sounds) << c.what << ": " << sounds->bank << "/" << sounds->program
                                  << " " << sounds->name << " (" << sounds->match << ")";
  }
}

// Each question starts from a new song: a drum bank asked for on a channel before does not
// stay on it.
TEST_F(SoundingPresetsTest, AnAnswerDoesNotDependOnTheQuestionBefore) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  // The XG bank 127 turns channel 6 into a drum channel. The next question uses the same channel
  // without a reset and has to get a melodic preset.
  ASSERT_EQ(presets.Ask(kXgReset, Request(6, 127, 0, 8))->bank, 128);
  EXPECT_EQ(*presets.Ask(kNoReset, Request(6, 0, 0, 40)), (SoundingPreset{0, 40, "Violin", false}));
}

TEST_F(SoundingPresetsTest, NothingToFallBackToIsSilence) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("no-drums.sf2")));
  // For drums there is no fallback to a melodic preset: without a kit in bank 128 the answer is
  // empty, although the SoundFont has other presets.
  EXPECT_FALSE(presets.Ask(kNoReset, Request(9, 0, 0, 0)).has_value());
  EXPECT_TRUE(presets.Ask(kNoReset, Request(0, 0, 0, 40)).has_value());
}

TEST_F(SoundingPresetsTest, AnswersOfOneSoundFontAreNotGivenForAnother) {
  SoundingPresets presets;
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  EXPECT_EQ(presets.Ask(kNoReset, Request(0, 0, 0, 4))->name, "Rhodes EP");
  ASSERT_TRUE(presets.LoadSoundFont(Path("no-drums.sf2")));
  // The same question as before. An answer remembered from the first SoundFont would still say
  // Rhodes EP; this one has no program 4 and falls back to its first preset.
  EXPECT_EQ(*presets.Ask(kNoReset, Request(0, 0, 0, 4)),
            (SoundingPreset{0, 0, "Grand", true, "first preset"}));
}

TEST_F(SoundingPresetsTest, WithoutALoadedSoundFontThereIsNoAnswer) {
  SoundingPresets presets;
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
  EXPECT_FALSE(presets.LoadSoundFont(Path("missing.sf2")));
  EXPECT_FALSE(presets.Loaded());
  // The text begins with the four letters of a real RIFF file, so the load cannot be refused for a
  // wrong first tag; it has to fail on what follows.
  std::ofstream(folder_ / "not-a-soundfont.sf2") << "RIFF, but not a SoundFont\n";
  EXPECT_FALSE(presets.LoadSoundFont(Path("not-a-soundfont.sf2")));
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
  // A failed load does not keep the SoundFont before it either.
  ASSERT_TRUE(presets.LoadSoundFont(Path("general.sf2")));
  // Here a good SoundFont is already loaded. After the failed load the question has to go
  // unanswered, not be answered from the earlier file.
  EXPECT_FALSE(presets.LoadSoundFont(Path("missing.sf2")));
  EXPECT_FALSE(presets.Ask(kNoReset, Request(0, 0, 0, 0)).has_value());
}

TEST_F(SoundingPresetsTest, SoundFontThatIsAFifoFailsAtOnce) {
  // No writer ever comes: an open that waits for one would hold this thread for ever.
  ASSERT_EQ(::mkfifo(Path("blocking.sf2").c_str(), 0600), 0);
  SoundingPresets presets;
  // The load has to return, and to return false. If it waited for a writer, the test would hang
  // here and not fail.
  EXPECT_FALSE(presets.LoadSoundFont(Path("blocking.sf2")));
  EXPECT_FALSE(presets.Loaded());
}

TEST_F(SoundingPresetsTest, LoadAskedToStopReadsNoFurther) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = new_fluid_synth(settings);
  AddSoundFontLoader(synth, settings);
  // Set before the load begins, so the load finds the request to stop however quick it is.
  std::atomic<bool> closing{true};
  std::string problem;
  // The LoadedSoundFont is a temporary: it is gone at the end of this statement, well before the
  // synth it belongs to is deleted.
  EXPECT_FALSE(
      LoadedSoundFont(synth, {.path = Path("general.sf2"), .cancelled = &closing}, problem).Loaded());
  EXPECT_NE(problem.find("closing"), std::string::npos) << problem;
  // The same path and synth are used again, so this also shows that a stopped load leaves nothing
  // behind that hinders the next one.
  closing = false;
  EXPECT_TRUE(
      LoadedSoundFont(synth, {.path = Path("general.sf2"), .cancelled = &closing}, problem).Loaded())
      << problem;
  // The synth goes before the settings it was made from.
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
}

TEST_F(SoundingPresetsTest, PolyphonyIsThePlayersSynths) {
  SoundingPresets presets;
  // Checked first, so that the comparison below cannot pass with 0 on both sides. No SoundFont is
  // loaded here: the polyphony has to be known without one.
  EXPECT_GT(PlayerSynthPolyphony(), 0);
  EXPECT_EQ(presets.Polyphony(), PlayerSynthPolyphony());
}

}  // namespace
}  // namespace tessivo::testing
