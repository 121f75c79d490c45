// Entering a folder of very many songs with the window's two lists shown, as a user who opens
// a big collection meets it: how long the event loop is away at the longest (each turn timed by
// a zero timer, the lists painted offscreen or on a display) and how long until the file list
// is complete; the goal is no turn longer than 100 ms. The folder is made in a temporary
// folder of its own (on /dev/shm when there is one) and removed after.
//
//   folder_fill_bench [FILES]        (default 1,000,000)

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "directory_list_box.h"
#include "file_list_box.h"

namespace {

namespace fs = std::filesystem;
constexpr double kGoalMs = 100;

std::string MakeFolder(int files) {
  const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path root = base / ("tessivo-fill-" + std::to_string(::getpid()));
  fs::create_directories(root / "songs" / "sub");
  char name[32];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "song%07d.mid", i);
    const int fd = ::openat(AT_FDCWD, (root / "songs" / name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) ::close(fd);
  }
  return root.string();
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string root = MakeFolder(files);
  fs::current_path(root);
  int toolkit_argc = 1;
  QApplication qt(toolkit_argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* folders = new tessivo::TDirectoryListBox;
  auto* songs = new tessivo::TFileListBox;
  songs->setMask("*.mid");
  layout->addWidget(folders);
  layout->addWidget(songs);
  folders->OnChange = [&] { songs->SetDirectory(folders->Directory()); };
  window.resize(400, 600);
  window.show();
  qt.processEvents();

  QElapsedTimer clock;
  qint64 last = 0, longest = 0, complete = -1;
  QTimer turns;
  turns.setInterval(0);
  QObject::connect(&turns, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    if (complete < 0 && songs->IsComplete() && songs->ItemsCount() == files) complete = now;
    if (complete >= 0 && now - complete > 300'000'000) qt.quit();
  });
  clock.start();
  turns.start();
  QTimer::singleShot(0, [&] {
    last = clock.nsecsElapsed();
    folders->SetDirectory(root + "/songs");  // as a double-click on the folder does
    longest = std::max(longest, clock.nsecsElapsed() - last);
    last = clock.nsecsElapsed();
  });
  qt.exec();
  std::printf("folder of %d songs: longest turn of the event loop %.1f ms, list complete after "
              "%.0f ms\n",
              files, longest / 1e6, complete / 1e6);
  std::printf("  longest turn / goal (%.0f ms): %.2f; goal: at most 1\n", kGoalMs,
              longest / 1e6 / kGoalMs);
  fs::current_path("/");
  fs::remove_all(root);
  return 0;
}
