// What a screen reader finds in the window, through Qt's accessibility interface.
#include <QAccessible>
#include <QTest>

#include <set>

#include "form_fixture.h"
#include "smf_builder.h"

namespace tessivo {
namespace {

// Checks the window's accessibility tree as a screen reader would walk it. The fixture puts a
// two-channel song in the start folder, creates the window there, shows it and selects the song,
// so that a press of Play has a file to open. One test works through the player bar's children and
// presses them by their action interfaces; the other plays the song first, because the rows are
// named by the text they then show. With the window's timer stopped, the playback loop moves on
// only when a test calls Tick.
class Accessibility : public testing::FormTest {
 protected:
  // Both notes start together and end together: the first NoteOff comes 4800 ticks later, the
  // second 0 ticks after it. At 480 ticks to the beat and MIDI's default of 120 beats a minute,
  // that is 10 beats, or 5 seconds.
  void SetUp() override {
    // Two channels: two rows with an instrument.
    const testing::Bytes song = testing::Smf(0, 480,
                                             {testing::Track()
                                                  .Program(0, 0, 0)
                                                  .Program(0, 1, 40)
                                                  .NoteOn(0, 0, 60)
                                                  .NoteOn(0, 1, 64)
                                                  .NoteOff(4800, 0, 60)
                                                  .NoteOff(0, 1, 64)
                                                  .End()});
    tree_.File("start/a.mid", std::string(song.begin(), song.end()));
    Create();
    form_->Timer1->stop();
    form_->show();
    // A fatal failure here keeps the test body from running, so no test measures buttons on a
    // window that never reached the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    form_->FileListBox1->SetItemIndex(0);
  }

  // Qt keeps the interfaces in a cache of its own, so callers must not delete what they get. A
  // null object gives a null interface.
  static QAccessibleInterface* Of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }

  // Every object a screen reader reaches from the window, going down from child to child.
  std::set<QObject*> Reachable() const {
    std::set<QObject*> reached;
    // The walk keeps its own stack and no record of interfaces already visited, so it ends because
    // children form a tree.
    std::vector<QAccessibleInterface*> pending = {Of(form_)};
    while (!pending.empty()) {
      QAccessibleInterface* next = pending.back();
      pending.pop_back();
      if (next == nullptr) continue;
      // An interface need not have a QObject behind it. Such a one cannot go into the set, but its
      // children are still followed.
      if (next->object()) reached.insert(next->object());
      for (int i = 0; i < next->childCount(); ++i) pending.push_back(next->child(i));
    }
    return reached;
  }
};

// The four buttons were one unnamed widget whose only action was the focus.
TEST_F(Accessibility, ThePlayerButtonsAreFourNamedButtonsThatPress) {
  QAccessibleInterface* bar = Of(form_->MediaPlayer1);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::ToolBar);
  EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), "Player");
  // Fatal, because the loop below uses one index for the bar's children, the names and TMPBtnType
  // alike.
  ASSERT_EQ(bar->childCount(), kPlayerButtonCount);
  const char* names[] = {"Play", "Stop", "Next", "Prev"};
  for (int index = 0; index < kPlayerButtonCount; ++index) {
    SCOPED_TRACE(names[index]);
    QAccessibleInterface* button = bar->child(index);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button, bar->child(index));  // one interface for the life of the bar
    EXPECT_EQ(button->role(), QAccessible::PushButton);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), names[index]);
    EXPECT_EQ(button->parent(), bar);
    EXPECT_EQ(bar->indexOfChild(button), index);
    // ButtonRect counts from the bar's own corner while accessibility works in screen coordinates,
    // so the corner is mapped to the screen and the size kept.
    const QRect local = form_->MediaPlayer1->ButtonRect(static_cast<TMPBtnType>(index));
    EXPECT_EQ(button->rect(),
              QRect(form_->MediaPlayer1->mapToGlobal(local.topLeft()), local.size()));
    // The way back, from a point on the screen to the button under it.
    EXPECT_EQ(bar->childAt(button->rect().center().x(), button->rect().center().y()), button);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
  }
  // A press is a click: Play plays the selected file, Stop stops it.
  bar->child(btPlay)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The device's news arrives through queued events, so the mode is read only after they are
  // delivered.
  Deliver();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  bar->child(btStop)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Deliver();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  // The focus goes to the button asked for, and the bar says which has it.
  bar->child(btNext)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
  EXPECT_TRUE(bar->child(btNext)->state().focused);
  EXPECT_EQ(bar->focusChild(), bar->child(btNext));
}

TEST_F(Accessibility, EveryControlIsReachableAndNamedTheRowsByTheirText) {
  bool do_default = true;
  RunHandler([&] { form_->MediaPlayer1Click(form_, btPlay, do_default); });
  Tick();
  // The rows are compared with their own text below, which says something only once playing has
  // filled them.
  ASSERT_FALSE(form_->RowPanel(1)->text().isEmpty());

  // Collected after the song has started, so it is the tree of a playing window.
  const std::set<QObject*> reachable = Reachable();
  const struct {
    QWidget* control;
    QAccessible::Role role;
    std::string name;  // empty: the control's text
  } controls[] = {
      {form_->MediaPlayer1, QAccessible::ToolBar, "Player"},
      // A combo box on Linux says its current text, with its name beside it.
      {form_->DriveComboBox1, QAccessible::ComboBox, "/"},
      {form_->DirectoryListBox1, QAccessible::List, "Folders"},
      {form_->FileListBox1, QAccessible::List, "Songs"},
      {form_->ListBox1, QAccessible::List, "Text events of the song"},
      {form_->ScrollBar1, QAccessible::ScrollBar, "Position in seconds"},
      {form_->Panel1, QAccessible::StaticText, ""},
      {form_->Panel2, QAccessible::StaticText, ""},
      {form_->Panel21, QAccessible::StaticText, ""},
      {form_->RowPanel(0), QAccessible::StaticText, ""},
      {form_->RowPanel(1), QAccessible::StaticText, ""},
      {form_->RowImage(0), QAccessible::Graphic, "Instrument picture 1"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    EXPECT_TRUE(reachable.contains(c.control));
    QAccessibleInterface* control = Of(c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->role(), c.role);
    const std::string name = control->text(QAccessible::Name).toStdString();
    // Needed beside the comparison below: a label with no text would otherwise match an empty
    // name.
    EXPECT_FALSE(name.empty());
    if (c.name.empty()) {
      // The cast gives null for anything but a QLabel, so only labels may leave their name empty
      // in the table.
      EXPECT_EQ(name, qobject_cast<QLabel*>(c.control)->text().toStdString());
    } else {
      EXPECT_EQ(name, c.name);
    }
  }
  // The combo box's interface answered "/" above, so its own name is read from the widget.
  EXPECT_EQ(form_->DriveComboBox1->accessibleName().toStdString(), "Drive");
  // The row's name is its text, so its number is in the description, counted from 1: index 1 is
  // row 2.
  EXPECT_EQ(Of(form_->RowPanel(1))->text(QAccessible::Description).toStdString(), "Channel row 2");
  EXPECT_EQ(Of(form_->Panel21)->text(QAccessible::Description).toStdString(),
            "MIDI standard of the song");
}

}  // namespace
}  // namespace tessivo
