// The song view from the main window: the key V opens and closes it, the player's keys work
// in it, a click in it seeks as the arrow keys do, and it closes with the window.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "form_fixture.h"
#include "playback_loop.h"
#include "roll_widget.h"
#include "scoped_environment.h"
#include "smf_builder.h"
#include "song_state.h"
#include "song_view_window.h"
#include "virtual_device.h"

namespace tessivo {
namespace {

using testing::Bytes;

// A minute, one note long, program 0 and program 40 from 10 s on.
Bytes MinuteSong() {
  testing::Track track;
  track.Program(0, 0, 0).NoteOn(0, 0, 60).Program(9600, 0, 40).NoteOff(9600 * 5, 0, 60);
  return testing::Smf(0, 480, {track.End()});
}

// What the main window shows.
struct Shown {
  std::string caption, path, time, text, rows;
  int selected;
  friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* out) {
  *out << "{" << s.caption << " | " << s.path << " | " << s.time << " | " << s.rows << " | "
       << s.selected << "}";
}

class SongViewInTheWindow : public testing::FormTest {
 protected:
  SongViewInTheWindow() {
    const Bytes song = MinuteSong();
    tree_.File("start/a.mid", std::string(song.begin(), song.end()));
  }

  void SetUp() override {
    Create();
    form_->Timer1->stop();  // the test gives the ticks
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    form_->FileListBox1->SetItemIndex(0);
  }

  void PlayFirst() {
    QTest::mouseClick(form_->MediaPlayer1, Qt::LeftButton, {},
                      form_->MediaPlayer1->ButtonRect(btPlay).center());
    Tick();
  }
  void KeyIn(QWidget* window, Qt::Key key) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
    Deliver();
  }
  // Plays the first song and opens the song view on it, wide enough for the first 12 s.
  RollWidget* PlayInTheView() {
    PlayFirst();
    KeyIn(form_, Qt::Key_V);
    SongViewWindow* view = View();
    if (view == nullptr) return nullptr;
    view->resize(1000, 600);
    QApplication::processEvents();
    view->Frame();
    return view->Roll();
  }
  static SongViewWindow* View() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* view = qobject_cast<SongViewWindow*>(window)) return view;
    }
    return nullptr;
  }
  std::string Time() const { return form_->Panel2->text().toStdString(); }
  Shown Window() const {
    std::string rows;
    for (int row = 0; row < kChannelRowCount; ++row)
      rows += form_->RowPanel(row)->text().toStdString() + ";";
    return {form_->windowTitle().toStdString(),
            form_->Panel1->text().toStdString(),
            form_->Panel2->text().toStdString(),
            std::to_string(form_->ListBox1->count()),
            rows,
            form_->FileListBox1->ItemIndex()};
  }
};

TEST_F(SongViewInTheWindow, KeyVOpensAndClosesItAndTheWindowStaysAsItWas) {
  PlayFirst();
  device_->Advance(3'000'000);
  Tick();
  const Shown before = Window();
  const std::size_t sent = device_->sent.size();
  EXPECT_EQ(View(), nullptr);  // nothing of it before it is asked for

  KeyIn(form_, Qt::Key_V);
  SongViewWindow* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle().toStdString(), "Song view");
  view->Frame();
  KeyIn(view, Qt::Key_V);
  EXPECT_FALSE(view->isVisible());
  KeyIn(form_, Qt::Key_V);
  EXPECT_TRUE(view->isVisible());
  KeyIn(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  KeyIn(form_, Qt::Key_V);
  KeyIn(form_, Qt::Key_V);
  EXPECT_FALSE(view->isVisible());

  EXPECT_EQ(Window(), before);
  EXPECT_EQ(device_->sent.size(), sent);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
}

TEST_F(SongViewInTheWindow, ClickSeeksAsTheArrowKeysDoAndTheWindowShowsItAtOnce) {
  RollWidget* roll = PlayInTheView();
  ASSERT_NE(roll, nullptr);
  ASSERT_GT(roll->Viewport().Geometry().LastMicros(), 12'500'000);
  device_->sent.clear();
  QTest::mouseClick(roll, Qt::LeftButton, {}, roll->PointOf(12'500'000, 60));
  EXPECT_EQ(Time(), "00:12 / 01:00");  // before any tick, as after an arrow key
  EXPECT_EQ(Song.CurrentSegment, 1);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  int chased_program = -1;
  for (const auto& sent : device_->sent)
    if (sent.now && sent.event.Status() == 0xC0) chased_program = sent.event.Data1();
  EXPECT_EQ(chased_program, 40);

  // Paused, it moves and stays paused; stopped, as for the keys, nothing moves.
  KeyIn(View(), Qt::Key_Space);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  QTest::mouseClick(roll, Qt::LeftButton, {}, roll->PointOf(6'000'000, 60));
  EXPECT_EQ(Time(), "00:06 / 01:00");
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPaused);
  KeyIn(View(), Qt::Key_Space);
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  form_->MediaPlayer1->Stop();
  const std::int32_t stopped_at = form_->MediaPlayer1->Position();
  QTest::mouseClick(roll, Qt::LeftButton, {}, roll->PointOf(2'000'000, 60));
  EXPECT_EQ(form_->MediaPlayer1->Position(), stopped_at);
}

