#include "device_choice.h"

#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "soundfont_search.h"

namespace tessivo {
namespace {

class DeviceChoiceTest : public ::testing::Test {
 protected:
  QString Path() const { return folder_.filePath("config/tessivo/player.conf"); }
  QTemporaryDir folder_;
};

TEST_F(DeviceChoiceTest, ChoiceIsKeptInTheUsersConfigurationFolder) {
  EXPECT_TRUE(PlayerChoicePath().endsWith("/tessivo/player.conf"));
  EXPECT_EQ(ReadPlayerChoice(Path()), PlayerChoice{});
  const PlayerChoice choice{PlayerChoice::Device::kAlsa, "128:0", "/usr/share/sounds/sf2/x.sf2"};
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

TEST_F(DeviceChoiceTest, UnknownDeviceMeansTheBuiltInSynthesizer) {
  ASSERT_TRUE(WritePlayerChoice(Path(), {}));
  std::ofstream(Path().toStdString()) << "[player]\ndevice=tape\n";
  EXPECT_EQ(ReadPlayerChoice(Path()).device, PlayerChoice::Device::kSynth);
}

TEST_F(DeviceChoiceTest, AudioBufferIsReadHeldWithinRange) {
  struct Case {
    const char* line;
    int buffer_ms;
  };
  for (const Case& c : {Case{"", SynthOptions::kDefaultBufferMs}, Case{"audio-buffer-ms=250", 250},
                        Case{"audio-buffer-ms=5", 10}, Case{"audio-buffer-ms=99999", 2000},
                        Case{"audio-buffer-ms=lots", SynthOptions::kDefaultBufferMs}}) {
    ASSERT_TRUE(WritePlayerChoice(Path(), {}));
    std::ofstream(Path().toStdString()) << "[player]\n" << c.line << "\n";
    EXPECT_EQ(ReadPlayerChoice(Path()).audio_buffer_ms, c.buffer_ms) << c.line;
  }
  PlayerChoice choice;
  choice.audio_buffer_ms = 400;
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(ReadPlayerChoice(Path()), choice);
}

TEST_F(DeviceChoiceTest, AlsaChoiceWithoutASequencerPlaysOnTheSynthesizer) {
  if (AlsaSequencerPresent()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  ASSERT_TRUE(WritePlayerChoice(Path(), {PlayerChoice::Device::kAlsa, "128:0", ""}));
  DeviceChoice choice(Path());
  EXPECT_NE(dynamic_cast<FluidSynthDevice*>(choice.Current().get()), nullptr);
  // The port is not offered either.
  const auto menu = choice.BuildMenu(nullptr);
  for (QAction* action : menu->actions()) EXPECT_FALSE(action->text().contains("ALSA"));
}

TEST_F(DeviceChoiceTest, MenuOffersTheSynthesizerAndItsSoundFonts) {
  DeviceChoice choice(Path());
  const auto menu = choice.BuildMenu(nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  QAction* synth = menu->actions().front();
  EXPECT_EQ(synth->text(), "Built-in synthesizer");
  EXPECT_TRUE(synth->isChecked());
  QMenu* fonts = nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->text() == "SoundFont") fonts = action->menu();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->actions().size(), static_cast<int>(ListSoundFonts().size()) + 3);
}

TEST_F(DeviceChoiceTest, ChosenSoundFontIsKeptAndLoaded) {
  const std::string found = FindSoundFont();
  if (found.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  DeviceChoice choice(Path());
  choice.ChooseSoundFont("/nonexistent/chosen.sf2");
  EXPECT_EQ(ReadPlayerChoice(Path()).soundfont, "/nonexistent/chosen.sf2");
  auto* synth = dynamic_cast<FluidSynthDevice*>(choice.Current().get());
  ASSERT_NE(synth, nullptr);
  synth->WaitUntilSettled();
  EXPECT_EQ(synth->SoundFontPath(), "/nonexistent/chosen.sf2");
  EXPECT_NE(synth->ErrorText().find("chosen.sf2"), std::string::npos);
  choice.ChooseSoundFont({});
  synth->WaitUntilSettled();
  EXPECT_EQ(synth->SoundFontPath(), found);
}

}  // namespace
}  // namespace tessivo
