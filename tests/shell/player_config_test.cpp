// player.conf is shared by the device choice, the level and the song view's place (and keys
// still to come): a write of some keys must never lose the others.
#include "player_config.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "player_choice.h"
#include "player_level.h"
#include "reset_choice.h"
#include "song_view_window.h"

namespace tessivo {
namespace {

// Fills one player.conf through a list of writers, rewrites the entries of one writer at a time,
// and reads the file back to see that the other entries still hold. Writers() supplies the pairs
// of write and check that the first test runs through. The remaining tests cover a level kept
// across a SoundFont choice, the removal of a key, leftovers in the folder and a write that has to
// fail. Each test gets a temporary folder of its own, so none sees another's file.
class PlayerConfigTest : public ::testing::Test {
 protected:
  // Only builds the name: config/tessivo does not exist yet, so the first write of a test also has
  // to make the folders.
  QString Path() const { return folder_.filePath("config/tessivo/player.conf"); }
  QTemporaryDir folder_;
};

// One writer of the file: writes its keys with the values of variant 0 or 1, and tells whether
// the file holds that variant.
struct Writer {
  const char* name;
  std::function<bool(const QString& path, int variant)> write;
  std::function<bool(const QString& path, int variant)> holds;
};

// The returned functions capture the helper lambdas by copy, so they stay valid after this
// function returns.
std::vector<Writer> Writers() {
  const auto choice = [](int variant) {
    return variant == 0
               ? PlayerChoice{PlayerChoice::Device::kAlsa, "128:0", {"/a.sf2"}, {}, 250}
               : PlayerChoice{PlayerChoice::Device::kSynth,
                              "",
                              {"/b, with comma.sf2", "/c.sf3"},
                              {.reverb = false, .chorus_level = 5, .gain = 1, .polyphony = 64},
                              90};
  };
  const auto level = [](int variant) {
    PlayerLevel level;
    // Neither 70 nor 130 is the 100 % read for a missing entry, and variant 0 is muted, so a lost
    // key cannot pass for a kept one.
    level.percent = variant == 0 ? 70 : 130;
    level.muted = variant == 0;
    return level;
  };
  const auto geometry = [](int variant) {
    // The length is passed because both literals contain a zero byte: without it the first value
    // would end after two bytes and the second after one.
    return variant == 0 ? QByteArray("\x01\x02\x00\xff", 4) : QByteArray("\x7f\x00=;", 4);
  };
  const auto port_reset = [](int variant) {
    return variant == 0 ? PortReset{ResetPolicy::kXg, 350} : PortReset{ResetPolicy::kNone, 0};
  };
  const auto foreign = [](int variant) { return variant == 0 ? "later" : "much, later"; };
  return {
      {"device choice and sound settings",
       [=](const QString& p, int v) { return WritePlayerChoice(p, choice(v)); },
       [=](const QString& p, int v) { return ReadPlayerChoice(p) == choice(v); }},
      {"level", [=](const QString& p, int v) { return level(v).Write(p); },
       [=](const QString& p, int v) {
         const PlayerLevel read = PlayerLevel::Read(p);
         return read.percent == level(v).percent && read.muted == level(v).muted;
       }},
      {"reset before each song",
       [=](const QString& p, int v) { return WritePortReset(p, port_reset(v)); },
       [=](const QString& p, int v) { return ReadPortReset(p) == port_reset(v); }},
      {"song view place",
       [=](const QString& p, int v) {
         return UpdatePlayerConfig(p, {{SongViewWindow::kGeometryKey, geometry(v)}});
       },
       [=](const QString& p, int v) {
         return ReadPlayerConfigValue(p, SongViewWindow::kGeometryKey).toByteArray() == geometry(v);
       }},
      // A key of a later version of the player survives this one's writes.
      {"a key this version does not know",
       [=](const QString& p, int v) {
         return UpdatePlayerConfig(p, {{"later/key", foreign(v)}});
       },
       [=](const QString& p, int v) {
         return ReadPlayerConfigValue(p, "later/key").toString() == foreign(v);
       }},
  };
}

TEST_F(PlayerConfigTest, EveryWriteOfThePlayerConfigurationKeepsTheKeysItDoesNotChange) {
  const std::vector<Writer> writers = Writers();
  // All entries must be in the file before the first change, since a key never written could not
  // be seen to be lost.
  for (const Writer& writer : writers) ASSERT_TRUE(writer.write(Path(), 0)) << writer.name;
  for (const Writer& changed : writers) {
    ASSERT_TRUE(changed.write(Path(), 1)) << changed.name;
    EXPECT_TRUE(changed.holds(Path(), 1)) << changed.name;
    for (const Writer& kept : writers) {
      // Compares addresses, which works because both loops take references into the same vector.
      if (&kept == &changed) continue;
      EXPECT_TRUE(kept.holds(Path(), 0)) << kept.name << " lost by a write of " << changed.name;
    }
    // Back to variant 0, which the inner loop expects of all the other writers in the next round.
    ASSERT_TRUE(changed.write(Path(), 0)) << changed.name;
  }
}

// Set 70 %, choose a SoundFont, start again: the level was 100 %.
TEST_F(PlayerConfigTest, ChoosingASoundFontKeepsTheSavedLevel) {
  PlayerLevel level;
  level.percent = 70;
  ASSERT_TRUE(level.Write(Path()));
  PlayerChoice choice = ReadPlayerChoice(Path());
  choice.soundfonts = {"/usr/share/sounds/sf2/other.sf2"};
  ASSERT_TRUE(WritePlayerChoice(Path(), choice));
  EXPECT_EQ(PlayerLevel::Read(Path()).percent, 70);
  EXPECT_FALSE(PlayerLevel::Read(Path()).muted);
}

TEST_F(PlayerConfigTest, ANullValueRemovesItsKeyAlone) {
  ASSERT_TRUE(UpdatePlayerConfig(Path(), {{"a/one", 1}, {"a/two", 2}}));
  // Both keys are in the group "a", so this also shows that removing one does not take its group
  // along.
  ASSERT_TRUE(UpdatePlayerConfig(Path(), {{"a/one", QVariant()}}));
  const PlayerConfigValues values = ReadPlayerConfig(Path());
  EXPECT_FALSE(values.contains("a/one"));
  EXPECT_EQ(values.value("a/two").toInt(), 2);
}

TEST_F(PlayerConfigTest, AWriteLeavesNoTemporaryFileOrLockBehind) {
  ASSERT_TRUE(UpdatePlayerConfig(Path(), {{"a/one", 1}}));
  // The first write creates the file, the second replaces an existing one; neither may leave
  // anything beside it.
  ASSERT_TRUE(UpdatePlayerConfig(Path(), {{"a/one", 2}}));
  // QDir::Hidden is needed to catch leftovers whose names begin with a dot.
  const QStringList left = QDir(QFileInfo(Path()).absolutePath())
                               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  EXPECT_EQ(left, QStringList{"player.conf"});
}

TEST_F(PlayerConfigTest, AFolderThatCannotBeMadeFailsTheWrite) {
  // The stream is a temporary, closed at the end of this statement, so a plain file holds the name
  // "config" before the write tries to make a folder there.
  std::ofstream(folder_.filePath("config").toStdString()) << "a file where the folder goes";
  EXPECT_FALSE(UpdatePlayerConfig(Path(), {{"a/one", 1}}));
}

}  // namespace
}  // namespace tessivo
