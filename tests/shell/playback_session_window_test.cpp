// The window under the playback session: repeat, shuffle and resume as the keys, the player's
// menu and the loop give them, on the virtual device. With repeat or shuffle on, the next song
// follows on the device with no tick between; the window then shows it as the loop does.
#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "form_fixture.h"
#include "playback_loop.h"
#include "playback_session.h"
#include "scoped_environment.h"
#include "session_menu.h"
#include "smf_builder.h"
#include "virtual_device.h"
#include "window_overlay.h"

namespace tessivo {
namespace {

using testing::Bytes;

// 25 frames of 40 ticks: one tick is one millisecond.
constexpr int kMillisecondDivision = 0xE728;

std::string SongOf(std::int32_t ms) {
  testing::Track track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(static_cast<std::uint32_t>(ms), 0, 60).End();
  Bytes file = testing::Header(0, 1, kMillisecondDivision);
  testing::Append(file, track.Chunk());
  return std::string(file.begin(), file.end());
}

std::vector<std::string> shown_errors;

class SessionWindow : public testing::FormTest {
 protected:
  SessionWindow() : config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()) {}

  // Songs a.mid, b.mid, ... of these lengths in ms; 0 for a file that is no song.
  void Start(const std::vector<std::int32_t>& songs, int selected) {
    for (std::size_t i = 0; i < songs.size(); ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i)) + ".mid";
      tree_.File("start/" + name, songs[i] > 0 ? SongOf(songs[i]) : "RIFF, not a song");
    }
    Create();
    form_->Timer1->stop();  // the test gives the ticks
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    shown_errors.clear();
    SetExceptionDisplay([](const std::exception& error) { shown_errors.push_back(error.what()); });
    form_->FileListBox1->SetItemIndex(selected);
  }
  void Press(TMPBtnType button) {
    TMediaPlayer* player = form_->MediaPlayer1;
    QTest::mouseClick(player, Qt::LeftButton, {}, player->ButtonRect(button).center());
    Deliver();
  }
  void Key(Qt::Key key) {
    form_->FileListBox1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key);
    Deliver();
  }
  void Play(std::int32_t ms) {
    device_->Advance(std::int64_t{ms} * 1000);
    Deliver();
  }
  std::string Playing() const {
    const std::string& name = form_->MediaPlayer1->FileName();
    return name.substr(name.find_last_of('/') + 1);
  }
  std::string Notice() const { return form_->findChild<WindowOverlay*>()->Text().toStdString(); }
  std::string Panel1() const {
    const std::string text = form_->Panel1->text().toStdString();
    return text.substr(text.find_last_of('/') + 1);
  }
  PlaybackSession& Session() const { return form_->Session(); }

  testing::ScopedEnvironment config_;
};

TEST_F(SessionWindow, RepeatAllFollowsTheLastFileWithTheFirstWithNoTick) {
  Start({2000, 3000}, 1);
  Key(Qt::Key_R);
  EXPECT_EQ(Notice(), "Repeat all");
  Press(btPlay);
  Tick();
  Play(3000);  // b ends: a follows on the device, before any tick
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(Playing(), "a.mid");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  EXPECT_EQ(Panel1(), "a.mid  ");
  EXPECT_EQ(form_->windowTitle().toStdString(), "Tessivo...Playing  [MaxPoly: 1 ]");
  EXPECT_EQ(form_->ScrollBar1->maximum(), 2);
  EXPECT_EQ(device_->loads, 1);  // the device had it queued: nothing was opened again
  EXPECT_TRUE(AutoAdvanceArmed);
  Tick();
  EXPECT_EQ(form_->Panel2->text().toStdString(), "00:00 / 00:02");
  Play(2000);
  EXPECT_EQ(Playing(), "b.mid");
  EXPECT_TRUE(shown_errors.empty());
}

