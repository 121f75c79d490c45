// Pause, seek, level, tempo, transposition and the loop from the keyboard, whichever control
// has the focus.
#include <QLabel>
#include <QTest>

#include "form_fixture.h"
#include "playback_loop.h"
#include "player_level.h"
#include "scoped_environment.h"
#include "smf_builder.h"
#include "song_state.h"
#include "virtual_device.h"
#include "window_overlay.h"

namespace tessivo {
namespace {

using testing::Bytes;

// A song of `seconds`, one note long, program 0; with a program change at 10 s when long.
Bytes SongOf(int seconds) {
  // With 480 ticks to the quarter and no tempo event, the standard 120 beats a minute apply, so
  // 960 ticks last one second.
  testing::Track track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60);
  // 9600 ticks are 10 s. The change splits the song in two, which lets a test tell from the
  // program which side of it a seek reached.
  if (seconds > 10) track.Program(9600, 0, 40);
  // Times are relative to the previous event, so the 9600 ticks already spent are taken off: for
  // 60 s, 57600 - 9600 = 48000, and the note still ends at 60 s.
  track.NoteOff(static_cast<std::uint32_t>(960 * seconds - (seconds > 10 ? 9600 : 0)), 0, 60);
  return testing::Smf(0, 480, {track.End()});
}

// Drives the real window by keys while the test holds both clocks: device_->Advance() moves the
// playing time in microseconds, and Tick() lets the window notice. A check made between the two
// sees only what the key itself changed.
class PlayerKeys : public testing::FormTest {
 protected:
  // The variable is set before SetUp() creates the window, so the level is read from and written
  // to the test's own tree.
  PlayerKeys() : config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()) {
    for (const char* name : {"a.mid", "b.mid"}) {
      // The lengths differ, 60 s and 20 s, so that a test can tell by the length which song is
      // loaded.
      const Bytes song = SongOf(std::string(name) == "a.mid" ? 60 : 20);
      tree_.File(std::string("start/") + name, std::string(song.begin(), song.end()));
    }
  }

  void SetUp() override {
    Create();
    form_->Timer1->stop();  // the test gives the ticks
    form_->activateWindow();
    // Without an active window no widget has the keyboard focus, and Key() would have nothing to
    // send to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    form_->FileListBox1->SetItemIndex(0);
  }

  // Gives the focus to the file list unless told otherwise, then sends the key to the widget that
  // really holds the focus. It gives no tick, so a test that needs the window's periodic work
  // calls Tick() itself.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, QWidget* focus = nullptr) {
    (focus ? focus : form_->FileListBox1)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    Deliver();
  }
  // Plays the song selected in the list, whichever it is: a test can set another index first and
  // then call this.
  void PlayFirst() {
    QTest::mouseClick(form_->MediaPlayer1, Qt::LeftButton, {},
                      form_->MediaPlayer1->ButtonRect(btPlay).center());
    Tick();
  }
  std::string Time() const { return form_->Panel2->text().toStdString(); }
  std::string Caption() const { return form_->windowTitle().toStdString(); }

  testing::ScopedEnvironment config_;
};

TEST_F(PlayerKeys, SpacePausesHoldsEverythingAndResumesWhereItWas) {
  PlayFirst();
  device_->Advance(12'000'000);
  Tick();
  ASSERT_EQ(Time(), "00:12 / 01:00");
  const int refreshes_before = Song.CurrentSegment;
  Key(Qt::Key_Space);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  EXPECT_EQ(Caption(), "Tessivo...Paused  [MaxPoly: 1 ]");
  // Counted as playing time, this would bring the song to 72 s, beyond its 60 s.
  device_->Advance(60'000'000);  // a paused song never ends, whatever the clock does
  Tick();
  Tick();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 0);
  EXPECT_EQ(Time(), "00:12 / 01:00");
  EXPECT_EQ(form_->ScrollBar1->value(), 12);
  EXPECT_EQ(Song.CurrentSegment, refreshes_before);

  Key(Qt::Key_Space);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(Caption(), "Tessivo...Playing  [MaxPoly: 1 ]");
  EXPECT_EQ(form_->ScrollBar1->value(), 12);  // no jump back to the start of the bar
  device_->Advance(1'000'000);
  // 12 s before the pause and 1 s after it; the 60 s in between do not count.
  Tick();
  EXPECT_EQ(Time(), "00:13 / 01:00");
}