TEST_F(SongViewInTheWindow, ShiftDragSetsTheLoopAndItsHandlesMoveItsEnds) {
  RollWidget* roll = PlayInTheView();
  ASSERT_NE(roll, nullptr);
  ASSERT_GT(roll->Viewport().Geometry().LastMicros(), 12'000'000);
  const auto drag = [roll](std::int64_t from, std::int64_t to, Qt::KeyboardModifiers keys) {
    QTest::mousePress(roll, Qt::LeftButton, keys, roll->PointOf(from, 60));
    QTest::mouseMove(roll, roll->PointOf((from + to) / 2, 60));
    QTest::mouseRelease(roll, Qt::LeftButton, keys, roll->PointOf(to, 60));
  };
  const auto near = [](std::optional<LoopSpan> loop, std::int64_t start, std::int64_t end) {
    // To a pixel of the roll's zoom.
    return loop && std::llabs(loop->start - start) < 100'000 &&
           std::llabs(loop->end - end) < 100'000;
  };
  drag(8'000'000, 4'000'000, Qt::ShiftModifier);
  EXPECT_TRUE(near(form_->MediaPlayer1->Loop(), 4'000'000, 8'000'000));
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  View()->Frame();
  // The end's handle, dragged on: the start stays.
  drag(form_->MediaPlayer1->Loop()->end, 10'000'000, {});
  EXPECT_TRUE(near(form_->MediaPlayer1->Loop(), 4'000'000, 10'000'000));
  // A plain click still seeks, and the loop stays.
  QTest::mouseClick(roll, Qt::LeftButton, {}, roll->PointOf(6'000'000, 60));
  EXPECT_EQ(Time(), "00:06 / 01:00");
  EXPECT_TRUE(near(form_->MediaPlayer1->Loop(), 4'000'000, 10'000'000));
  // Shift and a click alone is a loop too short: refused, the one before stays.
  QTest::mouseClick(roll, Qt::LeftButton, Qt::ShiftModifier, roll->PointOf(2'000'000, 60));
  EXPECT_TRUE(near(form_->MediaPlayer1->Loop(), 4'000'000, 10'000'000));
}

TEST_F(SongViewInTheWindow, ClosesWithTheWindowKeepingItsPlace) {
  PlayFirst();
  KeyIn(form_, Qt::Key_V);
  SongViewWindow* view = View();
  ASSERT_NE(view, nullptr);
  view->setGeometry(100, 120, 640, 400);
  QApplication::processEvents();
  form_->close();
  EXPECT_FALSE(view->isVisible());
  const QSettings kept(QString::fromStdString(tree_.Path("config/tessivo/player.conf")),
                       QSettings::IniFormat);
  EXPECT_TRUE(kept.contains(SongViewWindow::kGeometryKey));
}

// With the user's own choice of device, the player's menu offers the song view. The choice,
// and the SoundFonts it looks for, come from folders of the test's own.
class SongViewFromTheMenu : public testing::FormTest {
 protected:
  SongViewFromTheMenu()
      : home_("HOME", tree_.Folder("home").c_str()),
        config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()),
        data_("XDG_DATA_HOME", tree_.Folder("data").c_str()) {}
  testing::ScopedEnvironment home_, config_, data_;
};

TEST_F(SongViewFromTheMenu, PlayersMenuOpensIt) {
  FormSetup setup;  // no device of the test's: the user's choice, from the player's menu
  setup.player_choice_path = QString::fromStdString(tree_.Path("config/tessivo/player.conf"));
  Create("start", std::move(setup));
  QStringList entries;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      entries << action->text();
      if (action->text() == "Song view") action->trigger();
    }
    menu->close();
  });
  emit form_->MediaPlayer1->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(entries.contains("Song view")) << entries.join(", ").toStdString();
  QWidget* view = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<SongViewWindow*>(window)) view = window;
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
}

}  // namespace
}  // namespace tessivo
