/*
 * Checks the list of drives, which here are folder roots rather than letters, and the lookups made
 * from it; the list is shared by the whole process, so a test sets or refreshes it before asking
 * anything.
 */
#include "drives.h"

#include <gtest/gtest.h>
#include <QDir>

#include "temp_tree.h"

namespace tessivo {
namespace {

TEST(DriveOf, IsTheLongestListedRootThatHoldsThePathByWholeParts) {
  SetDrives({"/media/u/USB", "/home/u", "/media/u/USB2"});
  struct Case {
    const char* path;
    const char* drive;
  };
  // "/home/user" begins with the text "/home/u" but not with it as a whole part, so it falls to
  // "/"; in the same way "/media/u/USB2/a" must not go to "/media/u/USB".
  for (const Case& c :
       {Case{"/home/u", "/home/u"}, Case{"/home/u/midi/x", "/home/u"}, Case{"/home/user", "/"},
        Case{"/media/u/USB2/a", "/media/u/USB2"}, Case{"/media/u/USB/a", "/media/u/USB"},
        Case{"/etc", "/"}, Case{"/", "/"}}) {
    EXPECT_EQ(DriveOf(c.path), c.drive) << c.path;
  }
}

TEST(SetDrives, PutsTheRootFirstOnceAndDropsDuplicates) {
  SetDrives({"/home/u/", "/", "/home/u", "/mnt/disk"});
  EXPECT_EQ(Drives(), (std::vector<std::string>{"/", "/home/u", "/mnt/disk"}));
}

TEST(DriveOfLetter, PrefersTheGivenDriveAndKnowsNoOtherLetters) {
  SetDrives({"/home/u", "/mnt/disk"});
  EXPECT_EQ(DriveOfLetter('/'), "/");
  EXPECT_EQ(DriveOfLetter('/', "/mnt/disk"), "/mnt/disk");
  EXPECT_EQ(DriveOfLetter('C'), "");
  EXPECT_EQ(DriveOfLetter('\0'), "");
}

TEST(DriveFolder, IsTheLastFolderVisitedWhileItExistsOtherwiseTheRoot) {
  testing::TempTree tree;
  const std::string drive = tree.Folder("drive");
  SetDrives({drive});
  EXPECT_EQ(DriveFolder(drive), drive);
  const std::string deep = tree.Folder("drive/a/b");
  RememberFolder(deep);
  EXPECT_EQ(DriveFolder(drive), deep);
  // Takes the remembered drive/a/b away with its parent, so the answer has to fall back to the
  // drive's root.
  std::filesystem::remove_all(tree.Path("drive/a"));
  EXPECT_EQ(DriveFolder(drive), drive);
}

TEST(RefreshDrives, ListsTheRootAndTheHomeFolder) {
  RefreshDrives();
  ASSERT_GE(Drives().size(), 2u);
  EXPECT_EQ(Drives()[0], "/");
  EXPECT_EQ(Drives()[1], QDir::homePath().toStdString());
}

}  // namespace
}  // namespace tessivo
