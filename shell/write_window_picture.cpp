// Draws the main window as it stands a few seconds into playing a small song of its own (rows,
// pictures, the standard's indicator and the player buttons), with the window's caption in a
// title bar above it, and saves the picture: the README's first screenshot. The window runs
// offscreen, in a folder of its own with its settings there, on a silent device the program
// drives, so the picture is the same on every machine.
//   tessivo-window-picture OUT.png [SECONDS]
#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "application.h"
#include "drives.h"
#include "form1.h"
#include "picture_tune.h"
#include "virtual_device.h"

namespace {

using namespace tessivo;

constexpr int kTitleBarHeight = 30;
constexpr std::int64_t kFrameMicros = 16'667;
constexpr int kFramesPerTick = 3;  // the window's timer, about every 50 ms

void WriteSong(const std::filesystem::path& path, const testing::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// News from the device takes two queued hops.
void Deliver() {
  for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
}

// The window's picture under a plain title bar with its caption, as a desktop shows it.
QImage WithTitleBar(QWidget& window) {
  const QPixmap client = window.grab();
  QImage picture(client.width(), client.height() + kTitleBarHeight, QImage::Format_RGB32);
  QPainter painter(&picture);
  painter.fillRect(0, 0, picture.width(), kTitleBarHeight, QColor(0x30, 0x34, 0x3a));
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, picture.width(), kTitleBarHeight), Qt::AlignCenter,
                   window.windowTitle());
  painter.drawPixmap(0, kTitleBarHeight, client);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessivo-window-picture OUT.png [SECONDS]\n");
    return 2;
  }
  const std::string out = std::filesystem::absolute(argv[1]).string();
  const double seconds = argc > 2 ? std::atof(argv[2]) : 9.3;
  QTemporaryDir home;
  // Nothing of the user's is read: the home, the configuration and the songs are the program's.
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication qt(qt_argc, argv);

  const std::filesystem::path songs = std::filesystem::path(home.path().toStdString()) / "Songs";
  std::filesystem::create_directories(songs);
  const testing::Bytes tune = picture::Tune();
  // A folder of a few songs; the one that plays is the tune.
  for (const char* name : {"Auld Lang Syne.mid", "Greensleeves.mid", "Scarborough Fair.mid",
                           "Twinkle.mid", "When the Saints.mid"}) {
    WriteSong(songs / name, tune);
  }
  std::filesystem::current_path(songs);
  SetDrives({});

  auto device = std::make_shared<VirtualDevice>();
  TApplication application;
  application.Initialize();
  TForm1* form = nullptr;
  application.CreateForm(form, {.device_source = [device] { return device; },
                                .player_choice_path = home.path() + "/config/tessivo/player.conf"});
  if (!form || application.ExitCode() != 0) return 1;
  form->Timer1->stop();  // the ticks are this program's, in step with the device
  Deliver();
  form->FileListBox1->SetItemIndex(3);
  TMediaPlayer* player = form->MediaPlayer1;
  // Play pressed as a user presses it, with the mouse.
  const QPointF play = player->ButtonRect(btPlay).center();
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, play, player->mapToGlobal(play), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
    QCoreApplication::sendEvent(player, &event);
  }
  const auto frames = static_cast<int>(seconds * 1e6 / kFrameMicros);
  for (int frame = 0; frame < frames; ++frame) {
    device->Advance(kFrameMicros);
    if (frame % kFramesPerTick == 0) {
      Deliver();
      form->Timer1Timer(form->Timer1);
    }
  }
  Deliver();
  QApplication::processEvents();
  if (!WithTitleBar(*form).save(QString::fromStdString(out))) {
    std::fprintf(stderr, "%s: cannot write\n", out.c_str());
    return 1;
  }
  return 0;
}