TEST_F(PlayerKeys, ArrowsSeekAndTheWindowShowsTheNewPlaceAtOnce) {
  PlayFirst();
  device_->Advance(2'000'000);
  Tick();
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* time;
    int segment;
  };
  // Each row starts where the one before ended, from 2 s: 2 + 5 = 7, 7 + 30 = 37, 37 - 5 = 32, 32
  // - 30 = 2, and 2 - 30 is held at 0. The device's clock stands still meanwhile, so the times are
  // exact.
  const Step steps[] = {
      {Qt::Key_Right, {}, "00:07 / 01:00", 0},
      {Qt::Key_Right, Qt::ControlModifier, "00:37 / 01:00", 1},  // past the change at 10 s
      {Qt::Key_Left, {}, "00:32 / 01:00", 1},
      {Qt::Key_Left, Qt::ControlModifier, "00:02 / 01:00", 0},
      {Qt::Key_Left, Qt::ControlModifier, "00:00 / 01:00", 0},  // not before the start
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    // Forgets what earlier steps sent, so that a program change found below was caused by this
    // key.
    device_->sent.clear();
    Key(step.key, step.modifiers);
    EXPECT_EQ(Time(), step.time);  // before any tick
    EXPECT_EQ(Song.CurrentSegment, step.segment);
    EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
    // The sound went with it: the output got the program of that place at once (chased, or
    // due at the very start).
    int chased_program = -1;
    // The last program change on the first channel counts. If none was sent, -1 remains and
    // matches neither expected program.
    for (const auto& sent : device_->sent)
      if (sent.event.Status() == 0xC0) chased_program = sent.event.Data1();
    EXPECT_EQ(chased_program, step.segment == 1 ? 40 : 0);
  }
}

