#include "file_list_box.h"

#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "drives.h"
#include "folder_reads.h"
#include "folders.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

std::vector<std::string> Names(const TFileListBox& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.count(); ++row)
    names.push_back(list.item(row)->text().toStdString());
  return names;
}

class FileListBoxTest : public ::testing::Test {
 protected:
  FileListBoxTest() {
    songs_ = tree_.Folder("songs");
    // Three names fit "*.mid" in different cases. The others are each left out for a reason of
    // their own: notes.txt and tune.midi by the mask, .hidden.mid because it is hidden although
    // the mask takes it.
    for (const char* name : {"b.mid", "A.MID", "c.Mid", "notes.txt", ".hidden.mid", "tune.midi"}) {
      tree_.File(std::string("songs/") + name);
    }
    // A folder whose name fits the mask: it must not be listed as a file, yet a path to it must be
    // entered.
    tree_.Folder("songs/folder.mid");
    tree_.Folder("other");
    tree_.File("other/z.mid");
    SetDrives({});
    tree_.Enter("songs");
    list_ = std::make_unique<TFileListBox>();
    list_->setMask("*.mid");
  }

  // Declared before the list and so destroyed after it: the list is gone before the tree puts the
  // working directory back and deletes the folders.
  testing::TempTree tree_;
  std::string songs_;
  std::unique_ptr<TFileListBox> list_;
};

TEST_F(FileListBoxTest, ListsTheVisibleFilesThatMatchTheMaskWhateverTheCaseSorted) {
  EXPECT_EQ(list_->Directory(), songs_);
  EXPECT_EQ(Names(*list_), (std::vector<std::string>{"A.MID", "b.mid", "c.Mid"}));
  EXPECT_EQ(list_->ItemsCount(), 3);
  EXPECT_EQ(list_->ItemIndex(), -1);
  EXPECT_EQ(list_->FileName(), "");
}

TEST_F(FileListBoxTest, FileNameSelectsTheFileAndAnswersItsFullPath) {
  // The rows are A.MID, b.mid and c.Mid, so b.mid is row 1.
  list_->SetFileName(songs_ + "/b.mid");
  EXPECT_EQ(list_->ItemIndex(), 1);
  EXPECT_EQ(list_->FileName(), songs_ + "/b.mid");
  list_->SetItemIndex(2);
  EXPECT_EQ(list_->FileName(), songs_ + "/c.Mid");
  list_->SetItemIndex(-1);
  EXPECT_EQ(list_->FileName(), "");
}

TEST_F(FileListBoxTest, FileNameInAnotherFolderMovesThereAndMakesItTheWorkingDirectory) {
  list_->SetFileName(tree_.Path("other/z.mid"));
  EXPECT_EQ(list_->Directory(), tree_.Path("other"));
  // The move changes the working directory of the whole process, not just the list's own folder.
  EXPECT_EQ(CurrentDirectory(), tree_.Path("other"));
  EXPECT_EQ(list_->FileName(), tree_.Path("other/z.mid"));
}

TEST_F(FileListBoxTest, AMissingFileFailsWithTheListsErrorAndSelectsNothing) {
  const std::string missing = tree_.Path("other/gone.mid");
  try {
    list_->SetFileName(missing);
    FAIL() << "no error";
  } catch (const InvalidFileName& error) {
    EXPECT_STREQ(error.what(), ("Invalid file name - " + missing).c_str());
  }
  // The folder part was entered before the file was looked for.
  EXPECT_EQ(list_->Directory(), tree_.Path("other"));
  EXPECT_EQ(list_->ItemIndex(), -1);
}

TEST_F(FileListBoxTest, AFileThatExistsButIsNotListedSelectsNothing) {
  list_->SetFileName(songs_ + "/notes.txt");
  // The file is on the disk, so no InvalidFileName is thrown; only the mask keeps it from having a
  // row.
  EXPECT_EQ(list_->ItemIndex(), -1);
}

