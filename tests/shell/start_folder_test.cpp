// Where the player starts, with and without the launcher's option. Every test runs in a folder
// tree of its own, with HOME and XDG_CONFIG_HOME pointing into it.
#include "start_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scoped_environment.h"
#include "temp_tree.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;

// A null pointer stands for a variable that is not set and "" for one that is set but empty. An
// empty folder is the expected result when neither variable yields an absolute path.
struct ConfigFolderCase {
  const char* name;
  const char* xdg_config_home;
  const char* home;
  const char* folder;
};

class ConfigFolderTest : public ::testing::TestWithParam<ConfigFolderCase> {};

// Both values are passed in as arguments, so the table runs without touching the process
// environment.
TEST_P(ConfigFolderTest, FollowsTheBaseDirectoryRules) {
  const ConfigFolderCase& c = GetParam();
  EXPECT_EQ(ConfigFolder(c.xdg_config_home, c.home), c.folder);
}

// The rows walk down the order of choice: an absolute XDG_CONFIG_HOME, then .config under an
// absolute HOME, then nothing. Slashes at the end go before the name is joined on, so
// "/x/config//" gives "/x/config/tessivo", and "/" gives "/tessivo" rather than "//tessivo".
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFolderTest,
    ::testing::Values(
        ConfigFolderCase{"XdgConfigHomeFirst", "/x/config", "/home/u", "/x/config/tessivo"},
        ConfigFolderCase{"TrailingSlashesDropped", "/x/config//", "/home/u", "/x/config/tessivo"},
        ConfigFolderCase{"XdgAtTheRoot", "/", "/home/u", "/tessivo"},
        ConfigFolderCase{"UnsetXdgMeansDotConfig", nullptr, "/home/u", "/home/u/.config/tessivo"},
        ConfigFolderCase{"EmptyXdgMeansDotConfig", "", "/home/u/", "/home/u/.config/tessivo"},
        ConfigFolderCase{"RelativeXdgIsIgnored", "config", "/home/u", "/home/u/.config/tessivo"},
        ConfigFolderCase{"HomeAtTheRoot", nullptr, "/", "/.config/tessivo"},
        ConfigFolderCase{"RelativeHomeNamesNothing", "config", "home", ""},
        ConfigFolderCase{"NothingSet", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lists start with the program name and leave out the null pointer that ends argv; the test
// adds that itself.
struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  bool found;
  std::vector<std::string> rest;
};

class TakeOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(TakeOptionTest, RemovesTheOptionAndKeepsTheRestInOrder) {
  const OptionCase& c = GetParam();
  // TakeOption gets writable char pointers, so the test works on a copy of the case. The pointers
  // lead into these strings: storage must not grow or go away before the last check.
  std::vector<std::string> storage = c.arguments;
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(storage.size());

  // argc is changed by the call as well as argv. In EveryCopyTaken it goes in as 4 and has to come
  // out as 2.
  EXPECT_EQ(TakeOption(argc, argv.data(), kSettingsInConfigFolderOption), c.found);
  // Fatal on purpose: the loop below indexes c.rest up to argc, and a count that is too large
  // would read past its end.
  ASSERT_EQ(argc, static_cast<int>(c.rest.size()));
  for (int i = 0; i < argc; ++i) EXPECT_EQ(argv[i], c.rest[i]) << "argument " << i;
  // The closing null has to move down with the arguments: with two of four taken it belongs at
  // argv[2].
  EXPECT_EQ(argv[argc], nullptr);
}

// A std::string, so that the table can append "=no" to it.
const std::string kOption(kSettingsInConfigFolderOption);

// What follows "--" is a file name even when spelled like the option, so there the option is
// neither found nor removed.
INSTANTIATE_TEST_SUITE_P(
    Table, TakeOptionTest,
    ::testing::Values(
        OptionCase{"Absent", {"tessivo", "song.mid"}, false, {"tessivo", "song.mid"}},
        OptionCase{"ProgramNameAlone", {"tessivo"}, false, {"tessivo"}},
        OptionCase{"TakenWhereverItStands",
                   {"tessivo", "--new-window", kOption, "song.mid"},
                   true,
                   {"tessivo", "--new-window", "song.mid"}},
        OptionCase{
            "EveryCopyTaken", {"tessivo", kOption, "a.mid", kOption}, true, {"tessivo", "a.mid"}},
        OptionCase{"AfterDoubleDashAFileName",
                   {"tessivo", "--", kOption},
                   false,
                   {"tessivo", "--", kOption}},
        OptionCase{
            "OnlyTheWholeWord", {"tessivo", kOption + "=no"}, false, {"tessivo", kOption + "=no"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The mask keeps the permission, set-id and sticky bits and drops the file type. If stat fails,
// the test is marked as failed and the zeroed struct gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Puts each test in an empty home folder with a known umask. Members are built in the order of
// their declaration, and that order matters: home_ needs tree_, and the HOME variable needs home_.
// Destruction runs the other way, so the environment objects go before the tree they point into.
class EnterFolderTest : public ::testing::Test {
 protected:
  // With umask 022 a folder made with mode 0777 would come out as 0755, so the 0700 expected below
  // can only come from EnterFolder.
  EnterFolderTest()
      : home_(tree_.Folder("home")),
        home_variable_("HOME", home_.c_str()),
        config_variable_("XDG_CONFIG_HOME", nullptr),
        old_mask_(::umask(022)) {
    tree_.Enter("home");
  }
  // The umask belongs to the whole process and would otherwise carry over into later tests.
  ~EnterFolderTest() override { ::umask(old_mask_); }

  testing::TempTree tree_;
  std::string home_;
  ScopedEnvironment home_variable_;
  ScopedEnvironment config_variable_;
  mode_t old_mask_;
};

TEST_F(EnterFolderTest, MissingFoldersAreMadeForTheUserOnlyAndEntered) {
  const std::string folder = tree_.Path("config/deeper/tessivo");
  std::string why_not;
  ASSERT_TRUE(EnterFolder(folder, why_not)) << why_not;
  // current_path() returns the path with symbolic links resolved, so this comparison also needs a
  // tree whose own path holds none.
  EXPECT_EQ(fs::current_path(), folder);
  // The parents are checked too, not just the last folder: all three were missing.
  for (const char* part : {"config", "config/deeper", "config/deeper/tessivo"})
    EXPECT_EQ(ModeOf(tree_.Path(part)), 0700u) << part;
}

TEST_F(EnterFolderTest, AFolderThatIsThereKeepsItsModeAndItsSettings) {
  const std::string folder = tree_.Folder("config/tessivo");
  ::chmod(folder.c_str(), 0755);
  // Eight bytes, the size checked at the end to show that the file was not emptied.
  tree_.File("config/tessivo/kelv.cfg", "settings");
  std::string why_not;
  ASSERT_TRUE(EnterFolder(folder, why_not)) << why_not;
  EXPECT_EQ(fs::current_path(), folder);
  EXPECT_EQ(ModeOf(folder), 0755u);
  EXPECT_EQ(fs::file_size(folder + "/kelv.cfg"), 8u);
}

// A file at the last part of the path fails on entering, a file at a parent fails on creating. In
// both cases the message names the whole folder asked for, not the part that is in the way.
TEST_F(EnterFolderTest, AFileInTheWayLeavesTheWorkingDirectoryAndSaysWhere) {
  struct Case {
    const char* file;
    const char* folder;
    const char* said;
  };
  for (const Case& c : {Case{"config/tessivo", "config/tessivo", "cannot enter "},
                        Case{"config", "config/tessivo", "cannot create "}}) {
    // A tree for each case: the first needs config to be a folder, the second needs it to be a
    // file.
    testing::TempTree tree;
    tree.File(c.file, "not a folder");
    const std::string folder = tree.Path(c.folder);
    std::string why_not;
    EXPECT_FALSE(EnterFolder(folder, why_not)) << c.file;
    EXPECT_EQ(fs::current_path(), home_) << c.file;
    EXPECT_NE(why_not.find(c.said + folder + ": "), std::string::npos) << why_not;
  }
}

// The empty name is what ConfigFolder returns when neither variable is usable.
TEST_F(EnterFolderTest, NoFolderNamedIsRefusedWithAReason) {
  std::string why_not;
  EXPECT_FALSE(EnterFolder("", why_not));
  EXPECT_EQ(fs::current_path(), home_);
  EXPECT_FALSE(why_not.empty());
}

TEST_F(EnterFolderTest, TheConfigFolderComesFromXdgConfigHome) {
  // Covers the fixture's setting until the end of this test. Neither xdg nor xdg/tessivo exists
  // yet, so the call has to make both.
  ScopedEnvironment config("XDG_CONFIG_HOME", tree_.Path("xdg").c_str());
  EnterConfigFolder();
  EXPECT_EQ(fs::current_path(), tree_.Path("xdg/tessivo"));
}

TEST_F(EnterFolderTest, WithoutXdgConfigHomeTheConfigFolderIsInTheHomeFolder) {
  EnterConfigFolder();
  EXPECT_EQ(fs::current_path(), home_ + "/.config/tessivo");
}

// EnterConfigFolder returns nothing, so a failure shows only in the text on stderr and in the
// unchanged working directory.
TEST_F(EnterFolderTest, AConfigFolderThatCannotBeMadeIsReportedAndTheStartFolderKept) {
  tree_.File("xdg", "not a folder");
  ScopedEnvironment config("XDG_CONFIG_HOME", tree_.Path("xdg").c_str());
  ::testing::internal::CaptureStderr();
  EnterConfigFolder();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(fs::current_path(), home_);
  EXPECT_NE(said.find("tessivo: cannot create " + tree_.Path("xdg/tessivo")), std::string::npos)
      << said;
}

}  // namespace
}  // namespace tessivo