// Songs over the build-in-place limit were left to their Open, so under repeat they started at
// the loop's tick: a gap.
TEST_F(SessionWindow, ALargeSongIsBuiltAheadAndFollowsWithNoTickUnderRepeatAll) {
  Start({2000, 3000}, 1);
  form_->MediaPlayer1->SetBuildInPlaceLimit(0);  // every song is built on the builder's thread
  Key(Qt::Key_R);
  Press(btPlay);
  Tick();
  // b's own events, then a's built ahead: both come from the builder's thread.
  QTRY_VERIFY_WITH_TIMEOUT(form_->MediaPlayer1->NextQueued(), 10'000);
  EXPECT_EQ(device_->song->path, form_->MediaPlayer1->FileName());
  Play(3000);  // b ends: a follows on the device, before any tick
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(Playing(), "a.mid");
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  EXPECT_EQ(form_->ScrollBar1->maximum(), 2);
  EXPECT_EQ(device_->loads, 1);  // queued on the device: nothing was opened again
  // And b, built ahead in its turn while a plays, follows a.
  QTRY_VERIFY_WITH_TIMEOUT(form_->MediaPlayer1->NextQueued(), 10'000);
  Play(2000);
  EXPECT_EQ(Playing(), "b.mid");
  EXPECT_EQ(device_->loads, 1);
  EXPECT_TRUE(shown_errors.empty());
}

TEST_F(SessionWindow, RepeatOnePlaysTheSongAgainAndStopEndsIt) {
  Start({2000, 3000}, 0);
  Key(Qt::Key_R);
  Key(Qt::Key_R);
  EXPECT_EQ(Notice(), "Repeat one");
  Press(btPlay);
  Tick();
  for (int round = 0; round < 3; ++round) {
    Play(2000);
    Tick();
    EXPECT_EQ(Playing(), "a.mid");
    EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  }
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  // Stop is the user's: nothing follows.
  Press(btStop);
  Tick();
  Play(5000);
  Tick();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  EXPECT_EQ(Playing(), "a.mid");
}

TEST_F(SessionWindow, ShuffleWithoutRepeatPlaysEachFileOnceThenStops) {
  Start({1000, 2000, 3000, 4000}, 0);
  Key(Qt::Key_S);
  EXPECT_EQ(Notice(), "Shuffle on");
  Press(btPlay);
  Tick();
  std::set<std::string> played = {Playing()};
  for (int song = 1; song < 4; ++song) {
    Play(form_->MediaPlayer1->Length());
    Tick();
    ASSERT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
    played.insert(Playing());
    // The selection follows the song that plays.
    EXPECT_EQ(form_->FileListBox1->FileName(), form_->MediaPlayer1->FileName());
  }
  EXPECT_EQ(played.size(), 4u);
  Play(form_->MediaPlayer1->Length());
  Tick();
  Tick();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  EXPECT_FALSE(StopPending);
}

// The loop's step to the following song took a list the session was still taking in all at
// once (about a second for a million files); it waits for a tick after the list is in.
TEST_F(SessionWindow, TheLoopsStepWaitsForAListTheSessionIsStillTakingIn) {
  Start({1000, 2000, 3000}, 0);
  Press(btPlay);
  Tick();
  Play(1000);  // a ends; with repeat and shuffle off nothing follows on the device
  ASSERT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  // Shuffle on: the session takes the list in over turns of the event loop, none yet.
  form_->FileListBox1->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
  ASSERT_FALSE(Session().QueueUpToDate());
  form_->Timer1Timer(form_->Timer1);
  EXPECT_FALSE(Session().QueueUpToDate());
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  Tick();  // the list is in before this one
  EXPECT_TRUE(Session().QueueUpToDate());
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(form_->FileListBox1->FileName(), form_->MediaPlayer1->FileName());
  EXPECT_TRUE(shown_errors.empty());
}

TEST_F(SessionWindow, AnUnplayableFileIsToldOnceAndPassedOverUnderRepeat) {
  Start({2000, 0, 3000}, 0);
  Key(Qt::Key_R);
  Press(btPlay);
  Tick();
  Deliver();
  ASSERT_EQ(shown_errors.size(), 1u);
  EXPECT_NE(shown_errors[0].find("b.mid"), std::string::npos);
  Play(2000);
  EXPECT_EQ(Playing(), "c.mid");
  Play(3000);
  EXPECT_EQ(Playing(), "a.mid");
  Play(2000);
  Deliver();
  EXPECT_EQ(Playing(), "c.mid");
  EXPECT_EQ(shown_errors.size(), 1u);
}

TEST_F(SessionWindow, RepeatAndShuffleAreKeptAndTheMenuSetsThem) {
  Start({2000}, 0);
  QMenu menu;
  AddSessionEntries(menu, Session());
  const auto action = [&menu](const char* text) {
    for (QAction* entry : menu.actions()) {
      if (entry->text() == QString::fromLatin1(text)) return entry;
    }
    return static_cast<QAction*>(nullptr);
  };
  ASSERT_NE(action("Repeat all"), nullptr);
  EXPECT_TRUE(action("Repeat off")->isChecked());
  EXPECT_EQ(action("Resume"), nullptr);  // nothing is paused
  action("Repeat all")->trigger();
  action("Shuffle")->trigger();
  EXPECT_EQ(Session().Repeat(), RepeatMode::kAll);
  EXPECT_TRUE(Session().Shuffle());
  const PlayOrder kept =
      PlayOrder::Read(QString::fromStdString(tree_.Path("config/tessivo/player.conf")));
  EXPECT_EQ(kept.repeat, RepeatMode::kAll);
  EXPECT_TRUE(kept.shuffle);
}

// Play starts the selected file from its start, as ever; Space and the menu's Resume go on
// where a paused song was.
TEST_F(SessionWindow, ResumeGoesOnWherePlayStartsAgain) {
  Start({60'000}, 0);
  Press(btPlay);
  Tick();
  Play(12'000);
  Tick();
  Key(Qt::Key_Space);
  ASSERT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  QMenu menu;
  AddSessionEntries(menu, Session());
  QAction* resume = menu.actions().value(0);
  ASSERT_NE(resume, nullptr);
  ASSERT_EQ(resume->text().toStdString(), "Resume");
  resume->trigger();
  Deliver();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(device_->last_play_from, 12'000'000);
  EXPECT_EQ(form_->windowTitle().toStdString(), "Tessivo...Playing  [MaxPoly: 1 ]");
  Tick();
  EXPECT_EQ(form_->Panel2->text().toStdString(), "00:12 / 01:00");
  QMenu playing;
  AddSessionEntries(playing, Session());
  EXPECT_NE(playing.actions().value(0)->text().toStdString(), "Resume");

  Key(Qt::Key_Space);
  Key(Qt::Key_Space);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(device_->last_play_from, 12'000'000);
  Press(btPlay);
  Tick();
  EXPECT_EQ(form_->Panel2->text().toStdString(), "00:00 / 01:00");
  EXPECT_EQ(device_->loads, 2);
}

}  // namespace
}  // namespace tessivo
