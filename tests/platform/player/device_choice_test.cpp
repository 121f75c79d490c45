/*
 * Checks how the player's choice of device, SoundFonts and sound settings is kept in a
 * configuration file and how DeviceChoice turns it into a device and a menu. Tests write the file
 * through WritePlayerChoice or as raw text, read it back, and compare it with a choice or with the
 * defaults. Those that need a device build a DeviceChoice on the same path, take its Current
 * device and wait until the synthesizer has settled before asking about its SoundFont or voices.
 * Some are skipped, depending on the SoundFonts and the sequencer of the machine.
 */
#include "device_choice.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fluidsynth_device.h"
#include "media_player.h"
#include "midi_fixture.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

// The synthesizer renders for nobody: no test reaches the sound server.
const SynthOptions kSilent{.soundfonts = {},
                           .audio_output = false,
                           .audio_drivers = {},
                           .buffer_ms = SynthOptions::kDefaultBufferMs,
                           .open_stream = {}};

class DeviceChoiceTest : public ::testing::Test {
 protected:
  // The two folders do not exist at first, so a first WritePlayerChoice has to create them.
  QString Path() const { return folder_.filePath("config/tessivo/player.conf"); }
  std::string LocalPath() const { return Path().toStdString(); }
  QTemporaryDir folder_;
};

