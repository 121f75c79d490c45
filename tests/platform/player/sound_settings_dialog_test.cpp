// "Sound settings…" against the built-in synthesizer rendering into memory, with SoundFonts the
// test writes itself: what the dialog changes is heard while the song plays, and kept.
#include "sound_settings_dialog.h"

#include <fluidsynth.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device_choice.h"
#include "fluidsynth_device.h"
#include "midi_fixture.h"
#include "scoped_environment.h"
#include "sf2_builder.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// Frames per channel in each block the tests ask the synthesizer for.
constexpr int kFrames = 512;

// The synthesizer renders for nobody: no test reaches the sound server.
SynthOptions Silent() {
  // With no output to pull the sound, the tests call Render themselves and so decide how far the
  // song gets.
  SynthOptions options;
  options.audio_output = false;
  options.audio_drivers = {};
  return options;
}

// Waits for something that needs the event loop or another thread: up to 2,000 rounds of 5 ms,
// about ten seconds. The condition is evaluated many times, once more at the end, so it must bear
// repeating.
template <class Condition>
bool Eventually(Condition done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    // Queued Qt events are delivered on this thread, so sleeping alone would never let them
    // arrive.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Finds a control by its accessible name, at any depth in the dialog. Control may be a base class,
// as with QAbstractButton, so a test need not know the exact kind of button.
template <class Control>
Control* Named(QWidget& dialog, const QString& name) {
  for (Control* control : dialog.findChildren<Control*>()) {
    if (control->accessibleName() == name) return control;
  }
  ADD_FAILURE() << "no control named " << name.toStdString();
  return nullptr;
}

class SoundSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Set before PlayerChoicePath() is called, so that the choice is written to the temporary
    // folder and not to the user's own settings.
    config_ = std::make_unique<testing::ScopedEnvironment>(
        "XDG_CONFIG_HOME", folder_.filePath("config").toLocal8Bit().constData());
    // Each preset is a name, a bank and a program; bank 128 is the percussion bank. Program 40 is
    // in this file and in top.sf2 under different names, so the name on a channel tells which
    // SoundFont of the stack is heard.
    testing::WriteSf2File(File("gm.sf2"),
                          {{"Grand", 0, 0}, {"Violin", 0, 40}, {"Standard", 128, 0}});
    testing::WriteSf2File(File("top.sf2"), {{"Top Violin", 0, 40}});
    std::ofstream(File("broken.sf2")) << "RIFF but no SoundFont";
    PlayerChoice chosen;
    chosen.soundfonts = {File("gm.sf2")};
    // Each test starts from a saved choice with gm.sf2 as the only SoundFont.
    ASSERT_TRUE(WritePlayerChoice(PlayerChoicePath(), chosen));
  }
  std::string File(const char* name) const { return folder_.filePath(name).toStdString(); }

  // Returns the synthesizer once it has settled, or null if the current device is of another kind.
  // Callers check for null, as the EXPECT here does not stop the test.
  static std::shared_ptr<FluidSynthDevice> Synth(DeviceChoice& choice) {
    auto synth = std::dynamic_pointer_cast<FluidSynthDevice>(choice.Current());
    EXPECT_NE(synth, nullptr);
    if (synth) {
      EXPECT_EQ(synth->WaitUntilSettled(), DeviceState::kReady) << synth->ErrorText();
    }
    return synth;
  }
  // Asks FluidSynth itself which preset a channel holds, so the tests see what is in effect and
  // not what the dialog shows.
  static std::string ChannelPreset(FluidSynthDevice& synth, int channel) {
    fluid_preset_t* preset = fluid_synth_get_channel_preset(synth.Synth(), channel);
    return preset ? fluid_preset_get_name(preset) : "(none)";
  }
  // Takes the audio output's place: eight blocks move the synthesizer on by 4,096 frames.
  static void RenderSome(FluidSynthDevice& synth) {
    std::vector<float> left(kFrames), right(kFrames);
    for (int i = 0; i < 8; ++i) synth.Render(left, right);
  }

  QTemporaryDir folder_;
  std::unique_ptr<testing::ScopedEnvironment> config_;
};

TEST_F(SoundSettingsTest, TheMenuOpensOneDialogBesideTheSoundFontEntries) {
  DeviceChoice choice(PlayerChoicePath(), Silent());
  const auto menu = choice.BuildMenu(nullptr);
  const QList<QAction*> actions = menu->actions();
  // Both start as not found. If only the settings entry were missing, -1 could not equal fonts +
  // 1, so the check below would still fail.
  int fonts = -1, settings = -1;
  for (int i = 0; i < actions.size(); ++i) {
    if (actions[i]->text() == "SoundFont") fonts = i;
    if (actions[i]->text() == "Sound settings…") settings = i;
  }
  ASSERT_GE(fonts, 0);
  EXPECT_EQ(settings, fonts + 1);
  actions[settings]->trigger();
  SoundSettingsDialog* dialog = choice.SoundSettings();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  // Triggering the entry again must show the same dialog, not make a second one.
  actions[settings]->trigger();
  EXPECT_EQ(choice.SoundSettings(), dialog);
  EXPECT_EQ(dialog->ListedStack(), std::vector<std::string>{File("gm.sf2")});
}

