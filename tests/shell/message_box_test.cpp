// Messages in the window: a box for what went wrong with what the user asked, the overlay for
// news that asks nothing; neither keeps the window from closing.
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include "form_fixture.h"
#include "handle_exception.h"
#include "smf_builder.h"
#include "virtual_device.h"
#include "window_overlay.h"

namespace tessivo {
namespace {

class MessageBoxes : public testing::FormTest {
 protected:
  void SetUp() override {
    const testing::Bytes song = testing::Smf(
        0, 480, {testing::Track().Program(0, 0, 0).NoteOn(0, 0, 60).NoteOff(9600, 0, 60).End()});
    tree_.File("start/a.mid", std::string(song.begin(), song.end()));
    Create();
    form_->Timer1->stop();  // the test gives the ticks
    form_->show();
    form_->FileListBox1->SetItemIndex(0);
  }
};

// The note that another SoundFont stood in was a modal box: while it was up the window's close
// button did nothing.
TEST_F(MessageBoxes, AModalMessageBoxBlocksNoClosingOfTheWindow) {
  boxes_.SetAnswering(false);
  bool box_was_up = false;
  bool window_was_free = false;
  QTimer::singleShot(0, [&] {
    box_was_up = testing::MessageBoxWatcher::ShownMessageBox() != nullptr;
    // No modal window: the close button reaches the window (the toolkit drops a close
    // request to a window that a modal one blocks).
    window_was_free = QGuiApplication::modalWindow() == nullptr;
    form_->close();
  });
  RunHandler([&] { form_->OpenPath(tree_.Path("start/gone.mid")); });
  EXPECT_TRUE(box_was_up);
  EXPECT_TRUE(window_was_free);
  EXPECT_FALSE(form_->isVisible());
  // It closed as always: the settings are written, and the box went with the window.
  EXPECT_EQ(testing::ReadBytes(tree_.Path("start/kelv.cfg")).size(), 10'240u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(testing::MessageBoxWatcher::ShownMessageBox(), nullptr);
}

TEST_F(MessageBoxes, TheSoundServerGoingAwayIsSaidInTheWindowWithNoBoxToAnswer) {
  form_->MediaPlayer1->SetFileName(form_->FileListBox1->FileName());
  bool do_default = true;
  RunHandler([&] { form_->MediaPlayer1Click(form_, btPlay, do_default); });
  Tick();
  ASSERT_EQ(form_->MediaPlayer1->Mode(), mpPlaying);
  device_->SetState(DeviceState::kOutputLost, "The sound output was lost.");
  Deliver();
  EXPECT_EQ(form_->MediaPlayer1->Mode(), mpStopped);
  const auto* notice = form_->findChild<WindowOverlay*>();
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->Text().toStdString(), "The sound output was lost.");
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MessageBoxes, AFileThatCannotBePlayedStillGetsItsBoxAsDescribed) {
  RunHandler([&] { form_->OpenPath(tree_.Path("start/gone.mid")); });
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].caption, "Tessivo");
  EXPECT_EQ(boxes_.Shown()[0].buttons, 1);
  EXPECT_TRUE(boxes_.Shown()[0].plain_text);
}

}  // namespace
}  // namespace tessivo