TEST_F(PlayerKeys, SeekPastTheEndEndsTheSongAndTheNextFollows) {
  PlayFirst();
  Key(Qt::Key_Right, Qt::ControlModifier);
  // Two steps of 30 s from the start land exactly on the end at 60 s, which already stops the
  // song; the next tick moves on to the second one.
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  Tick();
  EXPECT_EQ(form_->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  EXPECT_EQ(form_->MediaPlayer1->Length(), 20'000);
}

TEST_F(PlayerKeys, SeekWhilePausedStaysPaused) {
  PlayFirst();
  Key(Qt::Key_Space);
  Key(Qt::Key_Right);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  EXPECT_EQ(Time(), "00:05 / 01:00");
  Key(Qt::Key_Space);
  // 5 s from the seek and 1 s of playing give 6000 ms. Position() is asked directly, so no tick is
  // needed.
  device_->Advance(1'000'000);
  EXPECT_EQ(form_->MediaPlayer1->Position(), 6000);
}

TEST_F(PlayerKeys, LevelStepsFromSilentToTwiceAndIsKeptInThePlayerConfiguration) {
  PlayFirst();
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double gain;
  };
  // Each press moves the level by 10 points from 100 %, and the rows build on one another. The
  // second M has to bring back the 1.1 from before the first.
  const Press presses[] = {
      {Qt::Key_Minus, {}, 0.9},
      {Qt::Key_Down, Qt::ControlModifier, 0.8},
      {Qt::Key_Minus, Qt::KeypadModifier, 0.7},
      {Qt::Key_Equal, {}, 0.8},
      {Qt::Key_Plus, Qt::ShiftModifier, 0.9},
      {Qt::Key_Plus, Qt::KeypadModifier, 1.0},
      {Qt::Key_Up, Qt::ControlModifier, 1.1},
      {Qt::Key_M, {}, 0.0},
      {Qt::Key_M, {}, 1.1},
  };
  for (const Press& press : presses) {
    Key(press.key, press.modifiers);
    // Tenths have no exact binary form, hence the tolerance.
    EXPECT_NEAR(device_->Volume(), press.gain, 1e-9) << press.key;
  }
  const auto* label = form_->findChild<WindowOverlay*>();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->Text().toStdString(), "Volume 110 %");
  // From 110 %, 11 presses reach silence and the other 19 must change nothing; on the way up, 20
  // of the 30 reach 200 %.
  for (int i = 0; i < 30; ++i) Key(Qt::Key_Minus);
  EXPECT_EQ(device_->Volume(), 0.0);
  for (int i = 0; i < 30; ++i) Key(Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_EQ(device_->Volume(), 2.0);
  Key(Qt::Key_M);

  const PlayerLevel kept =
      PlayerLevel::Read(QString::fromStdString(tree_.Path("config/tessivo/player.conf")));
  // The percentage is kept beside the mute, not replaced by 0, so the level is still known when
  // the sound comes back.
  EXPECT_EQ(kept.percent, 200);
  EXPECT_TRUE(kept.muted);
  // Nothing of it went to the window's own settings file.
  form_->close();
  EXPECT_EQ(testing::ReadBytes(tree_.Path("start/kelv.cfg")).size(), 10'240u);
}

TEST_F(PlayerKeys, SpaceOnThePlayerBarStillPressesTheButtonWithItsFocus) {
  PlayFirst();
  form_->MediaPlayer1->setFocus();
  // The bar's focus is on Play: Space presses it, which starts the song again, not a pause.
  QTest::keyClick(form_->MediaPlayer1, Qt::Key_Space);
  Deliver();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  // The mode would also be playing if the key had been ignored; the second load shows that the
  // song started again.
  EXPECT_EQ(device_->loads, 2);
}

TEST(PlayerLevelFile, MissingOrOddEntriesMeanFullLevel) {
  testing::TempTree tree;
  EXPECT_EQ(PlayerLevel::Read(QString::fromStdString(tree.Path("none.conf"))).percent, 100);
  tree.File("odd.conf", "[player]\nvolume=900\nmuted=maybe\n");
  const PlayerLevel odd = PlayerLevel::Read(QString::fromStdString(tree.Path("odd.conf")));
  // 900 is out of range and gives the full 100 %, not the nearest limit of 200 %.
  EXPECT_EQ(odd.percent, 100);
  EXPECT_FALSE(odd.muted);
}

// Call it only once a WindowOverlay exists in the form, as after a key that shows a notice.
QString Notice(TForm1& form) {
  return form.findChild<WindowOverlay*>()->Text();
}

TEST_F(PlayerKeys, TempoAndTransposeKeysStepWithinTheirRangesAndSayWhereTheyAre) {
  PlayFirst();
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int tempo;
    int transpose;
    const char* notice;
  };
  // The rows build on one another: tempo moves by 5 points, transposition by one. Backspace resets
  // the tempo alone, and with Shift the transposition alone.
  const Step steps[] = {
      {Qt::Key_BracketLeft, {}, 95, 0, "Tempo 95 %"},
      {Qt::Key_BracketLeft, {}, 90, 0, "Tempo 90 %"},
      {Qt::Key_BracketRight, {}, 95, 0, "Tempo 95 %"},
      {Qt::Key_Backspace, {}, 100, 0, "Tempo 100 %"},
      {Qt::Key_Up, Qt::ShiftModifier, 100, 1, "Transpose +1"},
      {Qt::Key_Up, Qt::ShiftModifier, 100, 2, "Transpose +2"},
      {Qt::Key_Down, Qt::ShiftModifier, 100, 1, "Transpose +1"},
      {Qt::Key_Backspace, Qt::ShiftModifier, 100, 0, "Transpose 0"},
      {Qt::Key_Down, Qt::ShiftModifier, 100, -1, "Transpose -1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.notice);
    Key(step.key, step.modifiers);
    EXPECT_EQ(form_->MediaPlayer1->Tempo(), step.tempo);
    EXPECT_EQ(form_->MediaPlayer1->Transpose(), step.transpose);
    EXPECT_EQ(Notice(*form_).toStdString(), step.notice);
  }
  // 15 presses take the tempo from 100 % to its lower limit of 25 %, and 75 take it from there to
  // 400 %; the presses beyond that must have no effect.
  for (int i = 0; i < 20; ++i) Key(Qt::Key_BracketLeft);
  EXPECT_EQ(form_->MediaPlayer1->Tempo(), 25);
  for (int i = 0; i < 80; ++i) Key(Qt::Key_BracketRight);
  EXPECT_EQ(form_->MediaPlayer1->Tempo(), 400);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);  // none of them stops the song
}

TEST_F(PlayerKeys, AtHalfTempoTheWindowShowsTheSongsOwnClock) {
  PlayFirst();
  for (int i = 0; i < 10; ++i) Key(Qt::Key_BracketLeft);
  ASSERT_EQ(form_->MediaPlayer1->Tempo(), 50);
  // At 50 %, 24 s on the device's clock are 12 s of the song, and the window counts in the latter.
  device_->Advance(24'000'000);
  Tick();
  EXPECT_EQ(Time(), "00:12 / 01:00");
  EXPECT_EQ(form_->ScrollBar1->value(), 12);
}

TEST_F(PlayerKeys, LoopKeySetsTheStartThenTheEndThenClears) {
  PlayFirst();
  device_->Advance(2'000'000);
  Key(Qt::Key_L);
  EXPECT_EQ(Notice(*form_).toStdString(), "Loop from 0:02");
  // A start alone does not loop yet: the span exists only once the second press gives its end.
  EXPECT_FALSE(form_->MediaPlayer1->Loop());
  device_->Advance(3'000'000);
  Key(Qt::Key_L);
  EXPECT_EQ(form_->MediaPlayer1->Loop(), (LoopSpan{2'000'000, 5'000'000}));
  EXPECT_EQ(Notice(*form_).toStdString(), "Loop 0:02 to 0:05");
  device_->Advance(4'000'000);  // round the loop twice: at 0:05 back to 0:02, again at 0:08
  Tick();
  // The loop is 3 s long, so 4 s from its end leave 1 s past the start: 2 + 1 = 3 s.
  EXPECT_EQ(form_->MediaPlayer1->Position(), 3'000);
  EXPECT_EQ(Time(), "00:03 / 01:00");
  Key(Qt::Key_L);
  EXPECT_FALSE(form_->MediaPlayer1->Loop());
  EXPECT_EQ(Notice(*form_).toStdString(), "Loop off");
}

TEST_F(PlayerKeys, EachSongGetsBackItsOwnTempoAndOthersPlayAsWritten) {
  PlayFirst();
  Key(Qt::Key_BracketLeft);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  // Playing the second song in between shows that the changed values do not carry over to it, yet
  // return with the first.
  form_->FileListBox1->SetItemIndex(1);
  PlayFirst();
  EXPECT_EQ(form_->MediaPlayer1->Tempo(), 100);
  EXPECT_EQ(form_->MediaPlayer1->Transpose(), 0);
  form_->FileListBox1->SetItemIndex(0);
  PlayFirst();
  EXPECT_EQ(form_->MediaPlayer1->Tempo(), 95);
  EXPECT_EQ(form_->MediaPlayer1->Transpose(), 1);
  // Play starts at the start, whatever place is kept.
  EXPECT_EQ(form_->MediaPlayer1->Position(), 0);
}

}  // namespace
}  // namespace tessivo