// A SoundFont added on top is heard in the song that plays, from where it was; one that cannot
// be loaded is said once and the rest of the stack plays on. Effects are heard at once, and
// all of it is there again in the next run.
TEST_F(SoundSettingsTest, WhatTheDialogSetsIsHeardWhileTheSongPlaysAndKeptForTheNextRun) {
  std::vector<std::string> notices;
  // The expected order after the dialog adds two files: they go on top of gm.sf2 in the order
  // given, and the broken one keeps its place in the list though it cannot be loaded.
  const std::vector<std::string> stack = {File("top.sf2"), File("broken.sf2"), File("gm.sf2")};
  {
    // Lives in a block of its own so that it is gone before the next run is imitated. The notices
    // are declared outside because its sink refers to them.
    DeviceChoice choice(PlayerChoicePath(), Silent());
    choice.SetNoticeSink([&](const std::exception& notice) { notices.push_back(notice.what()); });
    const auto synth = Synth(choice);
    ASSERT_NE(synth, nullptr);
    auto song = std::make_shared<SongEvents>();
    // The song lasts 40 quarters, or 20 s, and its note is never released, so it is still playing
    // while the settings change.
    ASSERT_EQ(BuildSongEvents(
                  Song(0, 480, {Track().Program(0, 0, 40).NoteOn(0, 0, 60).End(480 * 40)}), *song),
              SongReadResult::kRead);
    synth->Load(song);
    synth->WaitUntilPreloaded();
    synth->Play();
    RenderSome(*synth);
    ASSERT_EQ(ChannelPreset(*synth, 0), "Violin");
    // The position before the change; a song restarted by the new stack could fall behind it.
    const std::int64_t heard = synth->ElapsedMicros();
    ASSERT_GT(heard, 0);

    choice.ShowSoundSettings(nullptr);
    SoundSettingsDialog& dialog = *choice.SoundSettings();
    dialog.AddSoundFonts(
        {QString::fromStdString(File("top.sf2")), QString::fromStdString(File("broken.sf2"))});
    EXPECT_EQ(choice.Choice().soundfonts, stack);
    EXPECT_EQ(dialog.ListedStack(), stack);
    ASSERT_EQ(synth->WaitUntilSettled(), DeviceState::kReady) << synth->ErrorText();
    RenderSome(*synth);
    EXPECT_EQ(ChannelPreset(*synth, 0), "Top Violin");
    EXPECT_EQ(synth->PlayState(), TransportState::kPlaying);
    EXPECT_GE(synth->ElapsedMicros(), heard);
    ASSERT_TRUE(Eventually([&] { return !notices.empty(); }));
    // Gives a second notice the chance to arrive, so that the count of one means something.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("broken.sf2"), std::string::npos) << notices[0];

    Named<QDoubleSpinBox>(dialog, "Master gain")->setValue(0.5);
    Named<QSpinBox>(dialog, "Polyphony")->setValue(64);
    Named<QDoubleSpinBox>(dialog, "Reverb level")->setValue(0.3);
    Named<QCheckBox>(dialog, "Chorus")->setChecked(false);
    // The controls need not act at once, so the synthesizer is polled until reverb level,
    // polyphony and gain all have the new values.
    ASSERT_TRUE(Eventually([&] {
      double level = 0;
      fluid_synth_get_reverb_group_level(synth->Synth(), 0, &level);
      return fluid_synth_get_polyphony(synth->Synth()) == 64 && std::abs(level - 0.3) < 1e-6 &&
             std::abs(fluid_synth_get_gain(synth->Synth()) - 0.5) < 1e-6;
    }));
    RenderSome(*synth);
    EXPECT_EQ(synth->PlayState(), TransportState::kPlaying);
    EXPECT_EQ(ChannelPreset(*synth, 0), "Top Violin");

    // The broken one down below the General MIDI base, then out.
    dialog.findChild<QListWidget*>()->setCurrentRow(1);
    // Row 1 holds the broken file, so the order goes from top, broken, gm to top, gm, broken.
    Named<QAbstractButton>(dialog, "Move the selected SoundFont down")->click();
    EXPECT_EQ(choice.Choice().soundfonts,
              (std::vector<std::string>{File("top.sf2"), File("gm.sf2"), File("broken.sf2")}));
    // Dragged back up: the list's own move, as a drop makes it.
    QListWidget* list = dialog.findChild<QListWidget*>();
    // Takes row 2 to before row 0, which gives broken, top, gm.
    ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    ASSERT_TRUE(
        Eventually([&] { return choice.Choice().soundfonts.front() == File("broken.sf2"); }));
    EXPECT_EQ(choice.Choice().soundfonts,
              (std::vector<std::string>{File("broken.sf2"), File("top.sf2"), File("gm.sf2")}));
    list->setCurrentRow(0);
    // Row 0 is the broken file again, so top.sf2 and gm.sf2 are left for the next run to find.
    Named<QAbstractButton>(dialog, "Remove the selected SoundFont")->click();
    ASSERT_EQ(synth->WaitUntilSettled(), DeviceState::kReady) << synth->ErrorText();
  }

  // A second object on the same path stands for the next run; what it knows, it has read from the
  // saved choice.
  DeviceChoice again(PlayerChoicePath(), Silent());
  EXPECT_EQ(again.Choice().soundfonts, (std::vector<std::string>{File("top.sf2"), File("gm.sf2")}));
  // Fields not set here keep their defaults, so the comparison also shows that the dialog saved no
  // change to a setting the test left alone.
  SynthEffects expected;
  expected.gain = 0.5;
  expected.polyphony = 64;
  expected.reverb_level = 0.3;
  expected.chorus = false;
  EXPECT_EQ(again.Choice().effects, expected);
  const auto synth = Synth(again);
  ASSERT_NE(synth, nullptr);
  // The saved choice must reach the new synthesizer too, not only be read back.
  EXPECT_EQ(synth->SoundFontPaths(), again.Choice().soundfonts);
  EXPECT_EQ(fluid_synth_get_polyphony(synth->Synth()), 64);
  EXPECT_NEAR(fluid_synth_get_gain(synth->Synth()), 0.5, 1e-6);
}

}  // namespace
}  // namespace tessivo