TEST_F(FileListBoxTest, AMissingFolderFailsWithTheSystemsError) {
  try {
    list_->SetDirectory(tree_.Path("nowhere/deeper"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  // A move that fails leaves the list in the folder it had.
  EXPECT_EQ(list_->Directory(), songs_);
}

TEST_F(FileListBoxTest, EmptyPathsAndTheSelectedFileChangeNothing) {
  list_->SetFileName(songs_ + "/c.Mid");
  tree_.File("songs/d.mid");  // not listed until the folder is read again
  list_->SetFileName("");
  list_->SetDirectory("");
  list_->SetFileName(songs_ + "/c.Mid");
  list_->SetDirectory(songs_);
  // Had any of the four calls read the folder again, d.mid would be listed too and the count would
  // be 4.
  EXPECT_EQ(list_->ItemsCount(), 3);
  EXPECT_EQ(list_->FileName(), songs_ + "/c.Mid");
}

TEST_F(FileListBoxTest, AnotherFolderIsReadAgainWhenTheListComesBack) {
  tree_.File("songs/d.mid");
  list_->SetDirectory(tree_.Path("other"));
  // The slash at the end is dropped from what Directory answers. Coming back reads the folder
  // afresh, so d.mid joins the three files listed at first.
  list_->SetDirectory(songs_ + "/");
  EXPECT_EQ(list_->Directory(), songs_);
  EXPECT_EQ(list_->ItemsCount(), 4);
}

TEST_F(FileListBoxTest, APathWhoseLastPartIsAFolderMovesIntoIt) {
  // The name fits the mask, but the path leads to a folder, so it is entered rather than looked
  // for among the files. It is empty, hence no items.
  list_->SetFileName(songs_ + "/folder.mid");
  EXPECT_EQ(list_->Directory(), songs_ + "/folder.mid");
  EXPECT_EQ(list_->ItemsCount(), 0);
}

TEST_F(FileListBoxTest, NamesWithMarkupOrOddBytesAreListedAsWritten) {
  tree_.File("other/<h1>Big &amp; loud.mid");
  tree_.File("other/caf\xe9.mid");  // Latin-1 byte, not UTF-8
  list_->SetDirectory(tree_.Path("other"));
  // '<' sorts before the first letters of the other two names, so this file is row 0. Its text
  // must come back with the tag and "&amp;" untouched.
  EXPECT_EQ(list_->item(0)->text().toStdString(), "<h1>Big &amp; loud.mid");
  // A lone 0xE9 byte does not survive a trip through QString as UTF-8, so the full path cannot be
  // rebuilt from the row's text; it has to come back byte for byte.
  list_->SetFileName(tree_.Path("other/caf\xe9.mid"));
  EXPECT_EQ(list_->FileName(), tree_.Path("other/caf\xe9.mid"));
}

TEST_F(FileListBoxTest, DriveIsTheDriveOfTheFolderAndMovesToTheDrivesCurrentFolder) {
  const std::string drive = tree_.Folder("drive");
  const std::string inside = tree_.Folder("drive/inside");
  SetDrives({drive});
  // The songs folder lies outside the only listed drive, so it belongs to the root.
  EXPECT_EQ(list_->Drive(), "/");
  EXPECT_EQ(list_->DriveLetter(), '/');
  // Makes this the drive's current folder, so that SetDrive below lands in it and not at the top
  // of the drive.
  RememberFolder(inside);
  list_->SetDrive(drive);
  EXPECT_EQ(list_->Directory(), inside);
  EXPECT_EQ(list_->Drive(), drive);
  // Every drive has the letter '/': a letter moves nowhere.
  list_->SetDrive('/');
  list_->SetDrive('C');
  list_->SetDrive('\0');
  EXPECT_EQ(list_->Directory(), inside);
}

// The window's description makes the list, then gives it its mask: the folder was read once for
// the default mask and again for the mask, a second whole listing of a big folder at every start.
TEST(FileListBoxStart, AListGivenItsMaskRightAfterItIsMadeReadsItsFolderOnce) {
  testing::TempTree tree;
  tree.File("songs/a.mid");
  tree.File("songs/notes.txt");
  SetDrives({});
  tree.Enter("songs");
  // Watching starts once the tree is filled and entered, so that only opens caused by the list are
  // counted.
  testing::FolderReads reads(tree.Path("songs"));
  ASSERT_TRUE(reads.Watching());

  TFileListBox list;
  list.setMask("*.mid");
  list.setItemHeight(13);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.mid"}));
  list.resize(200, 100);
  list.show();
  // Showing the window runs pending events, which could set off another read, so the count is
  // taken only after this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  EXPECT_EQ(reads.Take(), 1);
}

TEST(FileListBoxStart, AListMovedBeforeAnythingLooksAtItNeverReadsTheFolderItWasMadeIn) {
  testing::TempTree tree;
  tree.File("songs/a.mid");
  tree.File("other/b.mid");
  SetDrives({});
  tree.Enter("songs");
  testing::FolderReads reads(tree.Path("songs"));
  // With no watch in place Take would answer 0, which is just what this test expects, so that case
  // has to be ruled out first.
  ASSERT_TRUE(reads.Watching());

  TFileListBox list;
  list.setMask("*.mid");
  list.SetDirectory(tree.Path("other"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b.mid"}));
  EXPECT_EQ(reads.Take(), 0);
}

TEST(FileListBoxStart, AListNeverGivenAMaskListsEveryVisibleFileWhenFirstLookedAt) {
  testing::TempTree tree;
  for (const char* name : {"b.mid", "A.MID", "notes.txt", ".hidden"}) {
    tree.File(std::string("songs/") + name);
  }
  tree.Folder("songs/folder");
  SetDrives({});
  tree.Enter("songs");
  TFileListBox list;
  // The list's own keys come first here: Down makes the first line current.
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.ItemIndex(), 0);
  EXPECT_EQ(list.FileName(), tree.Path("songs/A.MID"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A.MID", "b.mid", "notes.txt"}));
}

// Thousands of names, some differing only in case, among files the mask leaves out: the list
// holds exactly the matching names in their order, and a file is found by its exact bytes.
bool WaitUntilComplete(const TFileListBox& list) {
  return QTest::qWaitFor([&] { return list.IsComplete(); }, 60'000);
}

// More entries than the list reads at once: the rest are read on the list's thread, and what
// needs the files waits for them.
TEST(FileListBoxBigFolder, HoldsEveryMatchingNameSortedAndSelectsEachByItsName) {
  constexpr int kSongs = 5'000;
  static_assert(kSongs > static_cast<int>(kEntriesReadAtOnce));
  testing::TempTree tree;
  const std::string folder = tree.Folder("big");
  std::vector<std::string> expected;
  char name[32];
  for (int i = 0; i < kSongs; ++i) {
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "SONG%05d.MID", i);
      expected.emplace_back(name);
    }
    std::snprintf(name, sizeof name, "song%05d.mid", i);
    expected.emplace_back(name);
    if (i % 10 == 0) {
      std::snprintf(name, sizeof name, "song%05d.txt", i);
      tree.File("big/" + std::string(name));
    }
    if (i % 100 == 0) {
      std::snprintf(name, sizeof name, ".song%05d.mid", i);
      tree.File("big/" + std::string(name));
    }
  }
  for (const std::string& song : expected) tree.File("big/" + song);
  SetDrives({});
  tree.Enter("big");
  TFileListBox list;
  list.setMask("*.mid");

  // The saved selection of a restart: the file waits for its line, and is the file meanwhile.
  list.SetFileName(folder + "/song02501.mid");
  EXPECT_FALSE(list.IsComplete());
  EXPECT_EQ(list.FileName(), folder + "/song02501.mid");
  // A file that is not there is told at once, without waiting for the list.
  EXPECT_THROW(list.SetFileName(folder + "/gone.mid"), InvalidFileName);
  int completions = 0;
  QObject::connect(&list, &TFileListBox::Completed, [&] { ++completions; });
  std::vector<int> ran;
  list.WhenComplete(&list, [&] { ran.push_back(list.ItemsCount()); });
  {
    QObject gone;
    list.WhenComplete(&gone, [&] { ran.push_back(-1); });
  }
  ASSERT_TRUE(WaitUntilComplete(list));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(ran, std::vector<int>{static_cast<int>(expected.size())});

  ASSERT_EQ(list.ItemsCount(), static_cast<int>(expected.size()));
  EXPECT_TRUE(Names(list) == expected) << "the names, or their order, differ";
  const auto row_of = [&](const std::string& song) {
    return static_cast<int>(std::find(expected.begin(), expected.end(), song) - expected.begin());
  };
  EXPECT_EQ(list.ItemIndex(), row_of("song02501.mid"));
  for (const char* song : {"SONG00000.MID", "song00000.mid", "SONG02500.MID", "song02500.mid",
                           "song02501.mid", "song04999.mid"}) {
    list.SetFileName(folder + "/" + song);
    EXPECT_EQ(list.ItemIndex(), row_of(song)) << song;
    EXPECT_EQ(list.FileName(), folder + "/" + song);
  }
  list.SetFileName(folder + "/song00010.txt");
  EXPECT_EQ(list.ItemIndex(), -1);
  list.WhenComplete(&list, [&] { ran.push_back(0); });
  EXPECT_EQ(ran.back(), 0) << "a complete list runs what waits for it at once";

  // Read again with two files before it gone, the selected file stays selected, and the
  // lines stay until the new ones are in.
  list.SetFileName(folder + "/song03000.mid");
  std::filesystem::remove(folder + "/SONG00000.MID");
  std::filesystem::remove(folder + "/song00001.mid");
  list.Update();
  EXPECT_FALSE(list.IsComplete());
  EXPECT_EQ(list.ItemsCount(), static_cast<int>(expected.size()));
  ASSERT_TRUE(WaitUntilComplete(list));
  EXPECT_EQ(list.ItemsCount(), static_cast<int>(expected.size()) - 2);
  EXPECT_EQ(list.FileName(), folder + "/song03000.mid");
  EXPECT_EQ(list.ItemIndex(), row_of("song03000.mid") - 2);

  // Another folder while the big one is read: what was read for it never shows.
  list.Update();
  list.SetDirectory(tree.Folder("small"));
  EXPECT_TRUE(list.IsComplete());
  EXPECT_EQ(list.ItemsCount(), 0);
  QTest::qWait(200);
  EXPECT_EQ(list.ItemsCount(), 0);
  EXPECT_EQ(list.Directory(), tree.Folder("small"));
}

}  // namespace
}  // namespace tessivo
