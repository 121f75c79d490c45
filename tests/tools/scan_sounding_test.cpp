// tessivo-scan --sounding as a user runs it: a child process whose configuration folder and
// home are the test's own, so that the player's SoundFonts are the ones the test chose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "midi_fixture.h"
#include "scoped_environment.h"
#include "sf2_builder.h"
#include "soundfont_search.h"

namespace tessivo::testing {
namespace {

namespace fs = std::filesystem;

struct Scanned {
  int status = -1;
  std::string out;
};

class ScanSoundingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessivo-scan-sounding-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    for (const char* name : {"config/tessivo", "home", "data", "fonts", "beside"}) {
      fs::create_directories(folder_ / name);
    }
    config_ = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", (folder_ / "config").c_str());
    home_ = std::make_unique<ScopedEnvironment>("HOME", (folder_ / "home").c_str());
    data_ = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", (folder_ / "data").c_str());

    gs_ = folder_ / "fonts/gs.sf2";
    gm_ = folder_ / "fonts/gm.sf2";
    WriteSf2File(gs_, {{"GS Piano", 0, 0}, {"Dog", 1, 123}, {"Room", 128, 8}});
    WriteSf2File(gm_, {{"Piano", 0, 0}, {"Bird Tweet", 0, 123}, {"Standard", 128, 0}});
    // A GS song: a piano, a variation (bank 1 program 123) and the drums.
    const Bytes gs_reset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    const Bytes song = Song(0, 480,
                            {Track()
                                 .Sysex(0, gs_reset)
                                 .Program(10, 0, 0)
                                 .Bank(0, 1, 1, 0)
                                 .Program(0, 1, 123)
                                 .Program(0, 9, 8)
                                 .NoteOn(0, 0, 60)
                                 .NoteOn(0, 1, 60)
                                 .NoteOn(0, 9, 36)
                                 .NoteOff(480, 0, 60)
                                 .NoteOff(0, 1, 60)
                                 .NoteOff(0, 9, 36)
                                 .End()});
    songs_ = {(folder_ / "song.mid").string(), (folder_ / "beside/song.mid").string()};
    for (const std::string& path : songs_) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(song.data()),
                 static_cast<std::streamsize>(song.size()));
    }
    // The second song's own piano, beside it.
    WriteSf2File(folder_ / "beside/song.sf2", {{"Own Piano", 0, 0}});
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void Configure(const std::string& text) {
    std::ofstream(folder_ / "config/tessivo/player.conf") << text;
  }

  Scanned Scan(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {TESSIVO_SCAN_PROGRAM, "--json"});
    arguments.insert(arguments.end(), songs_.begin(), songs_.end());
    const std::string out = folder_ / "out.json";
    ChildProcess scan;
    Scanned scanned;
    if (!scan.Start(arguments, out)) return scanned;
    scanned.status = scan.Wait();
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    scanned.out = text.str();
    return scanned;
  }

  // The same scan with the stack named, each with --soundfont.
  Scanned ScanNaming(const std::vector<std::string>& stack) {
    std::vector<std::string> arguments;
    for (const std::string& soundfont : stack)
      arguments.insert(arguments.end(), {"--soundfont", soundfont});
    return Scan(arguments);
  }

  fs::path folder_;
  std::unique_ptr<ScopedEnvironment> config_, home_, data_;
  std::string gs_, gm_;
  std::vector<std::string> songs_;
};

TEST_F(ScanSoundingTest, TheStackChosenInThePlayerAnswersAsTheSameStackNamed) {
  Configure("[player]\ndevice=synth\nsoundfonts=" + gs_ + ", " + gm_ + "\n");
  const Scanned players = Scan({"--sounding"});
  ASSERT_EQ(players.status, 0);
  const Scanned named = ScanNaming({gs_, gm_});
  ASSERT_EQ(named.status, 0);
  EXPECT_EQ(players.out, named.out);
  // The GS SoundFont on top has the dog and a piano, the one beside the second song its own.
  EXPECT_NE(players.out.find("\"name\":\"Dog\""), std::string::npos) << players.out;
  EXPECT_NE(players.out.find("\"name\":\"GS Piano\""), std::string::npos) << players.out;
  EXPECT_NE(players.out.find("\"name\":\"Room\""), std::string::npos) << players.out;
  EXPECT_NE(players.out.find("\"name\":\"Own Piano\""), std::string::npos) << players.out;
  EXPECT_NE(players.out.find("beside the song"), std::string::npos) << players.out;
  // Another order is another answer: the stack is read as the player reads it.
  EXPECT_NE(players.out, ScanNaming({gm_, gs_}).out);
}

TEST_F(ScanSoundingTest, WithNothingChosenOrNothingOfItThereTheDefaultStackAnswers) {
  const std::vector<std::string> stack = DefaultSoundFontStack();
  if (stack.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  const Scanned named = ScanNaming(stack);
  ASSERT_EQ(named.status, 0);
  const Scanned nothing = Scan({"--sounding"});
  ASSERT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, named.out);
  EXPECT_NE(nothing.out.find("\"sounding\":{"), std::string::npos) << nothing.out;
  // As the player: a chosen stack none of which is there gives way to the default one.
  Configure("[player]\ndevice=synth\nsoundfonts=" + (folder_ / "gone.sf2").string() + "\n");
  EXPECT_EQ(Scan({"--sounding"}).out, named.out);
}

TEST_F(ScanSoundingTest, SoundingAndNamedSoundFontsTogetherAreAUsageError) {
  EXPECT_EQ(Scan({"--sounding", "--soundfont", gm_}).status, 2);
}

}  // namespace
}  // namespace tessivo::testing
