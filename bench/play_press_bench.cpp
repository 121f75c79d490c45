// How long a press of Play holds the GUI thread, on the largest song, in the window as the
// program makes it (offscreen, its own folder and configuration), split into the parts that
// run there: the analysis with the text list and the rows, the player's Open, the rest.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "analysis.h"
#include "application.h"
#include "form1.h"
#include "generated_song.h"
#include "private_sound_server.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Deliver() {
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir folder;
  const std::string root = folder.path().toStdString();
  // Nothing of the user's: configuration and settings file live in the benchmark's folder.
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::filesystem::current_path(root);
  // The built-in synthesizer needs a sound server to take Play; a private one keeps the
  // user's sound out of it and lets a machine without a server measure too.
  tessivo::bench::PrivateSoundServer server;
  if (!server.Start(root, "tessivo_bench")) {
    std::printf("the PulseAudio server did not start (are pulseaudio and pactl installed?)\n");
    return 1;
  }
  const tessivo::testing::Bytes song = tessivo::testing::GenerateSong(24, 85'000, 400);
  const std::string path = root + "/largest.mid";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));

  QApplication qt(argc, argv);
  tessivo::TApplication application;
  application.Initialize();
  tessivo::TForm1* form = nullptr;
  application.CreateForm(form);
  form->DirectoryListBox1->SetDirectory(root);
  form->FileListBox1->SetDirectory(root);
  form->FileListBox1->SetItemIndex(0);

  // A user presses Play once the window has been up for a moment.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  constexpr int kPresses = 9;
  std::vector<double> press, load, open;
  for (int i = 0; i < kPresses; ++i) {
    QElapsedTimer timer;
    timer.start();
    form->MediaPlayer1->Click(tessivo::btPlay);
    Deliver();
    press.push_back(timer.nsecsElapsed() / 1e6);

    timer.restart();
    tessivo::LoadSong(path.c_str());
    load.push_back(timer.nsecsElapsed() / 1e6);
    timer.restart();
    form->MediaPlayer1->Open();
    open.push_back(timer.nsecsElapsed() / 1e6);
    Deliver();
  }
  std::printf("song: %zu bytes; median of %d presses\n", song.size(), kPresses);
  std::printf("press of Play, GUI thread: %7.1f ms (first %.1f ms)\n", Median(press), press[0]);
  std::printf("  analysis, text, rows:    %7.1f ms\n", Median(load));
  std::printf("  player's Open:           %7.1f ms\n", Median(open));
  form->close();
  return 0;
}
