#pragma once
// A main window whose player plays on a virtual device, with its songs in the test's "start"
// folder, the player's configuration in a folder of the test's own, and the ticks given by
// the test.

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "form_fixture.h"
#include "playback_loop.h"
#include "player_hooks.h"
#include "scoped_environment.h"
#include "smf_builder.h"
#include "virtual_device.h"

namespace tessivo::testing {

class PlayerFormTest : public FormTest {
 protected:
  // Each song is written to start/NAME.
  explicit PlayerFormTest(const std::vector<std::pair<std::string, Bytes>>& songs)
      : config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()) {
    for (const auto& [name, song] : songs) {
      tree_.File("start/" + name, std::string(song.begin(), song.end()));
    }
  }
  ~PlayerFormTest() override {
    PlayPending = AutoAdvanceArmed = StopPending = false;
    FirstStepDone = 0;
  }

  void SetUp() override {
    SetPlayerDeviceSource([this] { return device_; });
    Create();
    SetPlayerDeviceSource({});
    form_->Timer1->stop();  // the test gives the ticks
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    form_->FileListBox1->SetItemIndex(0);
  }

  void Deliver() {
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }
  void Tick() {
    Deliver();
    form_->Timer1Timer(form_->Timer1);
    Deliver();
  }
  void PlayFirst() {
    QTest::mouseClick(form_->MediaPlayer1, Qt::LeftButton, {},
                      form_->MediaPlayer1->ButtonRect(btPlay).center());
    Tick();
  }
  std::string Time() const { return form_->Panel2->text().toStdString(); }
  std::string Caption() const { return form_->windowTitle().toStdString(); }

  ScopedEnvironment config_;
  std::shared_ptr<VirtualDevice> device_ = std::make_shared<VirtualDevice>();
};

}  // namespace tessivo::testing
