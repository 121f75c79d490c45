// The folder and file lists follow what happens to the folder they show.
#include <gtest/gtest.h>
#include <QTest>

#include <filesystem>

#include "directory_list_box.h"
#include "drives.h"
#include "file_list_box.h"
#include "folder_watch.h"
#include "folders.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

// Waits for the watch to tell the list, as long as it takes within a generous bound; the
// condition, not the time, decides.
bool Eventually(const std::function<bool()>& condition) {
  // Qt's events are handled while this waits; a plain sleep would keep the lists, which live on
  // this thread, from hearing of any change.
  return QTest::qWaitFor(condition, 10'000);
}

// Takes the base class so that it serves both lists, and trims each row so that spaces around a
// name do not matter.
std::vector<std::string> Names(const TListBox& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.count(); ++row)
    names.push_back(list.item(row)->text().trimmed().toStdString());
  return names;
}

class FollowFolder : public ::testing::Test {
 protected:
  FollowFolder() {
    songs_ = tree_.Folder("songs");
    // Files b and d leave room for a new name before them and one between them.
    tree_.File("songs/b.mid");
    tree_.File("songs/d.mid");
    tree_.Folder("songs/old");
    SetDrives({});
    tree_.Enter("songs");
    files_ = std::make_unique<TFileListBox>();
    files_->setMask("*.mid");
    folders_ = std::make_unique<TDirectoryListBox>();
  }

  // Declared first so that it outlives both lists, which follow folders inside it.
  testing::TempTree tree_;
  std::string songs_;
  std::unique_ptr<TFileListBox> files_;
  std::unique_ptr<TDirectoryListBox> folders_;
};

TEST_F(FollowFolder, ANewFileAppearsWithoutLeavingItsFolderAndTheSelectionStaysOnItsFile) {
  files_->SetFileName(songs_ + "/b.mid");
  tree_.File("songs/a.mid");
  tree_.File("songs/c.mid");
  ASSERT_TRUE(Eventually([&] { return files_->ItemsCount() == 4; })) << files_->ItemsCount();
  EXPECT_EQ(Names(*files_), (std::vector<std::string>{"a.mid", "b.mid", "c.mid", "d.mid"}));
  EXPECT_EQ(files_->FileName(), songs_ + "/b.mid");
  // With a.mid now listed before it, the same file has moved from row 0 to row 1.
  EXPECT_EQ(files_->ItemIndex(), 1);
}

TEST_F(FollowFolder, ADeletedFileLeavesTheListAndTakesTheSelectionWithIt) {
  files_->SetFileName(songs_ + "/d.mid");
  fs::remove(songs_ + "/d.mid");
  ASSERT_TRUE(Eventually([&] { return files_->ItemsCount() == 1; }));
  EXPECT_EQ(files_->ItemIndex(), -1);
  EXPECT_EQ(files_->FileName(), "");
}

TEST_F(FollowFolder, TheFolderListShowsANewSubfolderAndDropsADeletedOne) {
  tree_.Folder("songs/new");
  fs::remove(songs_ + "/old");
  // One condition covers both changes: "old" sorts after "new", so "new" can be the last row only
  // when it has come and "old" has gone.
  ASSERT_TRUE(Eventually([&] { return Names(*folders_).back() == "new"; }))
      << Names(*folders_).back();
  const std::vector<std::string> names = Names(*folders_);
  EXPECT_EQ(std::count(names.begin(), names.end(), "old"), 0);
  EXPECT_EQ(folders_->Directory(), songs_);
  // The current row is still the folder shown, not one of its subfolders.
  EXPECT_EQ(folders_->currentItem()->text().trimmed().toStdString(), "songs");
}

TEST_F(FollowFolder, ADeletedFolderIsLeftForTheNearestOneThatIsThere) {
  const std::string deep = tree_.Folder("songs/old/deeper");
  int changes = 0;
  folders_->OnChange = [&] { ++changes; };
  folders_->SetDirectory(deep);
  files_->SetDirectory(deep);
  // The moves made by the test itself are not to be counted, only the one the deletion brings
  // about.
  changes = 0;
  // Takes songs, old and deeper together, so the nearest folder still there is the root of the
  // tree.
  fs::remove_all(songs_);
  ASSERT_TRUE(Eventually([&] { return folders_->Directory() == tree_.Path(); }))
      << folders_->Directory();
  ASSERT_TRUE(Eventually([&] { return files_->Directory() == tree_.Path(); }))
      << files_->Directory();
  // Three levels vanished, but the list must go straight to the folder that is left and tell of it
  // once, not once for each level.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(CurrentDirectory(), tree_.Path());
  // The root of the tree holds no files yet, so nothing from the deleted folder may linger.
  EXPECT_EQ(files_->ItemsCount(), 0);
  // The lists follow the folder they moved to.
  tree_.File("here.mid");
  EXPECT_TRUE(Eventually([&] { return files_->ItemsCount() == 1; }));
}

// As in the window, whose lists add their watches only once it has been painted: what changes
// before then is still shown, and the watches follow the folder from then on.
TEST(FollowFolderOnceHeld, AChangeMadeWhileTheWatchesWereHeldIsShownOnceTheyGo) {
  testing::TempTree tree;
  tree.Folder("songs");
  tree.File("songs/b.mid");
  SetDrives({});
  tree.Enter("songs");
  auto held = std::make_unique<FolderWatch::Hold>();
  TFileListBox files;
  files.setMask("*.mid");
  TDirectoryListBox folders;
  ASSERT_EQ(files.ItemsCount(), 1);
  tree.File("songs/a.mid");
  tree.Folder("songs/new");
  held.reset();
  ASSERT_TRUE(Eventually([&] { return files.ItemsCount() == 2; })) << files.ItemsCount();
  ASSERT_TRUE(Eventually([&] { return Names(folders).back() == "new"; }));
  tree.File("songs/c.mid");
  ASSERT_TRUE(Eventually([&] { return files.ItemsCount() == 3; })) << files.ItemsCount();
  EXPECT_EQ(Names(files), (std::vector<std::string>{"a.mid", "b.mid", "c.mid"}));
}

}  // namespace
}  // namespace tessivo
