/*
 * Starts the main window, works its folder and file lists, closes it, and compares the settings
 * file with the exact bytes expected. Settings are read while the window is created, so a test
 * that restores something writes the file before it calls Create(). Closing writes the record back
 * to the start folder, where Saved() picks it up. The tests share a songs folder beside the start
 * folder, so a path that comes from the record can be told from the default one.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <QLabel>

#include "folders.h"
#include "form_fixture.h"
#include "song_state.h"

namespace tessivo {
namespace {

using testing::ReadBytes;
using testing::RecordBytes;

// The songs folder holds two songs and a text file, the start folder one song. The file list
// counts second.MID despite its capitals and leaves readme.txt out, so songs shows 2 items and
// second.MID has index 1.
class StoreSettingsTest : public testing::FormTest {
 protected:
  StoreSettingsTest() {
    songs_ = tree_.Folder("songs");
    tree_.File("songs/first.mid");
    tree_.File("songs/second.MID");
    tree_.File("songs/readme.txt");
    tree_.File("start/here.mid");
  }

  std::string Saved() const { return ReadBytes(start_ + "/kelv.cfg"); }

  std::string songs_;
};

TEST_F(StoreSettingsTest, WithoutASettingsFileTheListsShowTheStartFolder) {
  TForm1* form = Create();
  EXPECT_EQ(form->DirectoryListBox1->Directory(), start_);
  EXPECT_EQ(form->FileListBox1->Directory(), start_);
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 1);
  // Index -1 means that no file is selected, even though here.mid is listed.
  EXPECT_EQ(form->FileListBox1->ItemIndex(), -1);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(StoreSettingsTest, ClosingWritesTheRecordByteForByteOwnerOnly) {
  TForm1* form = Create();
  // The folder comes first: the file list follows it through the change event, and index 1 then
  // counts within songs.
  form->DirectoryListBox1->SetDirectory(songs_);
  form->FileListBox1->SetItemIndex(1);
  form->close();

  EXPECT_EQ(Saved(), RecordBytes(songs_, '/', '/', '/', songs_, songs_ + "/second.MID"));
  struct stat status {};
  ASSERT_EQ(::stat((start_ + "/kelv.cfg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Song is global and outlives the window, so closing must leave no buffer behind in it.
  EXPECT_EQ(Song.MidiFileBuffer, nullptr);
}

TEST_F(StoreSettingsTest, NothingSelectedSavesAnEmptyFileName) {
  TForm1* form = Create();
  form->close();
  EXPECT_EQ(Saved(), RecordBytes(start_, '/', '/', '/', start_, ""));
}

TEST_F(StoreSettingsTest, TheFileGoesToTheStartFolderWhereverTheListsWent) {
  TForm1* form = Create();
  form->DirectoryListBox1->SetDirectory(songs_);
  // Choosing a folder also moves the current directory. Without this precondition the test could
  // not tell a save to the start folder from one to wherever the process happens to be.
  ASSERT_EQ(CurrentDirectory(), songs_);
  form->close();
  EXPECT_FALSE(Exists(songs_ + "/kelv.cfg"));
  EXPECT_EQ(Saved().size(), 10'240u);
}

TEST_F(StoreSettingsTest, TheSavedFolderAndFileAreRestoredAndTheFileIsNotPlayed) {
  // The record holds the folder list's path, three separators, the file list's path and the
  // selected file, in that order.
  WriteSettings(start_, RecordBytes(songs_, '/', '/', '/', songs_, songs_ + "/second.MID"));
  TForm1* form = Create();
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_EQ(form->DirectoryListBox1->Directory(), songs_);
  EXPECT_EQ(form->FileListBox1->Directory(), songs_);
  EXPECT_EQ(form->FileListBox1->ItemIndex(), 1);
  EXPECT_EQ(form->FileListBox1->FileName(), songs_ + "/second.MID");
  EXPECT_TRUE(form->Panel1->text().isEmpty());
  form->close();
  // Closing without a change has to reproduce the record that was read.
  EXPECT_EQ(Saved(), RecordBytes(songs_, '/', '/', '/', songs_, songs_ + "/second.MID"));
}

TEST_F(StoreSettingsTest, TheSelectorShowsTheDriveOfTheRestoredFolder) {
  const std::string usb = tree_.Folder("usb");
  tree_.Folder("usb/midi");
  SetDrives({start_, usb});
  // The saved folder lies below the drive, so the selector has to find usb from a longer path;
  // start_ stands first in the list and would show if it did not.
  WriteSettings(start_, RecordBytes(usb + "/midi", '/', '/', '/', usb + "/midi", ""));
  TForm1* form = Create();
  EXPECT_EQ(form->DriveComboBox1->Drive(), usb);
  EXPECT_EQ(form->DirectoryListBox1->Directory(), usb + "/midi");
}

TEST_F(StoreSettingsTest, ASavedFolderThatIsGoneShowsTheSystemsErrorAndTheWindowWorks) {
  const std::string gone = tree_.Path("gone");
  WriteSettings(start_, RecordBytes(gone, '/', '/', '/', gone, gone + "/x.mid"));
  TForm1* form = Create();
  // Fatal, because the next lines index the first box.
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, gone + ": No such file or directory");
  EXPECT_EQ(boxes_.Shown()[0].buttons, 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->DirectoryListBox1->Directory(), start_);
  EXPECT_EQ(form->FileListBox1->Directory(), start_);
  for (QLabel* panel : {form->Panel5, form->Panel20}) EXPECT_TRUE(panel->text().isEmpty());
  // The rest of the creation was skipped, not the window: it goes on working.
  form->DirectoryListBox1->SetDirectory(songs_);
  EXPECT_EQ(form->FileListBox1->ItemsCount(), 2);
}

// The folder is restored before the file, so a missing file costs only the selection.
TEST_F(StoreSettingsTest, ASavedFileThatIsGoneShowsTheListsErrorAndTheSavedFolder) {
  const std::string gone = songs_ + "/deleted.mid";
  WriteSettings(start_, RecordBytes(songs_, '/', '/', '/', songs_, gone));
  TForm1* form = Create();
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "Invalid file name - " + gone);
  EXPECT_EQ(form->FileListBox1->Directory(), songs_);
  EXPECT_EQ(form->FileListBox1->ItemIndex(), -1);
}

// The file ends right after the first path and its null byte, so there is no second folder or file
// name to read.
TEST_F(StoreSettingsTest, AShortFileRestoresWhatItHolds) {
  // Only the folder list's field: the file list follows it through the change event.
  WriteSettings(start_, songs_ + std::string(1, '\0'));
  TForm1* form = Create();
  EXPECT_TRUE(boxes_.Shown().empty());
  EXPECT_EQ(form->DirectoryListBox1->Directory(), songs_);
  EXPECT_EQ(form->FileListBox1->Directory(), songs_);
  EXPECT_EQ(form->FileListBox1->ItemIndex(), -1);
}

TEST_F(StoreSettingsTest, AnEmptyFileOrATextWithoutItsEndRestoresNothing) {
  // The second input has the full length of a record but not one null byte, so no text in it ever
  // ends.
  for (const std::string& bytes : {std::string(), std::string(10'240, 'a')}) {
    WriteSettings(start_, bytes);
    TForm1* form = Create();
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(form->DirectoryListBox1->Directory(), start_);
    EXPECT_EQ(form->FileListBox1->Directory(), start_);
  }
}

TEST_F(StoreSettingsTest, APathTooLongForItsFieldIsSavedEmpty) {
  // Each round adds 101 bytes, a slash and a 100-letter name, until the whole path has at least
  // 1,024 bytes.
  std::string deep = "songs";
  while (tree_.Path(deep).size() <= 1'023) deep += "/" + std::string(100, 'd');
  const std::string folder = tree_.Folder(deep);
  tree_.File(deep + "/long.mid");
  TForm1* form = Create();
  form->DirectoryListBox1->SetDirectory(folder);
  form->FileListBox1->SetItemIndex(0);
  form->close();
  // The paths are saved empty rather than cut short, since a cut path would name some other
  // folder; the separators are still written.
  EXPECT_EQ(Saved(), RecordBytes("", '/', '/', '/', "", ""));
}

using StoreSettingsDeathTest = StoreSettingsTest;

// The child closes the window under a file-size limit smaller than the record: it lives, says
// that the settings were not saved, and leaves the old file alone.
TEST_F(StoreSettingsDeathTest, ASaveOverTheFileSizeLimitSaysSoAndKeepsTheOldFile) {
  // Runs in a child process because the lowered limit and _Exit would end the whole test run. The
  // old record is written before the limit drops to 4,096 bytes, well under the 10,240 that
  // closing wants to write. Going over the limit raises SIGXFSZ, which kills a process by default,
  // so exit code 0 also proves that the signal did not. _Exit runs no destructors, hence the tree
  // is removed by hand.
  EXPECT_EXIT(
      {
        const std::string old = RecordBytes(songs_, '/', '/', '/', songs_, "");
        WriteSettings(start_, old);
        TForm1* form = Create();
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4'096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        form->close();
        // here.mid and kelv.cfg, no temporary file beside them.
        const bool kept =
            Saved() == old && std::distance(std::filesystem::directory_iterator(start_),
                                            std::filesystem::directory_iterator()) == 2;
        std::filesystem::remove_all(tree_.Path());
        std::_Exit(kept ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "the settings were not saved in .*/kelv.cfg: File too large");
}

}  // namespace
}  // namespace tessivo
