/*
 * Tests how TDriveComboBox picks a drive and when it raises OnChange, with two temporary folders
 * registered as drives. The working directory is set before the selector is created, because that
 * decides the drive shown first. User choices are imitated by emitting activated.
 */
#include "drive_combo_box.h"

#include <gtest/gtest.h>

#include "drives.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

class DriveComboBoxTest : public ::testing::Test {
 protected:
  DriveComboBoxTest() {
    first_ = tree_.Folder("first");
    second_ = tree_.Folder("second");
    SetDrives({first_, second_});
    tree_.Enter("second");
    combo_ = std::make_unique<TDriveComboBox>();
    combo_->OnChange = [this] { ++changes_; };
  }

  testing::TempTree tree_;
  std::string first_, second_;
  std::unique_ptr<TDriveComboBox> combo_;
  int changes_ = 0;
};

TEST_F(DriveComboBoxTest, ListsTheDrivesAndShowsTheDriveOfTheWorkingDirectory) {
  // Two drives were registered, but the root "/" is listed ahead of them.
  ASSERT_EQ(combo_->count(), 3);
  EXPECT_EQ(combo_->itemText(0).toStdString(), "/");
  EXPECT_EQ(combo_->itemText(1).toStdString(), first_);
  EXPECT_EQ(combo_->Drive(), second_);
  EXPECT_EQ(combo_->currentIndex(), 2);
  EXPECT_EQ(combo_->DriveLetter(), '/');
}

TEST_F(DriveComboBoxTest, ChoosingAnotherDriveRaisesTheChangeTheSameDriveDoesNot) {
  emit combo_->activated(2);
  EXPECT_EQ(changes_, 0);
  emit combo_->activated(1);
  EXPECT_EQ(combo_->Drive(), first_);
  EXPECT_EQ(changes_, 1);
  combo_->SetDrive(first_);
  EXPECT_EQ(changes_, 1);
}

TEST_F(DriveComboBoxTest, ALetterKeepsTheDriveShownWhenItHasThatLetter) {
  combo_->SetDrive('/');
  // The drive shown already has the letter '/', so the selection does not jump to the root entry;
  // 'c' matches no drive.
  combo_->SetDrive('c');
  EXPECT_EQ(combo_->Drive(), second_);
  EXPECT_EQ(changes_, 0);
}

TEST_F(DriveComboBoxTest, WithNothingSelectedALetterSelectsAndRaisesTheChange) {
  // With no drive shown there is none to keep, so '/' selects the root entry.
  combo_->setCurrentIndex(-1);
  combo_->SetDrive('/');
  EXPECT_EQ(combo_->Drive(), "/");
  EXPECT_EQ(changes_, 1);
}

TEST_F(DriveComboBoxTest, AnErrorInTheChangeIsShownAndTheSelectorGoesOn) {
  int failures = 0;
  // The exception must not leave the emit below, and the new drive stays selected although the
  // handler failed.
  combo_->OnChange = [&] {
    ++failures;
    throw std::runtime_error("cannot enter");
  };
  emit combo_->activated(1);  // the default display writes the message to stderr
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(combo_->Drive(), first_);
}

}  // namespace
}  // namespace tessivo