TEST_F(DeviceChoiceTest, ChoiceIsKeptInTheUsersConfigurationFolder) {
  // Only the end of the real path is checked; the reads and writes below stay in the temporary
  // folder.
  EXPECT_TRUE(PlayerChoicePath().endsWith("/tessivo/player.conf"));
  // No file has been written yet: a missing one must read as the default choice.
  EXPECT_EQ(ReadPlayerChoice(Path()), PlayerChoice{});
  const PlayerChoice choice{PlayerChoice::Device::kAlsa, "128:0", {"/usr/share/sounds/sf2/x.sf2"}};
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

TEST_F(DeviceChoiceTest, UnknownDeviceMeansTheBuiltInSynthesizer) {
  // Written only to create the folders, which an ofstream does not do; the next line truncates the
  // file and puts its own text there.
  ASSERT_TRUE(WritePlayerChoice(Path(), {}));
  std::ofstream(Path().toStdString()) << "[player]\ndevice=tape\n";
  EXPECT_EQ(ReadPlayerChoice(Path()).device, PlayerChoice::Device::kSynth);
}

TEST_F(DeviceChoiceTest, AudioBufferIsReadHeldWithinRange) {
  struct Case {
    const char* line;
    int buffer_ms;
  };
  // The range is 10 to 2000 ms: 5 is raised to 10 and 99999 lowered to 2000, while a missing value
  // and the word "lots" give the default.
  for (const Case& c : {Case{"", SynthOptions::kDefaultBufferMs}, Case{"audio-buffer-ms=250", 250},
                        Case{"audio-buffer-ms=5", 10}, Case{"audio-buffer-ms=99999", 2000},
                        Case{"audio-buffer-ms=lots", SynthOptions::kDefaultBufferMs}}) {
    ASSERT_TRUE(WritePlayerChoice(Path(), {}));
    std::ofstream(Path().toStdString()) << "[player]\n" << c.line << "\n";
    EXPECT_EQ(ReadPlayerChoice(Path()).audio_buffer_ms, c.buffer_ms) << c.line;
  }
  // A value within the range must also survive being written and read.
  PlayerChoice choice;
  choice.audio_buffer_ms = 400;
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

// What a file says of the stack and of the synthesizer's sound, as the player and the renderer
// read it: a stack older players wrote as one SoundFont, values out of range held at its ends,
// values that are no values of their kind the defaults.
TEST_F(DeviceChoiceTest, SoundSettingsAreReadFromTheFileAsTheyCanBeTaken) {
  using E = SynthEffects;
  using Stack = std::vector<std::string>;
  struct Case {
    const char* lines;
    Stack soundfonts;
    SynthEffects effects;
  };
  const SynthEffects defaults;
  // Starts from the defaults and changes only what the case names, so the comparison also catches
  // a setting that moved without being in the file.
  const auto with = [&](auto set) {
    SynthEffects effects = defaults;
    set(effects);
    return effects;
  };
  // The newer key "soundfonts" wins over "soundfont" when both are there. Its commas separate
  // paths and the blanks after them are dropped, but a comma within quotes belongs to the path:
  // "/a, b.sf2" is one file.
  const Case cases[] = {
      {"", {}, defaults},
      {"[player]\nsoundfont=/old/one.sf2\n", {"/old/one.sf2"}, defaults},
      {"[player]\nsoundfont=/old/one.sf2\nsoundfonts=/top.sf2, /base.sf2\n",
       {"/top.sf2", "/base.sf2"},
       defaults},
      {"[player]\nsoundfonts=\"/a, b.sf2\", /c.sf3\n", {"/a, b.sf2", "/c.sf3"}, defaults},
      {"[player]\nsoundfonts=/only.dls\n", {"/only.dls"}, defaults},
      {"[synth]\nreverb=false\nreverb-level=0.5\nchorus=0\nchorus-level=7.5\ngain=1.5\n"
       "polyphony=512\n",
       {},
       with([](E& e) {
         e.reverb = false;
         e.reverb_level = 0.5;
         e.chorus = false;
         e.chorus_level = 7.5;
         e.gain = 1.5;
         e.polyphony = 512;
       })},
      {"[synth]\nreverb-level=3\nchorus-level=-1\ngain=99\npolyphony=1\n", {}, with([](E& e) {
         // Each value is past one end of its range and comes back as that end: 3 as the highest
         // reverb level, -1 as the lowest chorus level, 99 as the highest gain and 1 as the lowest
         // polyphony.
         e.reverb_level = E::kMaxReverbLevel;
         e.chorus_level = E::kMinChorusLevel;
         e.gain = E::kMaxGain;
         e.polyphony = E::kMinPolyphony;
       })},
      {"[synth]\npolyphony=99999999999\ngain=-0.5\n", {}, with([](E& e) {
         // 99999999999 does not fit in 32 bits; it must still count as too large and give the
         // maximum, not wrap round or fall back to the default.
         e.polyphony = E::kMaxPolyphony;
         e.gain = E::kMinGain;
       })},
      {"[synth]\nreverb=maybe\nchorus=\nreverb-level=loud\nchorus-level=nan\ngain=0x2\n"
       "polyphony=12.5\n",
       {},
       defaults},
  };
  for (const Case& c : cases) {
    // The file is written directly here, so its folders have to be made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Path()).absolutePath()));
    // Each case replaces the whole file, so no setting of the case before it is left over.
    std::ofstream(LocalPath(), std::ios::trunc) << c.lines;
    const PlayerChoice read = ReadPlayerChoice(Path());
    EXPECT_EQ(read.soundfonts, c.soundfonts) << c.lines;
    EXPECT_EQ(read.effects, c.effects) << c.lines;
  }
}

// Written and read back as set; the default stack leaves the old key empty, so that an older
// player finds its SoundFont by itself too, and a stack leaves its General MIDI base there.
TEST_F(DeviceChoiceTest, SoundSettingsAreKeptAndOlderPlayersFindTheStacksBase) {
  PlayerChoice choice;
  // The order matters: the last entry is the stack's base, which the old key has to name. The
  // comma in the second path checks that writing quotes what reading would split.
  choice.soundfonts = {"/gs.sf2", "/with, comma.sf3", "/gm.sf2"};
  choice.effects = {.reverb = false,
                    .reverb_level = 0.25,
                    .chorus = true,
                    .chorus_level = 4.0,
                    .gain = 0.75,
                    .polyphony = 1024};
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
  EXPECT_EQ(ReadPlayerConfigValue(Path(), "player/soundfont").toString(), "/gm.sf2");
  // Clearing an earlier stack shows that its keys do not stay behind: the old one reads as empty
  // and the list's key is gone altogether.
  choice.soundfonts.clear();
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
  EXPECT_EQ(ReadPlayerConfigValue(Path(), "player/soundfont").toString(), "");
  EXPECT_FALSE(ReadPlayerConfig(Path()).contains("player/soundfonts"));
}

TEST_F(DeviceChoiceTest, AlsaChoiceWithoutASequencerPlaysOnTheSynthesizer) {
  // Skipped the other way round from the SoundFont tests: with a sequencer present, the fallback
  // to the synthesizer would not be taken.
  if (AlsaSequencerPresent()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  ASSERT_TRUE(WritePlayerChoice(Path(), {PlayerChoice::Device::kAlsa, "128:0", {}}));
  DeviceChoice choice(Path(), kSilent);
  EXPECT_NE(dynamic_cast<FluidSynthDevice*>(choice.Current().get()), nullptr);
  // The port is not offered either.
  const auto menu = choice.BuildMenu(nullptr);
  for (QAction* action : menu->actions()) EXPECT_FALSE(action->text().contains("ALSA"));
}

TEST_F(DeviceChoiceTest, MenuOffersTheSynthesizerAndItsSoundFonts) {
  DeviceChoice choice(Path(), kSilent);
  const auto menu = choice.BuildMenu(nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  QAction* synth = menu->actions().front();
  EXPECT_EQ(synth->text(), "Built-in synthesizer");
  EXPECT_TRUE(synth->isChecked());
  QMenu* fonts = nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->text() == "SoundFont") fonts = action->menu();
  ASSERT_NE(fonts, nullptr);
  // One entry for each SoundFont found and three more, so adding an entry to this submenu changes
  // the number here.
  EXPECT_EQ(fonts->actions().size(), static_cast<int>(ListSoundFonts().size()) + 3);
}

TEST_F(DeviceChoiceTest, TheResetBeforeEachSongIsKeptAndWhatTheFileCannotSayIsTheDefault) {
  {
    // The inner block destroys this object before the next one is built, so the 500 ms can only
    // come from the file.
    DeviceChoice choice(Path(), kSilent);
    EXPECT_EQ(choice.ResetChoice(), (PortReset{ResetPolicy::kAuto, kDefaultResetPauseMs}));
    choice.ChoosePortReset({ResetPolicy::kGs, 500});
  }
  EXPECT_EQ(DeviceChoice(Path(), kSilent).ResetChoice(), (PortReset{ResetPolicy::kGs, 500}));
  // "roland" is no known policy and gives the default, kAuto; 99,999 ms is a number but too large,
  // and is held at the maximum.
  ASSERT_TRUE(UpdatePlayerConfig(
      Path(), {{"alsa/reset-before-song", "roland"}, {"alsa/reset-pause-ms", 99'999}}));
  EXPECT_EQ(ReadPortReset(Path()), (PortReset{ResetPolicy::kAuto, kMaxResetPauseMs}));
}

// The entry reaches the device the player plays on, whatever the song is doing.
TEST_F(DeviceChoiceTest, AllNotesOffEndsWhatTheSynthesizerSounds) {
  if (FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  DeviceChoice choice(Path(), kSilent);
  auto synth = std::dynamic_pointer_cast<FluidSynthDevice>(choice.Current());
  ASSERT_NE(synth, nullptr);
  // The SoundFont must be loaded before the song is played, or no voice would sound and there
  // would be nothing to end.
  ASSERT_EQ(synth->WaitUntilSettled(), DeviceState::kReady);
  auto song = std::make_shared<SongEvents>();
  // Controller 64 at 127 holds the sustain pedal down, so a mere note off would leave the note on
  // channel 0 sounding. The second note is on channel 9, the drums. With the end 9,600 ticks in,
  // about ten seconds, the song is still running after both renders.
  ASSERT_EQ(BuildSongEvents(testing::Song(0, 480,
                                          {testing::Track()
                                               .Control(0, 0, 64, 127)
                                               .NoteOn(0, 0, 60)
                                               .NoteOn(0, 9, 49)
                                               .End(480 * 20)}),
                            *song),
            SongReadResult::kRead);
  synth->Load(song);
  synth->Play();
  std::vector<float> left(4096), right(4096);
  synth->Render(left, right);
  // Without this the zero further down would prove nothing.
  ASSERT_GT(fluid_synth_get_active_voice_count(synth->Synth()), 0);
  const auto menu = choice.BuildMenu(nullptr);
  QAction* panic = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "All notes off / reset") panic = action;
    EXPECT_NE(action->text(), "Reset before each song");  // for a module on a port alone
  }
  ASSERT_NE(panic, nullptr);
  panic->trigger();
  // The voices are counted after one more block of 4,096 frames, so the entry has that long to
  // take effect.
  synth->Render(left, right);
  EXPECT_EQ(fluid_synth_get_active_voice_count(synth->Synth()), 0);
  // The notes end but the song does not stop: the transport has to be left as it was.
  EXPECT_EQ(synth->PlayState(), TransportState::kPlaying);
}

TEST_F(DeviceChoiceTest, ChosenSoundFontIsKeptAndLoaded) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  DeviceChoice choice(Path(), kSilent);
  // Chosen outright, a missing SoundFont is not replaced: it stays the synthesizer's path and is
  // named in the error. One that is missing when read from the file at the start gives way to
  // another, as the last test shows.
  choice.ChooseSoundFont("/nonexistent/chosen.sf2");
  EXPECT_EQ(ReadPlayerChoice(Path()).soundfonts,
            std::vector<std::string>{"/nonexistent/chosen.sf2"});
  auto* synth = dynamic_cast<FluidSynthDevice*>(choice.Current().get());
  ASSERT_NE(synth, nullptr);
  synth->WaitUntilSettled();
  EXPECT_EQ(synth->SoundFontPath(), "/nonexistent/chosen.sf2");
  EXPECT_NE(synth->ErrorText().find("chosen.sf2"), std::string::npos);
  // An empty choice means the default, so the synthesizer must go back to the SoundFont found on
  // the machine.
  choice.ChooseSoundFont({});
  synth->WaitUntilSettled();
  EXPECT_EQ(synth->SoundFontPath(), found);
}

struct ChoiceFileSize {
  qint64 bytes;
  bool read;
};

void PrintTo(const ChoiceFileSize& size, std::ostream* out) {
  *out << size.bytes << " bytes";
}

class ChoiceFileSizes : public DeviceChoiceTest,
                        public ::testing::WithParamInterface<ChoiceFileSize> {};

// Blank lines after the choice make the file as large as the case asks.
TEST_P(ChoiceFileSizes, AChoiceFileLargerThanItsLimitIsNotRead) {
  ASSERT_TRUE(WritePlayerChoice(Path(), {PlayerChoice::Device::kAlsa, "128:0", {}}));
  // Emptied but not removed: the write before it was needed for the folders.
  std::filesystem::resize_file(LocalPath(), 0);
  const std::string choice = "[player]\ndevice=alsa\nalsa-port=128:0\n";
  // The text takes 37 bytes, so the file is filled up with the wanted size less 37 newlines, which
  // change nothing in what it says.
  std::ofstream(LocalPath(), std::ios::binary)
      << choice << std::string(static_cast<std::size_t>(GetParam().bytes) - choice.size(), '\n');
  ASSERT_EQ(static_cast<qint64>(std::filesystem::file_size(LocalPath())), GetParam().bytes);
  const PlayerChoice alsa{PlayerChoice::Device::kAlsa, "128:0", {}};
  // The choice in the file differs from the default in device and port, so the result shows
  // whether the file was read at all.
  EXPECT_EQ(ReadPlayerChoice(Path()), GetParam().read ? alsa : PlayerChoice{});
}

// The limit itself is still read; one byte more is not.
INSTANTIATE_TEST_SUITE_P(AtAndPastTheLimit, ChoiceFileSizes,
                         ::testing::Values(ChoiceFileSize{kPlayerChoiceMaxBytes, true},
                                           ChoiceFileSize{kPlayerChoiceMaxBytes + 1, false}));

TEST_F(DeviceChoiceTest, SavingReplacesAChoiceFileTooLargeToRead) {
  ASSERT_TRUE(WritePlayerChoice(Path(), {}));
  std::filesystem::resize_file(LocalPath(), 1LL << 30);  // a sparse GiB: no disk, no time
  const PlayerChoice choice{PlayerChoice::Device::kAlsa, "20:0", {"/x.sf2"}};
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  // The size shows that the old file was replaced and not written into, which would have left it
  // at a GiB.
  EXPECT_LT(std::filesystem::file_size(LocalPath()), 1024u);
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

TEST_F(DeviceChoiceTest, APipeInPlaceOfTheChoiceFileIsNotWaitedOn) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(Path()).absolutePath()));
  ASSERT_EQ(::mkfifo(LocalPath().c_str(), 0600), 0);
  // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here, so
  // a plain open would hang the test.
  EXPECT_EQ(ReadPlayerChoice(Path()), PlayerChoice{});
  const PlayerChoice choice{PlayerChoice::Device::kAlsa, "20:0", {}};
  // Saving has to put a regular file in the pipe's place, or the choice could not be read back.
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

TEST_F(DeviceChoiceTest, TheSoundFontMenuListsEachSoundFontOnceAndChecksTheOneInUse) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  DeviceChoice choice(Path(), kSilent);
  auto* synth = dynamic_cast<FluidSynthDevice*>(choice.Current().get());
  ASSERT_NE(synth, nullptr);
  synth->WaitUntilSettled();
  const auto menu = choice.BuildMenu(nullptr);
  QMenu* fonts = nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->text() == "SoundFont") fonts = action->menu();
  ASSERT_NE(fonts, nullptr);
  std::set<std::string> files;
  int checked = 0;
  // The menu carries each file's path in the entry's tool tip, which is the only place this test
  // takes it from.
  for (QAction* font : fonts->actions()) {
    if (!font->isCheckable()) continue;  // the entries after the list
    const std::string path = font->toolTip().toStdString();
    // canonical resolves symbolic links, so two names for one file become the same string and the
    // second insert returns false.
    EXPECT_TRUE(files.insert(std::filesystem::canonical(path).string()).second) << path;
    if (font->isChecked()) {
      ++checked;
      EXPECT_EQ(path, found);
    }
  }
  EXPECT_EQ(checked, 1);
}

TEST_F(DeviceChoiceTest, AChosenSoundFontThatIsGoneGivesWayToTheOneFoundAndIsSaidOnce) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  const PlayerChoice gone{PlayerChoice::Device::kSynth, "", {"/nonexistent/gone.sf2"}};
  // The choice must be on disk before DeviceChoice is built, as it is then read like one left from
  // an earlier run.
  ASSERT_TRUE(WritePlayerChoice(Path(), gone));
  DeviceChoice choice(Path(), kSilent);
  std::vector<std::string> notices;
  // The sink stores only the text of each notice; it is set before the player is attached, so that
  // none goes by unheard.
  choice.SetNoticeSink([&](const std::exception& notice) { notices.push_back(notice.what()); });
  TMediaPlayer player;
  choice.AttachTo(&player);
  const std::string song = folder_.filePath("song.mid").toStdString();
  const testing::Bytes bytes = testing::OneNoteSong(480);
  std::ofstream(song, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  player.SetFileName(song);
  auto* synth = dynamic_cast<FluidSynthDevice*>(choice.Current().get());
  ASSERT_NE(synth, nullptr);
  // Ready in spite of the missing SoundFont, because another was loaded in its place.
  ASSERT_EQ(synth->WaitUntilSettled(), DeviceState::kReady) << synth->ErrorText();
  EXPECT_EQ(synth->SoundFontPath(), found);
  // Opened twice, since the notice belongs to the choice and not to the song: the second opening
  // must add none.
  for (int open = 0; open < 2; ++open) {
    player.Open();
    // No event loop runs in this test, so whatever the opening posted is delivered here, before
    // the notices are counted.
    QCoreApplication::sendPostedEvents();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("\"/nonexistent/gone.sf2\""), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find(found), std::string::npos) << notices[0];
  // The choice is kept, for when the SoundFont is back.
  EXPECT_EQ(ReadPlayerChoice(Path()), gone);
}

}  // namespace
}  // namespace tessivo
