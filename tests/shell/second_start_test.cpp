// The program started twice on the private bus, as a user starts it from a terminal or a file
// manager: the second start hands its folder to the first window and ends, unless it asks for
// a window of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <signal.h>

#include "child_process.h"
#include "form_fixture.h"
#include "mpris_client.h"
#include "scoped_environment.h"
#include "temp_tree.h"
#include "termination.h"

namespace tessivo {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::MprisClient;

class SecondStart : public ::testing::Test {
 protected:
  SecondStart()
      : home_("HOME", tree_.Folder("home").c_str()),
        config_("XDG_CONFIG_HOME", tree_.Folder("config").c_str()),
        runtime_("XDG_RUNTIME_DIR", tree_.Folder("runtime").c_str()),
        platform_("QT_QPA_PLATFORM", "offscreen") {
    std::filesystem::permissions(tree_.Path("runtime"), std::filesystem::perms::owner_all);
    tree_.File("songs/a.mid", "");
    tree_.File("songs/b.mid", "");
    tree_.Folder("first");
    tree_.Folder("second");
  }

  void SetUp() override {
    if (!testing::WhyNoPrivateBus().empty()) GTEST_SKIP() << testing::WhyNoPrivateBus();
  }

  // Starts the program in `folder` of the tree.
  void Start(ChildProcess& program, std::string_view folder,
             std::vector<std::string> arguments = {}) {
    tree_.Enter(folder);
    arguments.insert(arguments.begin(), TESSIVO_PROGRAM);
    ASSERT_TRUE(program.Start(arguments));
  }

  bool NameAppears(MprisClient& client, const QString& name) {
    return testing::ProcessUntil([&] { return client.NameHasOwner(name); }, 20'000);
  }

  // The folder the window listed when it closed, from the settings file it wrote.
  std::string ListedFolder(std::string_view start_folder) {
    const std::string record = testing::ReadBytes(tree_.Path(start_folder) + "/kelv.cfg");
    if (record.size() != 10'240u) return "(no settings file)";
    return record.substr(0, record.find('\0'));
  }

  testing::TempTree tree_;
  testing::ScopedEnvironment home_;
  testing::ScopedEnvironment config_;
  testing::ScopedEnvironment runtime_;
  testing::ScopedEnvironment platform_;
};

TEST_F(SecondStart, HandsItsFolderToTheWindowAlreadyOpenAndEnds) {
  ChildProcess first;
  Start(first, "first");
  MprisClient client;
  ASSERT_TRUE(NameAppears(client, QString::fromLatin1(kMprisServiceName)));
  EXPECT_FALSE(client.PlayerProperty("CanGoNext").toBool());  // its own folder is empty

  ChildProcess second;
  Start(second, "second", {"../songs"});  // relative to where the second start runs
  EXPECT_EQ(second.WaitFor(20s), 0);
  // The first window lists the folder now: two songs, none chosen yet.
  EXPECT_TRUE(client.PlayerProperty("CanGoNext").toBool());

  EXPECT_EQ(client.Root("Quit").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(first.WaitFor(20s), 0);
  EXPECT_EQ(ListedFolder("first"), tree_.Path("songs"));
  EXPECT_FALSE(std::filesystem::exists(tree_.Path("second/kelv.cfg")));
}

TEST_F(SecondStart, WithNewWindowOpensAWindowOfItsOwn) {
  ChildProcess first;
  Start(first, "first");
  MprisClient client;
  ASSERT_TRUE(NameAppears(client, QString::fromLatin1(kMprisServiceName)));

  ChildProcess second;
  Start(second, "second", {"--new-window", "../songs"});
  const QString second_name =
      QString::fromLatin1(kMprisServiceName) + QStringLiteral(".instance%1").arg(second.Pid());
  ASSERT_TRUE(NameAppears(client, second_name));
  MprisClient second_client(second_name);
  EXPECT_TRUE(second_client.PlayerProperty("CanGoNext").toBool());
  EXPECT_FALSE(client.PlayerProperty("CanGoNext").toBool());  // the first window is as it was

  EXPECT_EQ(second_client.Root("Quit").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(second.WaitFor(20s), 0);
  EXPECT_EQ(client.Root("Quit").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(first.WaitFor(20s), 0);
  EXPECT_EQ(ListedFolder("second"), tree_.Path("songs"));
  EXPECT_EQ(ListedFolder("first"), tree_.Path("first"));
}

// "tessivo -style Fusion" was refused: the toolkit's options are its own again. The platform
// named on the command line wins over the environment's, which has no display here.
TEST_F(SecondStart, TheToolkitTakesItsStandardOptions) {
  testing::ScopedEnvironment no_display("QT_QPA_PLATFORM", "xcb");
  testing::ScopedEnvironment display("DISPLAY", ":99999");
  ChildProcess program;
  Start(program, "first", {"-platform", "offscreen", "-style", "Fusion", "../songs"});
  MprisClient client;
  ASSERT_TRUE(NameAppears(client, QString::fromLatin1(kMprisServiceName)));
  EXPECT_TRUE(client.PlayerProperty("CanGoNext").toBool());  // and the path is the program's
  EXPECT_EQ(client.Root("Quit").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(program.WaitFor(20s), 0);
}

// A signal while the start's message box was up freed the song and left the window up; once
// the process outlived its window and kept the bus name, so that the next start went to it.
class SignalAtTheStart : public SecondStart, public ::testing::WithParamInterface<int> {};

TEST_P(SignalAtTheStart, ASignalWhileAMessageBoxIsOpenEndsTheProgramWithinItsDeadline) {
  for (const bool with_box : {false, true}) {
    SCOPED_TRACE(with_box ? "with the box of a song that is not there" : "idle");
    ChildProcess program;
    // A song that is not there: its message box is up before the window's event loop begins.
    Start(program, "first",
          with_box ? std::vector<std::string>{"../gone.mid"} : std::vector<std::string>{});
    MprisClient client;
    ASSERT_TRUE(NameAppears(client, QString::fromLatin1(kMprisServiceName)));
    std::this_thread::sleep_for(300ms);  // the box is up by now
    std::filesystem::remove(tree_.Path("first/kelv.cfg"));
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(program.Pid(), GetParam()), 0);
    EXPECT_EQ(program.WaitFor(kTerminationDeadline + 500ms), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, kTerminationDeadline);
    EXPECT_EQ(ListedFolder("first"), tree_.Path("first"));  // closed as the close button does
    EXPECT_TRUE(testing::ProcessUntil(
        [&] { return !client.NameHasOwner(QString::fromLatin1(kMprisServiceName)); }, 5'000));
  }
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, SignalAtTheStart, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace tessivo
