// The player without the synthesizer's module, as a package with the module removed (or a
// build that lost it) starts: this binary runs with TESSIVO_SYNTH_MODULE naming a file that is
// not there. The window's parts still work; what needs the synthesizer says why it cannot.

#include "synth_module.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "audio_export.h"
#include "device_choice.h"
#include "media_player.h"
#include "midi_fixture.h"
#include "render_fixture.h"

namespace tessivo {
namespace {

bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return done();
}

std::string MissingModule() {
  const char* path = std::getenv(kSynthModuleVariable);
  return path != nullptr ? path : "";
}

class WithoutTheSynthesizersModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(MissingModule().empty()) << kSynthModuleVariable << " is not set for this test";
    ASSERT_FALSE(std::filesystem::exists(MissingModule()));
  }

  std::string Song() {
    const std::string path = folder_ / "song.mid";
    testing::WriteFile(path, testing::OneNoteSong(480));
    return path;
  }

  testing::TemporaryFolder folder_;
};

TEST_F(WithoutTheSynthesizersModule, TheWindowsStartLoadsNothingAndTheFirstPlaySaysWhatIsMissing) {
  SynthOptions silent;
  silent.audio_output = false;
  DeviceChoice choice(QString::fromStdString(folder_ / "player.conf"), silent);
  TMediaPlayer player;
  choice.AttachTo(&player);
  std::vector<std::string> errors;
  player.SetErrorSink([&](const std::exception& error) { errors.push_back(error.what()); });
  // What the window does once painted: the load fails on its thread, the device is made.
  choice.LoadSynthesizer();
  ASSERT_TRUE(ProcessUntil([&] { return choice.Current()->State() == DeviceState::kFailed; }));
  EXPECT_TRUE(choice.BuildMenu(nullptr));  // the player's menu still opens

  player.SetFileName(Song());
  std::string said;
  try {
    player.Open();
  } catch (const std::exception& error) {
    said = error.what();
  }
  EXPECT_NE(said.find("The built-in synthesizer cannot start: its module"), std::string::npos)
      << said;
  EXPECT_NE(said.find(MissingModule() + " is missing"), std::string::npos) << said;
  EXPECT_NE(said.find("choose an ALSA sequencer port"), std::string::npos) << said;
  // A second Play says it again: nothing was left half made.
  std::string again;
  try {
    player.Open();
  } catch (const std::exception& error) {
    again = error.what();
  }
  EXPECT_EQ(again, said);
  // The channel rows do without what only the synthesizer can tell.
  EXPECT_EQ(MakeSoundingAsker([](const SoundingQuestion&, const SoundingAnswer&) {}), nullptr);
}

TEST_F(WithoutTheSynthesizersModule, AnExportFailsAndSaysWhyAndWritesNothing) {
  QWidget window;
  window.show();
  AudioExport exports;
  std::optional<RenderOutcome> outcome;
  QString message;
  QObject::connect(&exports, &AudioExport::Finished, [&](RenderOutcome done, const QString& text) {
    outcome = done;
    message = text;
  });
  exports.Start(&window, Song(), folder_ / "song.wav", {"/usr/share/sounds/sf2/any.sf2"});
  ASSERT_TRUE(ProcessUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, RenderOutcome::kFailed);
  EXPECT_TRUE(
      message.contains("\"song.mid\" was not exported. The built-in synthesizer cannot "
                       "start: its module"))
      << message.toStdString();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "song.wav"));
}

// A module that is there but cannot serve: each refused with its reason, nothing loaded.
TEST(BrokenSynthModule, AFileThatIsNoModuleOrAModuleWithoutTheEntryIsRefusedWithTheReason) {
  testing::TemporaryFolder folder;
  const std::string text = folder / "tessivo-synth.so";
  std::ofstream(text) << "not a shared object\n";
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{text, "cannot be loaded ("},
                        // A shared object of this build, without the synthesizer's entry.
                        Case{TESSIVO_OTHER_MODULE, "belongs to another version of Tessivo"}}) {
    std::string problem;
    EXPECT_EQ(LoadSynthModuleFrom(c.path, problem), nullptr) << c.path;
    EXPECT_NE(problem.find("its module " + c.path + " " + c.reason), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace tessivo
