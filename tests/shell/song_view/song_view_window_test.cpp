// The song view on real widgets without a display, over the player control and a virtual
// device whose clock the test moves.
#include "song_view_window.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <fstream>

#include "analysis.h"
#include "channel_strip.h"
#include "lyrics_widget.h"
#include "media_player.h"
#include "midi_fixture.h"
#include "riff_builder.h"
#include "roll_raster.h"
#include "roll_widget.h"
#include "song_state.h"
#include "virtual_device.h"

namespace tessivo {
namespace {

using testing::Song;
using testing::Track;

// Song and view times here are in microseconds, while the player's Position and SeekTo count
// milliseconds: 5 * kSecond on the device is Position 5000.
constexpr std::int64_t kSecond = 1'000'000;

// A minute: a bass note on channel 0 every second (program 33), a drum hit on channel 9 every
// half second, and words at 1, 2 and 3 s.
testing::Bytes MinuteSong() {
  // At 480 ticks to the quarter and with no tempo event, the standard 120 beats a minute hold, so
  // 960 ticks are one second.
  Track bass, drums, words;
  bass.Program(0, 0, 33);
  // Each note ends on the tick where the next begins, and the keys come round every twelve
  // seconds: second 1 has key 41, second 12 has key 40 again. Tests pick their times and keys by
  // this.
  for (int s = 0; s < 60; ++s) bass.NoteOn(0, 0, 40 + s % 12).NoteOff(960, 0, 40 + s % 12);
  for (int h = 0; h < 120; ++h) drums.NoteOn(0, 9, 38).NoteOff(480, 9, 38);
  // The backslash and the slash are karaoke marks for the start of a line and are not shown, so
  // the three syllables make two lines, "Hello" and "world".
  words.Text(960, "\\Hel", 5).Text(960, "lo ", 5).Text(960, "/world", 5);
  return Song(1, 480, {bass.End(), drums.End(), words.End()});
}

// The notes sounding on the device: what it was handed, on and off.
std::array<std::bitset<128>, 16> Sounding(const VirtualDevice& device) {
  // Replays everything sent, in order, with one bit for each key. The answer is therefore right
  // only while the device's record reaches back to the start.
  std::array<std::bitset<128>, 16> on{};
  for (const auto& sent : device.sent) {
    const SongEvent& e = sent.event;
    if (e.kind != SongEventKind::kChannel) continue;
    const int kind = e.Status() >> 4;
    // A note-on with velocity 0 is a note-off in MIDI, so it must clear the bit and not set it.
    if (kind == 0x9 && e.Data2() > 0) on[e.Status() & 0x0F].set(e.Data1());
    if (kind == 0x8 || (kind == 0x9 && e.Data2() == 0)) on[e.Status() & 0x0F].reset(e.Data1());
    // Controllers 120 (all sound off) and 123 (all notes off) silence a whole channel without a
    // note-off for each key, which is how a seek or a mute may end its notes.
    if (kind == 0xB && (e.Data1() == 120 || e.Data1() == 123)) on[e.Status() & 0x0F].reset();
  }
  return on;
}

// The window reaches the player in two ways, through the pointer and through the seek callback,
// and the tests check both the seeks asked for and what the device was sent. Neither the song nor
// the window is opened by SetUp, so a test chooses which comes first.
class SongView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    const std::string path = folder_.filePath("minute.mid").toStdString();
    const testing::Bytes bytes = MinuteSong();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The player is handed this same device at every call, so a test can read its record across a
    // second Open.
    player_.SetDeviceSource([this] { return device_; });
    player_.SetFileName(path);
  }
  // The window goes first, while the player it points to and the list its callback writes to are
  // still alive. Left to the members' own order, seeks_ would be destroyed before view_.
  void TearDown() override { view_.reset(); }

