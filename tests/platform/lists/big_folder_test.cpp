// Entering a folder of a million songs: the window goes on with its event loop while the
// lists fill, what needs the whole list waits for it, and the saved selection finds its file.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "directory_list_box.h"
#include "drives.h"
#include "file_list_box.h"

namespace tessivo {
namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 1'000'000;
// The window's goal for one turn of its event loop.
constexpr std::int64_t kLongestTurnNs = 100'000'000;

// Whether a folder's file system has room for `files` more files: a file system in memory has
// as many as its share of the memory allows, fewer than a million on a small machine.
bool RoomFor(const fs::path& folder, std::uint64_t files) {
  struct statvfs room {};
  return ::statvfs(folder.c_str(), &room) == 0 && room.f_favail > files;
}

// A folder of its own, in memory when the system has a place for that with room enough (a
// million files are made and removed there in seconds), removed after.
class MillionSongs {
 public:
  static constexpr int kRoomToSpare = 10'000;

  MillionSongs() {
    const fs::path base = fs::is_directory("/dev/shm") && RoomFor("/dev/shm", kSongs + kRoomToSpare)
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    root_ = base / ("tessivo-million-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "songs" / "inner");
    char name[32];
    for (int i = 0; i < kSongs; ++i) {
      std::snprintf(name, sizeof name, "song%07d.mid", i);
      const int fd = ::open((root_ / "songs" / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) {
        problem_ = (root_ / "songs" / name).string() + ": " + std::strerror(errno);
        return;
      }
      ::close(fd);
    }
  }
  ~MillionSongs() {
    std::error_code ignored;
    fs::current_path(root_.parent_path(), ignored);
    fs::remove_all(root_, ignored);
  }
  // Empty once every song is made.
  const std::string& Problem() const { return problem_; }
  std::string Root() const { return root_.string(); }
  std::string Songs() const { return (root_ / "songs").string(); }

 private:
  fs::path root_;
  std::string problem_;
};

// The time the GUI thread itself spends, whatever else the machine runs: a loaded machine
// stretches the wall-clock time of a turn, not the work done in it.
std::int64_t ThreadCpuNs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

TEST(BigFolder, AMillionSongsNeverHoldTheEventLoopAndTheSavedSelectionFindsItsFile) {
  MillionSongs folder;
  ASSERT_EQ(folder.Problem(), "") << "could not make the songs";
  SetDrives({});
  fs::current_path(folder.Root());
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* folders = new TDirectoryListBox;
  auto* songs = new TFileListBox;
  songs->setMask("*.mid");
  layout->addWidget(folders);
  layout->addWidget(songs);
  folders->OnChange = [&] { songs->SetDirectory(folders->Directory()); };
  window.resize(400, 600);
  window.show();
  QTest::qWait(50);

  std::int64_t last = ThreadCpuNs(), longest = 0;
  int turns = 0;
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] {
    const std::int64_t now = ThreadCpuNs();
    longest = std::max(longest, now - last);
    last = now;
    ++turns;
  });
  turn.start();

  const std::string saved = folder.Songs() + "/song0999998.mid";
  int next_pressed_at = -2;
  QTimer::singleShot(0, [&] {
    last = ThreadCpuNs();
    // As the settings are restored: the folder opened, the saved file selected.
    folders->SetDirectory(folder.Songs());
    songs->SetFileName(saved);
    EXPECT_FALSE(songs->IsComplete());
    EXPECT_EQ(songs->FileName(), saved);
    // A saved file that has gone is told at once.
    EXPECT_THROW(songs->SetFileName(folder.Songs() + "/gone.mid"), InvalidFileName);
    // Next, pressed before the list is in, steps from the saved file once it is.
    songs->WhenComplete(songs, [&] {
      next_pressed_at = songs->ItemIndex();
      songs->SetItemIndex(songs->ItemIndex() + 1);
    });
    longest = std::max(longest, ThreadCpuNs() - last);
    last = ThreadCpuNs();
  });
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return songs->IsComplete() && next_pressed_at != -2; }, 120'000));
  // The lines laid out and painted, a turn at a time.
  QTest::qWait(500);
  turn.stop();

  EXPECT_LT(longest, kLongestTurnNs)
      << "the event loop was held " << longest / 1'000'000 << " ms of the GUI thread's own time";
  EXPECT_GT(turns, 10);
  EXPECT_EQ(songs->ItemsCount(), kSongs);
  EXPECT_EQ(next_pressed_at, kSongs - 2);
  EXPECT_EQ(songs->ItemIndex(), kSongs - 1);
  EXPECT_EQ(songs->FileName(), folder.Songs() + "/song0999999.mid");
  EXPECT_TRUE(folders->findItems("inner", Qt::MatchEndsWith).size() == 1)
      << "the folder's subfolder is listed once its entries are read";
}

}  // namespace
}  // namespace tessivo
