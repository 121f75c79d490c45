#pragma once
// A main window created as the program creates it, in a folder tree of the test's own.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <iterator>
#include <string>

#include "application.h"
#include "drives.h"
#include "handle_exception.h"
#include "message_box_watcher.h"
#include "playback_loop.h"
#include "settings_record.h"
#include "temp_tree.h"
#include "virtual_device.h"

namespace tessivo::testing {

// A settings record built byte by byte, independently of the program's encoder.
inline std::string RecordBytes(const std::string& directory, char directory_drive,
                               char selector_drive, char file_drive,
                               const std::string& file_directory, const std::string& file_name) {
  std::string record(10'240, '\0');
  record.replace(0, directory.size(), directory);
  record[1'024] = directory_drive;
  record[2'048] = selector_drive;
  record[3'072] = file_drive;
  record.replace(4'096, file_directory.size(), file_directory);
  record.replace(5'120, file_name.size(), file_name);
  return record;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The setup of a window under test: a silent device the test drives, and the player's choice
// kept in the test's own tree.
inline FormSetup TestSetup(const TempTree& tree, std::shared_ptr<VirtualDevice> device,
                           MidiBufferAllocator allocate = nullptr) {
  return {.allocate = allocate,
          .device_source = [device] { return device; },
          .player_choice_path = QString::fromStdString(tree.Path("config/tessivo/player.conf"))};
}

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    start_ = tree_.Folder("start");
    SetDrives({});
  }
  // The loop's state outlives the window: each test leaves it as at the program's start.
  ~FormTest() override {
    PlayPending = AutoAdvanceArmed = StopPending = false;
    FirstStepDone = 0;
    SetExceptionDisplay(nullptr);
  }

  // Starts the program in `folder` of the tree, playing on `device_`.
  TForm1* Create(std::string_view folder = "start", MidiBufferAllocator allocate = nullptr) {
    return Create(folder, TestSetup(tree_, device_, allocate));
  }
  TForm1* Create(std::string_view folder, FormSetup setup) {
    tree_.Enter(folder);
    app_.Initialize();
    app_.CreateForm(form_, std::move(setup));
    return form_;
  }

  // Events waiting are handled; news from the device takes two queued hops.
  void Deliver() {
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }
  // One tick of the window's timer, as the loop takes it, with the events around it.
  void Tick() {
    Deliver();
    form_->Timer1Timer(form_->Timer1);
    Deliver();
  }

  void WriteSettings(const std::string& folder, const std::string& bytes) {
    tree_.File(folder.substr(tree_.Path().size() + 1) + "/kelv.cfg", bytes);
  }

  TempTree tree_;
  std::shared_ptr<VirtualDevice> device_ = std::make_shared<VirtualDevice>();
  std::string start_;
  MessageBoxWatcher boxes_;
  TApplication app_;
  TForm1* form_ = nullptr;
};

}  // namespace tessivo::testing
