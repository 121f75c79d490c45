// The window started as the desktop's launcher starts it: in the home folder, with the option
// that moves the settings file into the configuration folder.
#include <filesystem>

#include "form_fixture.h"
#include "scoped_environment.h"
#include "start_folder.h"

namespace tessivo {
namespace {

// HOME and XDG_CONFIG_HOME point into the test's tree; the window starts in its home folder.
class StartFolderWindowTest : public testing::FormTest {
 protected:
  StartFolderWindowTest()
      : home_(tree_.Folder("home")),
        config_(tree_.Path("config")),
        home_variable_("HOME", home_.c_str()),
        config_variable_("XDG_CONFIG_HOME", config_.c_str()) {
    tree_.Enter("home");
  }

  void StartFromTheLauncher() {
    EnterConfigFolder();
    app_.Initialize();
    app_.CreateForm(form_);
  }

  std::string home_;
  std::string config_;
  testing::ScopedEnvironment home_variable_;
  testing::ScopedEnvironment config_variable_;
};

TEST_F(StartFolderWindowTest, FromTheLauncherTheSettingsFileIsInTheConfigFolderNotInHome) {
  StartFromTheLauncher();
  EXPECT_EQ(std::string(StartDirectory.data()), config_ + "/tessivo");
  form_->close();

  EXPECT_EQ(testing::ReadBytes(config_ + "/tessivo/kelv.cfg").size(), 10'240u);
  EXPECT_FALSE(std::filesystem::exists(home_ + "/kelv.cfg"));
}

TEST_F(StartFolderWindowTest, TheLaunchersSettingsAreReadBackFromTheConfigFolder) {
  const std::string songs = tree_.Folder("songs");
  tree_.File("songs/b.mid");
  WriteSettings(config_ + "/tessivo",
                testing::RecordBytes(songs, '/', '/', '/', songs, songs + "/b.mid"));

  StartFromTheLauncher();
  EXPECT_EQ(form_->FileListBox1->Directory(), songs);
  EXPECT_EQ(form_->FileListBox1->FileName(), songs + "/b.mid");
}

}  // namespace
}  // namespace tessivo
