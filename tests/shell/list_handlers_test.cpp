/*
 * Drives the window's drive, folder and file lists as a user would and checks that they move
 * together or, on an error, not at all. The fixture lays out two folders that stand in for drives
 * before any window exists; each test then opens the window in a/songs and acts on one list. Tests
 * of vanished folders delete them only after the window has listed them, so the stale entry can
 * still be chosen.
 */
#include <QTest>

#include "folders.h"
#include "form_fixture.h"

namespace tessivo {
namespace {

class ListHandlersTest : public testing::FormTest {
 protected:
  // The base constructor has already set an empty drive list, so the drives set here replace it;
  // this must happen before Create builds the window.
  ListHandlersTest() {
    drive_a_ = tree_.Folder("a");
    drive_b_ = tree_.Folder("b");
    tree_.File("a/songs/one.mid");
    tree_.File("a/songs/two.mid");
    tree_.File("a/songs/more/three.mid");
    tree_.File("b/four.mid");
    SetDrives({drive_a_, drive_b_});
  }

  // Compares trimmed text, so padding around a folder's name does not matter; returns -1 when no
  // row matches.
  static int RowOf(const TListBox* list, const char* text) {
    for (int row = 0; row < list->count(); ++row) {
      if (list->item(row)->text().trimmed() == QLatin1String(text)) return row;
    }
    return -1;
  }

  std::string drive_a_, drive_b_;
};

TEST_F(ListHandlersTest, AnotherDriveMovesTheFolderListAndTheFileListFollows) {
  TForm1* form = Create("a/songs");
  ASSERT_EQ(form->DriveComboBox1->Drive(), drive_a_);
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
  // itself.
  emit form->DriveComboBox1->activated(
      form->DriveComboBox1->findText(QString::fromStdString(drive_b_)));
  EXPECT_EQ(form->DirectoryListBox1->Directory(), drive_b_);
  EXPECT_EQ(form->FileListBox1->Directory(), drive_b_);
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 1);
  EXPECT_EQ(CurrentDirectory(), drive_b_);

  // Back on the first drive, the lists return to the folder they left there.
  emit form->DriveComboBox1->activated(
      form->DriveComboBox1->findText(QString::fromStdString(drive_a_)));
  EXPECT_EQ(form->DirectoryListBox1->Directory(), drive_a_ + "/songs");
  EXPECT_EQ(form->FileListBox1->Directory(), drive_a_ + "/songs");
  // one.mid and two.mid count; three.mid lies a level deeper, in more.
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 2);
}

TEST_F(ListHandlersTest, OpeningAFolderWithEnterMovesTheFileList) {
  TForm1* form = Create("a/songs");
  // Selects a file first, so that the -1 checked below shows the move cleared the selection.
  form->FileListBox1->SetItemIndex(0);
  form->DirectoryListBox1->setCurrentRow(RowOf(form->DirectoryListBox1, "more"));
  QTest::keyClick(form->DirectoryListBox1, Qt::Key_Return);
  EXPECT_EQ(form->FileListBox1->Directory(), drive_a_ + "/songs/more");
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 1);
  EXPECT_EQ(form->FileListBox1->ItemIndex(), -1);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(ListHandlersTest, AFolderGoneSinceItWasListedShowsTheErrorAndNothingMoves) {
  TForm1* form = Create("a/songs");
  form->DirectoryListBox1->setCurrentRow(RowOf(form->DirectoryListBox1, "more"));
  std::filesystem::remove_all(drive_a_ + "/songs/more");
  QTest::keyClick(form->DirectoryListBox1, Qt::Key_Return);
  // Stops here on a mismatch, since the lines below index the first box.
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, drive_a_ + "/songs/more: No such file or directory");
  EXPECT_EQ(boxes_.Shown()[0].caption, "Tessivo");
  EXPECT_EQ(boxes_.Shown()[0].buttons, 1);
  EXPECT_TRUE(boxes_.Shown()[0].plain_text);
  EXPECT_EQ(form->FileListBox1->Directory(), drive_a_ + "/songs");
  // The program runs on.
  form->DirectoryListBox1->setCurrentRow(0);
  // Row 0 is the drive's top folder, two levels above the deleted one.
  QTest::keyClick(form->DirectoryListBox1, Qt::Key_Return);
  EXPECT_EQ(form->FileListBox1->Directory(), drive_a_);
}

TEST_F(ListHandlersTest, ADriveThatIsGoneShowsTheErrorAndTheListsStay) {
  TForm1* form = Create("a/songs");
  std::filesystem::remove_all(drive_b_);
  emit form->DriveComboBox1->activated(
      form->DriveComboBox1->findText(QString::fromStdString(drive_b_)));
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, drive_b_ + ": No such file or directory");
  EXPECT_EQ(form->DirectoryListBox1->Directory(), drive_a_ + "/songs");
  EXPECT_EQ(form->FileListBox1->Directory(), drive_a_ + "/songs");
}

}  // namespace
}  // namespace tessivo