  void Start() {
    player_.Open();
    player_.Play();
  }
  SongViewWindow& View() {
    // Built on first use. After view_.reset() the next call builds a new window from the same
    // configuration file.
    if (!view_) {
      view_ = std::make_unique<SongViewWindow>(
          &player_,
          [this](std::int64_t micros) {
            seeks_.push_back(micros);
            // The division drops what is below a millisecond, so 12'250'400 becomes 12'250. Checks
            // on Position allow 1 ms for this.
            player_.SeekTo(micros / 1000);
          },
          Config());
    }
    return *view_;
  }
  void OpenView() {
    View().Open();
    View().resize(1000, 600);
    // The resize must have reached the child widgets before a test asks the roll where a time or
    // key lies.
    QApplication::processEvents();
    View().Frame();
  }
  QString Config() const { return folder_.filePath("config/player.conf"); }
  void Click(QPoint at) {
    QTest::mouseClick(View().Roll(), Qt::LeftButton, {}, at);
    // A frame lets the view follow the playhead to its new place before the test reads the
    // geometry again.
    View().Frame();
  }

  QTemporaryDir folder_;
  std::shared_ptr<VirtualDevice> device_ = std::make_shared<VirtualDevice>();
  TMediaPlayer player_;
  std::unique_ptr<SongViewWindow> view_;
  std::vector<std::int64_t> seeks_;
};

TEST_F(SongView, OpeningAndClosingCommandsNothing) {
  Start();
  device_->Advance(5 * kSecond);
  // Taken before the window exists, so anything that opening, drawing or closing sends to the
  // device shows as a difference.
  const std::size_t sent = device_->sent.size();
  const ChannelSet audible = device_->AudibleChannels();
  OpenView();
  for (int i = 0; i < 5; ++i) View().Frame();
  ASSERT_NE(View().Picture(), nullptr);
  EXPECT_EQ(View().Picture()->song, player_.Song());  // the player's own events, shared
  View().close();
  EXPECT_EQ(device_->sent.size(), sent);
  EXPECT_EQ(device_->plays, 1);
  EXPECT_EQ(device_->stops, 0);
  EXPECT_EQ(device_->AudibleChannels(), audible);
  EXPECT_EQ(player_.Mode(), mpPlaying);
  EXPECT_EQ(player_.Position(), 5000);
  EXPECT_TRUE(seeks_.empty());
  EXPECT_EQ(View().Picture(), nullptr);  // closed, it holds nothing of the song
}

