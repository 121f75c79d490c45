/*
 * Drives a folder list by calls, keys and mouse over a small temporary tree, and checks where it
 * ends up. The fixture declares two temporary folders as drives, enters a folder of the first and
 * makes the list there. Moves are counted through OnChange, and errors met while handling input
 * are caught by a recording display. Drives, working directory and error display are state outside
 * the list, so the fixture sets them up afresh for each test.
 */
#include "directory_list_box.h"

#include <gtest/gtest.h>
#include <QIcon>
#include <QStyle>
#include <QTest>

#include <system_error>

#include "drives.h"
#include "folders.h"
#include "handle_exception.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

std::vector<std::string> Texts(const TDirectoryListBox& list) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.count(); ++row)
    texts.push_back(list.item(row)->text().toStdString());
  return texts;
}

// Text is compared trimmed, whatever padding a line carries. An unlisted name gives -1, for which
// item() returns null.
int RowOf(const TDirectoryListBox& list, const std::string& text) {
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->text().trimmed().toStdString() == text) return row;
  }
  return -1;
}

// RecordError is a free function with no fixture to write to, so the messages live at namespace
// scope and the constructor clears them.
std::vector<std::string> shown_errors;
void RecordError(const std::exception& error) {
  shown_errors.emplace_back(error.what());
}

class DirectoryListBoxTest : public ::testing::Test {
 protected:
  // The drives and the working directory must be in place before the list is made, because it
  // opens on that directory. The hidden .cache and song.mid are there to be left out of the lines.
  DirectoryListBoxTest() {
    drive_ = tree_.Folder("drive");
    tree_.Folder("drive/music/Beta");
    tree_.Folder("drive/music/alpha");
    tree_.Folder("drive/music/.cache");
    tree_.File("drive/music/song.mid");
    other_ = tree_.Folder("other");
    SetDrives({drive_, other_});
    tree_.Enter("drive/music");
    list_ = std::make_unique<TDirectoryListBox>();
    list_->OnChange = [this] { ++changes_; };
    shown_errors.clear();
    SetExceptionDisplay(&RecordError);
  }
  ~DirectoryListBoxTest() override { SetExceptionDisplay(nullptr); }

  // Declared before list_, so the list is destroyed while its folders still exist.
  testing::TempTree tree_;
  std::string drive_, other_;
  std::unique_ptr<TDirectoryListBox> list_;
  int changes_ = 0;
};

TEST_F(DirectoryListBoxTest, ShowsTheFoldersFromTheDrivesRootDownThenTheSubfolders) {
  EXPECT_EQ(list_->Directory(), drive_ + "/music");
  // Case is ignored in the order: by bytes, "Beta" would come before "alpha".
  EXPECT_EQ(Texts(*list_), (std::vector<std::string>{drive_, "music", "alpha", "Beta"}));
  // Each level below the root stands further in.
  std::vector<int> indents;
  for (int row = 0; row < list_->count(); ++row) {
    indents.push_back(list_->item(row)->data(kIndentRole).toInt());
  }
  EXPECT_LT(indents[0], indents[1]);
  EXPECT_LT(indents[1], indents[2]);
  EXPECT_EQ(indents[2], indents[3]);
  EXPECT_EQ(list_->currentRow(), 1);
  EXPECT_EQ(list_->Drive(), drive_);
}

// The icons are read without the style's loader, and must still be the style's pictures.
TEST_F(DirectoryListBoxTest, TheChainShowsTheStylesOpenFolderAndTheSubfoldersItsClosedOne) {
  // QIcon has no equality operator, so the icons are compared as rendered images.
  auto picture = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
  const QImage open = picture(list_->style()->standardIcon(QStyle::SP_DirOpenIcon));
  const QImage closed = picture(list_->style()->standardIcon(QStyle::SP_DirClosedIcon));
  ASSERT_FALSE(open.isNull());
  // With equal pictures the row checks below could not tell open from closed.
  ASSERT_NE(open, closed);
  ASSERT_EQ(list_->count(), 4);
  for (int row = 0; row < list_->count(); ++row) {
    const QImage shown = picture(list_->item(row)->data(Qt::DecorationRole).value<QIcon>());
    EXPECT_EQ(shown, row < 2 ? open : closed) << "row " << row;
  }
}

