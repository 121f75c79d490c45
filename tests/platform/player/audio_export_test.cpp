/*
 * Exports short songs to real audio files and checks the file, the progress dialog and the message
 * shown at the end. Start returns while the export is still running, so the fixture stores what
 * the Finished signal brings and ProcessUntil runs the event loop until an outcome is there. Only
 * then are the files read back or looked for. These tests need an installed SoundFont and are
 * skipped without one; the last ones, on target names and the menu entry, do without.
 */
#include "audio_export.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include "device_choice.h"
#include "render_fixture.h"
#include "render_job.h"
#include "scoped_environment.h"
#include "soundfont_search.h"

namespace tessivo {
namespace {

using testing::Temporaries;

// Runs the window's events until `done` or ten seconds have passed.
template <typename Done>
bool ProcessUntil(Done done) {
  // Export tests wait here instead of sleeping, because the window's events have to run for the
  // export's end to be seen. Each round handles events for up to 5 ms, and the ten seconds keep a
  // stuck export from hanging the run.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10'000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Asked once more, so that the answer is the condition itself: an end that came in the last
  // round still counts, and only a real timeout gives false.
  return done();
}

class AudioExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soundfont_ = FindSoundFont();
    // GTEST_SKIP returns from SetUp, so the window is not shown, nothing is connected and the
    // test's body does not run.
    if (soundfont_.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    window_.show();
    QObject::connect(&exports_, &AudioExport::Finished,
                     [this](RenderOutcome outcome, const QString& message) {
                       outcome_ = outcome;
                       message_ = message;
                     });
  }

  std::string SongFile(const testing::Bytes& bytes, const std::string& name = "song.mid") {
    const std::string path = folder_ / name;
    testing::WriteFile(path, bytes);
    return path;
  }