TEST_F(SongView, ClickOnTheRollOrTheTimelineSeeksThereAndLeavesNoNoteSounding) {
  Start();
  device_->Advance(kSecond / 4);  // the bass and the first drum hit sound
  ASSERT_TRUE(Sounding(*device_)[0].any());
  OpenView();
  RollWidget* roll = View().Roll();
  // 12.25 s is inside a bass note and a drum hit, away from the start of either, so nothing new is
  // struck at the moment of the seek.
  const QPoint on_notes = roll->PointOf(12 * kSecond + kSecond / 4, 50);
  Click(on_notes);
  ASSERT_EQ(seeks_.size(), 1u);
  const double micros_per_pixel = roll->Viewport().Geometry().micros_per_pixel;
  EXPECT_NEAR(static_cast<double>(seeks_[0]), 12.25e6, micros_per_pixel);
  EXPECT_NEAR(player_.Position(), 12'250, micros_per_pixel / 1000 + 1);
  EXPECT_EQ(player_.Mode(), mpPlaying);
  // Nothing from before the seek sounds on; the notes after it do.
  for (const auto& channel : Sounding(*device_)) EXPECT_FALSE(channel.any());
  // This reaches about 13.25 s, where the bass note struck at 13 s, key 40 + 13 % 12 = 41, is
  // held.
  device_->Advance(kSecond);
  EXPECT_TRUE(Sounding(*device_)[0].any());

  // The timeline seeks as well; the view has followed the playhead there.
  const std::int64_t back = roll->Viewport().Geometry().FirstMicros() + 2 * kSecond;
  // Only the x comes from the time. The y is put in the middle of the time band, so that the click
  // lands on the timeline and not on the notes.
  Click({roll->PointOf(back, 50).x(), RollWidget::kTimeHeight / 2});
  ASSERT_EQ(seeks_.size(), 2u);
  EXPECT_NEAR(static_cast<double>(seeks_[1]), static_cast<double>(back), micros_per_pixel);
}

TEST_F(SongView, DragSeeksAlongAndEndsWhereTheMouseIsLetGo) {
  Start();
  OpenView();
  RollWidget* roll = View().Roll();
  const int y = roll->PointOf(0, 50).y();
  QTest::mousePress(roll, Qt::LeftButton, {}, {roll->PointOf(2 * kSecond, 50).x(), y});
  for (int s = 3; s <= 9; ++s) {
    // The event names no button as its cause but the left one as held, which is what makes the
    // move part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(roll->PointOf(s * kSecond, 50).x(), y),
                     roll->mapToGlobal(QPointF(roll->PointOf(s * kSecond, 50).x(), y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(roll, &move);
  }
  QTest::mouseRelease(roll, Qt::LeftButton, {}, {roll->PointOf(10 * kSecond, 50).x(), y});
  // A press and a release seek at once; the moves in between at most every so often.
  ASSERT_GE(seeks_.size(), 2u);
  EXPECT_LE(seeks_.size(), 3u);
  const double micros_per_pixel = roll->Viewport().Geometry().micros_per_pixel;
  // The last seek has to be the release at 10 s: if releases were held back as moves are, the song
  // would stay at an earlier point.
  EXPECT_NEAR(static_cast<double>(seeks_.back()), 10e6, micros_per_pixel);
  EXPECT_NEAR(player_.Position(), 10'000, micros_per_pixel / 1000 + 1);
}

TEST_F(SongView, MuteAndSoloActOnTheSoundAtOnceDrumsIncluded) {
  Start();
  device_->Advance(kSecond / 4);
  ASSERT_TRUE(Sounding(*device_)[9].test(38));
  OpenView();
  ChannelStrip* strip = View().Strip();
  strip->MuteButton(9)->click();
  // One bit for each channel: 0xFFFF without bit 9 is 0xFDFF.
  EXPECT_EQ(device_->AudibleChannels(), kAllChannels & ~(1 << 9));
  EXPECT_FALSE(Sounding(*device_)[9].any());  // released before any clock moves
  EXPECT_TRUE(Sounding(*device_)[0].any());
  // Now at 2.25 s, within the hit that starts at 2 s, so silence here shows that later hits are
  // held back too.
  device_->Advance(2 * kSecond);
  EXPECT_FALSE(Sounding(*device_)[9].any());

  strip->SoloButton(9)->click();  // solo on a muted channel: nothing sounds
  EXPECT_EQ(device_->AudibleChannels(), 0);
  strip->MuteButton(9)->click();
  EXPECT_EQ(device_->AudibleChannels(), 1 << 9);
  // At 3.25 s both the hit and the bass note of 3 s would be held; solo lets only the first
  // through.
  device_->Advance(kSecond);
  EXPECT_TRUE(Sounding(*device_)[9].test(38));
  EXPECT_FALSE(Sounding(*device_)[0].any());
  strip->SoloButton(9)->click();
  EXPECT_EQ(device_->AudibleChannels(), kAllChannels);

  // The next song keeps what the strip says.
  strip->MuteButton(0)->click();
  player_.Open();
  // Bit 0 alone is missing. No frame is run in between, so the mask must hold from Open itself.
  EXPECT_EQ(device_->AudibleChannels(), 0xFFFE);
}

TEST_F(SongView, RollDrawsTheNotesWhereTheySound) {
  Start();
  OpenView();
  RollWidget* roll = View().Roll();
  const QImage picture = roll->grab().toImage();
  const qreal ratio = picture.devicePixelRatio();
  const auto colour_at = [&](std::int64_t micros, int key) {
    const QPoint at = roll->PointOf(micros, key);
    // Widget positions are logical pixels while the grabbed image has device pixels, hence the
    // ratio.
    return picture.pixel(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio));
  };
  // Bass key 40 from 0 to 1 s and key 41 from 1 to 2 s; the drums at every half second.
  EXPECT_EQ(colour_at(kSecond / 2, 40), ChannelColour(0));
  EXPECT_EQ(colour_at(kSecond * 3 / 2, 41), ChannelColour(0));
  EXPECT_NE(colour_at(kSecond * 3 / 2, 40), ChannelColour(0));
  // A drum hit is drawn as a narrow tick at its start, so the colour is looked for exactly on the
  // half second and must be gone midway to the next hit.
  EXPECT_EQ(colour_at(kSecond / 2, 38), ChannelColour(9));
  EXPECT_NE(colour_at(kSecond * 3 / 4, 38), ChannelColour(9));
}

// A scroll draws only what it brings into view; the picture is the same as one drawn whole.
TEST_F(SongView, ScrolledRollIsTheRollDrawnAfresh) {
  Start();
  OpenView();
  RollWidget* roll = View().Roll();
  // Short and long scrolls both ways, each starting from the picture the last one left, so an
  // error in a reused part would carry on and show.
  for (const int notches : {-1, -3, 2, -7, 1}) {
    QWheelEvent wheel(QPointF(300, 200), roll->mapToGlobal(QPointF(300, 200)), QPoint(),
                      QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(roll, &wheel);
    const QImage shown = roll->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const RollGeometry& g = roll->Viewport().Geometry();
    std::vector<Pixel> fresh(static_cast<std::size_t>(g.width) * g.height);
    RasterRoll(View().Picture()->notes, g, kAllChannels,
               {fresh.data(), g.width, g.height, g.width});
    // Counted and checked once for each scroll, so a bad picture gives one failure and not
    // thousands.
    int differing = 0;
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        // The notes start to the right of the keys and below the timeline, while the fresh raster
        // starts at 0, 0.
        const QRgb pixel = shown.pixel(RollWidget::kKeysWidth + x, RollWidget::kTimelineHeight + y);
        if (pixel != fresh[static_cast<std::size_t>(y) * g.width + x]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "after " << notches << " notches, at " << g.origin;
  }
}

TEST_F(SongView, PlayheadFollowsTheSongAndTheStripTellsWhatPlays) {
  Start();
  OpenView();
  EXPECT_EQ(View().Strip()->Name(0).toStdString(), "01. Fingered Bass");
  EXPECT_EQ(View().Strip()->Name(9).toStdString(), "10.");  // no program: no name
  EXPECT_EQ(View().Strip()->Name(3).toStdString(), "04.");
  device_->Advance(40 * kSecond);
  // The device's clock stands still here; the frames only give the view time to catch up with the
  // jump.
  for (int i = 0; i < 30; ++i) View().Frame();
  const RollGeometry& g = View().Roll()->Viewport().Geometry();
  EXPECT_LE(g.FirstMicros(), 40 * kSecond);
  EXPECT_GT(g.LastMicros(), 40 * kSecond);
  device_->Advance(kSecond / 100);
  View().Frame();
  EXPECT_GT(View().Strip()->Level(0), 0.0);  // a bass note has just begun
}

TEST_F(SongView, WordsShowLineBySyllableBySyllable) {
  Start();
  OpenView();
  LyricsWidget* lyrics = View().Lyrics();
  EXPECT_TRUE(lyrics->isVisible());
  EXPECT_EQ(lyrics->CurrentLine().toStdString(), "Hello");
  EXPECT_EQ(lyrics->NextLine().toStdString(), "world");
  EXPECT_EQ(lyrics->SungSyllable().toStdString(), "");
  // At 2.5 s the second syllable, due at 2 s, is the last one begun. One second more passes
  // "/world" at 3 s, which makes the second line the current one and leaves none after it.
  device_->Advance(2 * kSecond + kSecond / 2);
  View().Frame();
  EXPECT_EQ(lyrics->SungSyllable().toStdString(), "lo");  // the space at the line's end goes
  device_->Advance(kSecond);
  View().Frame();
  EXPECT_EQ(lyrics->CurrentLine().toStdString(), "world");
  EXPECT_EQ(lyrics->NextLine().toStdString(), "");
}

TEST_F(SongView, SizeAndPlaceAreKeptInThePlayerConfiguration) {
  {
    // The inner block ends the settings object, which writes the entry to the file before the
    // window reads it.
    QSettings settings(Config(), QSettings::IniFormat);
    settings.setValue("player/device", "alsa");  // the player's own entries stay as they are
  }
  View().Open();
  View().setGeometry(120, 140, 700, 420);
  QApplication::processEvents();
  // Read back after the events and not assumed, since the platform may place the window
  // differently from what was asked.
  const QRect placed = View().geometry();
  View().close();
  // With the old window destroyed, the new one can know its place only from the file.
  view_.reset();
  EXPECT_TRUE(QSettings(Config(), QSettings::IniFormat).contains(SongViewWindow::kGeometryKey));
  EXPECT_EQ(QSettings(Config(), QSettings::IniFormat).value("player/device").toString(), "alsa");

  View().Open();
  QApplication::processEvents();
  EXPECT_EQ(View().geometry(), placed);
}

TEST_F(SongView, ARiffMidiFilesOwnTitleAndArtistNameTheWindow) {
  const std::string path = folder_.filePath("blown.rmi").toStdString();
  const testing::Bytes song = MinuteSong();
  testing::Bytes info{'I', 'N', 'F', 'O'};
  // The title ends in a zero byte and the artist does not; neither may show a trace of it in the
  // caption.
  testing::Append(info, testing::RiffChunk("INAM", {'B', 'l', 'o', 'w', 'n', 0}));
  testing::Append(info, testing::RiffChunk("IART", {'B', 'j', 'o', 'r', 'n'}));
  const testing::Bytes file = testing::RiffForm(
      "RMID", {testing::RiffChunk("data", song), testing::RiffChunk("LIST", info)});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The window reads the song for its rows as it opens it.
  ASSERT_TRUE(AllocateMidiFileBuffer());
  ASSERT_TRUE(LoadSong(path.c_str()));
  player_.SetFileName(path);
  Start();
  OpenView();
  EXPECT_EQ(View().windowTitle().toStdString(), "Blown \u2013 Bjorn \u2013 Song view");

  // A song without them: the window's own title alone.
  const std::string bare = folder_.filePath("minute.mid").toStdString();
  ASSERT_TRUE(LoadSong(bare.c_str()));
  player_.SetFileName(bare);
  player_.Open();
  // The open window takes up the new song, and drops the old title, at its next frame.
  View().Frame();
  EXPECT_EQ(View().windowTitle().toStdString(), "Song view");
  FreeMidiFileBuffer();
}

TEST_F(SongView, WithoutASongItSaysSoAndSeeksNothing) {
  OpenView();
  EXPECT_EQ(View().Picture(), nullptr);
  // A fixed point is used, as there is no song whose times could be turned into a position.
  QTest::mouseClick(View().Roll(), Qt::LeftButton, {}, {300, 200});
  EXPECT_TRUE(seeks_.empty());
  Start();
  View().Frame();
  EXPECT_NE(View().Picture(), nullptr);
  player_.Close();
  View().Frame();
  EXPECT_EQ(View().Picture(), nullptr);
}

}  // namespace
}  // namespace tessivo