TEST_F(DirectoryListBoxTest, ANewFolderBecomesTheWorkingDirectoryAndRaisesOneChange) {
  list_->SetDirectory(drive_ + "/music/alpha");
  EXPECT_EQ(list_->Directory(), drive_ + "/music/alpha");
  EXPECT_EQ(CurrentDirectory(), drive_ + "/music/alpha");
  EXPECT_EQ(changes_, 1);
  // The move is also remembered for the drive, which is where SetDrive later returns to.
  EXPECT_EQ(DriveFolder(drive_), drive_ + "/music/alpha");
}

TEST_F(DirectoryListBoxTest, TheFolderShownOrAnEmptyPathChangesNothing) {
  list_->SetDirectory("");
  list_->SetDirectory(drive_ + "/music");
  // This path leads back to music, so it counts as the folder already shown.
  list_->SetDirectory(drive_ + "/music/alpha/..");
  EXPECT_EQ(changes_, 0);
}

TEST_F(DirectoryListBoxTest, AMissingFolderFailsWithTheSystemsErrorAndChangesNothing) {
  const std::string missing = drive_ + "/gone";
  try {
    list_->SetDirectory(missing);
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
  }
  EXPECT_EQ(list_->Directory(), drive_ + "/music");
  EXPECT_EQ(changes_, 0);
}

TEST_F(DirectoryListBoxTest, EnterOpensTheCurrentFolder) {
  list_->setCurrentRow(RowOf(*list_, "Beta"));
  QTest::keyClick(list_.get(), Qt::Key_Return);
  EXPECT_EQ(list_->Directory(), drive_ + "/music/Beta");
  // Row 0 is the drive's root, opened here with the keypad's Enter; Return was the main key.
  list_->setCurrentRow(0);
  QTest::keyClick(list_.get(), Qt::Key_Enter);
  EXPECT_EQ(list_->Directory(), drive_);
  EXPECT_EQ(changes_, 2);
}

TEST_F(DirectoryListBoxTest, DoubleClickOpensAFolderAndASingleClickOnlySelects) {
  list_->resize(300, 200);
  list_->show();
  const QRect alpha = list_->visualItemRect(list_->item(RowOf(*list_, "alpha")));
  // Clicks go to the viewport, whose coordinates visualItemRect uses.
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, alpha.center());
  EXPECT_EQ(changes_, 0);
  QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, alpha.center());
  EXPECT_EQ(list_->Directory(), drive_ + "/music/alpha");
  EXPECT_EQ(changes_, 1);
}

TEST_F(DirectoryListBoxTest, AFolderRemovedSinceListingShowsTheErrorAndTheListGoesOn) {
  list_->setCurrentRow(RowOf(*list_, "alpha"));
  // The line stays listed after the removal, so Return tries a folder that is gone. The error
  // reaches the display here, whereas a direct SetDirectory throws it to its caller.
  std::filesystem::remove(drive_ + "/music/alpha");
  QTest::keyClick(list_.get(), Qt::Key_Return);
  ASSERT_EQ(shown_errors.size(), 1u);
  EXPECT_NE(shown_errors[0].find(drive_ + "/music/alpha"), std::string::npos);
  EXPECT_EQ(list_->Directory(), drive_ + "/music");
  list_->setCurrentRow(RowOf(*list_, "Beta"));
  QTest::keyClick(list_.get(), Qt::Key_Return);
  EXPECT_EQ(list_->Directory(), drive_ + "/music/Beta");
}

TEST_F(DirectoryListBoxTest, AnotherDriveMovesToItsCurrentFolderALetterNowhere) {
  const std::string other = other_;
  const std::string remembered = tree_.Folder("other/deep");
  // Remembering alone moves nothing; SetDrive(other) then lands in other/deep instead of the
  // drive's root.
  RememberFolder(remembered);
  list_->SetDrive('/');
  list_->SetDrive('Q');
  EXPECT_EQ(changes_, 0);
  list_->SetDrive(other);
  EXPECT_EQ(list_->Directory(), remembered);
  EXPECT_EQ(list_->Drive(), other);
  EXPECT_EQ(changes_, 1);
  list_->SetDrive(drive_);
  EXPECT_EQ(list_->Directory(), drive_ + "/music");
}

}  // namespace
}  // namespace tessivo
