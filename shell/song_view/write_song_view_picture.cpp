// Draws the song view as it stands a few seconds into a small song of its own (a tune, its
// words, chords, bass and drums) and saves the picture: the README's screenshot.
//   tessivo-song-view-picture OUT.png [SECONDS]
#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "media_player.h"
#include "picture_tune.h"
#include "song_view_window.h"
#include "virtual_device.h"

namespace {

using namespace tessivo;
using picture::Tune;
using testing::Bytes;

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform as the QApplication is made, so this has to come first; a platform set
  // by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessivo-song-view-picture OUT.png [SECONDS]\n");
    return 2;
  }
  // By default 0.7 s into the third line, where the strings and the electric piano have joined in.
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.3;
  // Holds the song and the view's settings file, and is removed with both at the end. Declared
  // before the player and the view, it outlives them.
  QTemporaryDir folder;
  const std::string song = folder.filePath("tune.mid").toStdString();
  const Bytes bytes = Tune();
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // player opens it.
  std::ofstream(song, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  // Shared with the player, so that the loop below can move the device's time on.
  auto device = std::make_shared<VirtualDevice>();
  TMediaPlayer player;
  player.SetDeviceSource([device] { return device; });
  player.SetFileName(song);
  player.Open();
  player.Play();
  SongViewWindow view(&player, nullptr, folder.filePath("player.conf"));
  view.Open();
  view.resize(1000, 560);
  QApplication::processEvents();
  // Played up to there in frames, so that the meters show what has just sounded.
  const auto target = static_cast<std::int64_t>(seconds * 1e6);
  for (std::int64_t at = 0; at < target; at += 16'667) {
    // The last step is cut to end exactly at the target: 10.3 s is 617 full steps and one of
    // 16,461 microseconds.
    device->Advance(std::min<std::int64_t>(16'667, target - at));
    view.Frame();
  }
  QApplication::processEvents();
  if (!view.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