  // The export's message box is found as a visible descendant of the window; nullptr means that
  // nothing is being said.
  QMessageBox* ShownMessage() const {
    for (QMessageBox* box : window_.findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  }

  testing::TemporaryFolder folder_;
  std::string soundfont_;
  QWidget window_;
  AudioExport exports_;
  // Empty until an export has ended, which is what the waits test for. It must be reset before a
  // second export in the same test.
  std::optional<RenderOutcome> outcome_;
  QString message_;
};

TEST_F(AudioExportTest, TheSongIsExportedWhileTheWindowRunsAndTheEndIsTold) {
  const std::string song = SongFile(testing::LongSong(4));
  const std::string target = folder_ / "song.flac";
  ExportRun* run = exports_.Start(&window_, song, target, {soundfont_});
  ASSERT_NE(run->Dialog(), nullptr);
  EXPECT_TRUE(run->Dialog()->isVisible());
  EXPECT_FALSE(run->Dialog()->isModal()) << "the window would wait for the export";
  EXPECT_EQ(exports_.Running(), 1u);

  // An ASSERT, because the next line dereferences the optional, which is undefined while it is
  // empty.
  ASSERT_TRUE(ProcessUntil([&] { return outcome_.has_value(); }));
  EXPECT_EQ(*outcome_, RenderOutcome::kRendered);
  EXPECT_EQ(exports_.Running(), 0u);
  const testing::ReadAudio audio = testing::ReadBack(target);
  ASSERT_TRUE(audio.opened);
  // The format field holds container and sample encoding together; the mask leaves the container,
  // which must follow from the target's ".flac".
  EXPECT_EQ(audio.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(audio.info.samplerate, 44'100);

  QMessageBox* box = ShownMessage();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), message_);
  EXPECT_TRUE(message_.contains(QString::fromStdString(target))) << message_.toStdString();
  EXPECT_TRUE(message_.contains("of audio")) << message_.toStdString();
}

TEST_F(AudioExportTest, TheSongIsExportedAtTheTempoItPlaysAt) {
  const std::string song = SongFile(testing::LongSong(4));
  std::int64_t frames[2] = {};
  const ExportPlaySettings plays[2] = {{}, {200, 0}};
  for (int i = 0; i < 2; ++i) {
    // Without this the second wait would end at once on the first export's outcome, and a file
    // still being written would be measured.
    outcome_.reset();
    const std::string target = folder_ / ("song-" + std::to_string(i) + ".wav");
    exports_.Start(&window_, song, target, {soundfont_}, plays[i]);
    ASSERT_TRUE(ProcessUntil([&] { return outcome_.has_value(); }));
    ASSERT_EQ(*outcome_, RenderOutcome::kRendered) << message_.toStdString();
    frames[i] = testing::ReadBack(target).Frames();
  }
  // Four seconds of song in two. The last note is half as long too, so its release differs a
  // little; as written the export would be as long as the first.
  EXPECT_GT(frames[0] - frames[1], 44'100 * 3 / 2);
  // Two seconds are 88,200 frames at 44,100 a second, so the difference must lie above 66,150 and
  // at most at 88,200. An export that ignored the tempo would give about 0.
  EXPECT_LE(frames[0] - frames[1], 2 * 44'100);
}

TEST_F(AudioExportTest, CancelInTheProgressDialogLeavesNoFile) {
  // Long enough that the rendering is still under way when Cancel is clicked.
  const std::string song = SongFile(testing::LongSong(600));
  const std::string target = folder_ / "song.wav";
  ExportRun* run = exports_.Start(&window_, song, target, {soundfont_});
  QProgressDialog* dialog = run->Dialog();
  // Progress above zero shows that the rendering has begun, so the click interrupts work and not a
  // start.
  ASSERT_TRUE(ProcessUntil([&] { return dialog->value() > 0; }));
  QPushButton* cancel = nullptr;
  // QProgressDialog gives no access to its cancel button, so it is looked up by its text; a
  // changed label breaks the test here.
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == "Cancel") cancel = button;
  ASSERT_NE(cancel, nullptr);
  cancel->click();

  ASSERT_TRUE(ProcessUntil([&] { return outcome_.has_value(); }));
  EXPECT_EQ(*outcome_, RenderOutcome::kCancelled);
  EXPECT_TRUE(message_.isEmpty());
  EXPECT_EQ(ShownMessage(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(target));
  // Neither the target nor a temporary file beside it may stay behind.
  EXPECT_TRUE(Temporaries(folder_.Path()).empty());
}

TEST_F(AudioExportTest, AFailedExportSaysWhy) {
  // Sixty-four letters have no "MThd" header, so the reader must refuse the file and the export
  // fail with that reason.
  const std::string song = SongFile(testing::Bytes(64, 'x'), "words.mid");
  exports_.Start(&window_, song, folder_ / "words.wav", {soundfont_});
  ASSERT_TRUE(ProcessUntil([&] { return outcome_.has_value(); }));
  EXPECT_EQ(*outcome_, RenderOutcome::kFailed);
  EXPECT_TRUE(message_.contains("\"words.mid\" was not exported")) << message_.toStdString();
  EXPECT_TRUE(message_.contains("not a Standard MIDI File")) << message_.toStdString();
  QMessageBox* box = ShownMessage();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "words.wav"));
}

TEST_F(AudioExportTest, TheSaveDialogProposesTheSongsNameAndTheChosenTypeGivesTheExtension) {
  const std::string song = SongFile(testing::LongSong(2), "My.Song.mid");
  QString proposed;
  // Ask does not return while its dialog is open, so this is queued beforehand and runs inside the
  // dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    proposed = dialog->selectedFiles().value(0);
    dialog->selectNameFilter("Ogg Vorbis audio (*.ogg)");
    // Selecting the filter from code does not send the signal that a user's choice sends, so it is
    // sent by hand.
    emit dialog->filterSelected("Ogg Vorbis audio (*.ogg)");
    dialog->findChild<QLineEdit*>()->setText("exported");
    // accept is protected in QFileDialog; calling it by name through the meta-object gets past
    // that.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  exports_.Ask(&window_, song, {soundfont_});
  EXPECT_EQ(proposed, QString::fromStdString(folder_ / "My.Song.wav"));
  ASSERT_TRUE(ProcessUntil([&] { return outcome_.has_value(); }));
  EXPECT_EQ(*outcome_, RenderOutcome::kRendered) << message_.toStdString();
  const testing::ReadAudio audio = testing::ReadBack(folder_ / "exported.ogg");
  ASSERT_TRUE(audio.opened);
  EXPECT_EQ(audio.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_OGG);
}

TEST(ExportTargetTest, AChosenNameWithoutAKnownExtensionGetsTheChosenTypes) {
  EXPECT_EQ(ExportTarget("/a/song", AudioContainer::kFlac), "/a/song.flac");
  // A known extension is kept in any letter case, even against the chosen type. The next one,
  // ".song", is unknown, so ".wav" is added to it and does not replace it.
  EXPECT_EQ(ExportTarget("/a/song.OGG", AudioContainer::kWav), "/a/song.OGG");
  EXPECT_EQ(ExportTarget("/a/my.song", AudioContainer::kWav), "/a/my.song.wav");
}

TEST(ExportTargetTest, ASongInAFolderThatCannotBeWrittenIsProposedAtHome) {
  const QTemporaryDir home;
  // The music folder comes from the user's own settings: a home of the test's.
  const testing::ScopedEnvironment home_variable("HOME", home.path().toLocal8Bit().constData());
  // Unset, so that the settings are looked for below the HOME set above and not in the folder of
  // whoever runs the test.
  const testing::ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(ProposedExportTarget("/nonexistent/songs/tune.kar"), home.filePath("tune.wav"));
}

TEST(ExportMenuTest, ThePlayersMenuExportsTheSelectedSong) {
  const QTemporaryDir config;
  DeviceChoice choice(config.filePath("player.conf"));
  const auto find_export = [](QMenu& menu) -> QAction* {
    for (QAction* action : menu.actions())
      if (action->text() == QString::fromUtf8("Export as audio…")) return action;
    return nullptr;
  };
  const auto without_song = choice.BuildMenu(nullptr);
  ASSERT_NE(find_export(*without_song), nullptr);
  EXPECT_FALSE(find_export(*without_song)->isEnabled());

  // The menu is built anew after this, since the entry of the first one was made without a song.
  choice.SetSongSource([] { return std::string("/music/song.mid"); });
  const auto with_song = choice.BuildMenu(nullptr);
  EXPECT_TRUE(find_export(*with_song)->isEnabled());
}

}  // namespace
}  // namespace tessivo
