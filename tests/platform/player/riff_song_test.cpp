// A RIFF MIDI file plays the song inside it, whether its events are built within Open or on
// the builder's thread.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>

#include "media_player.h"
#include "midi_fixture.h"
#include "riff_builder.h"
#include "virtual_device.h"

namespace tessivo {
namespace {

using testing::Bytes;

std::string Write(const QTemporaryDir& folder, const char* name, const Bytes& bytes) {
  const std::string path = folder.filePath(name).toStdString();
  // The temporary stream closes at the end of the statement, so the player finds a complete file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(RiffSong, PlaysTheSongInsideTheWrapperOnBothRoadsOfOpen) {
  const Bytes info = testing::RiffChunk("LIST", {'I', 'N', 'F', 'O'});
  // The LIST chunk stands before the data chunk, so the player has to step over it to find the
  // song.
  const Bytes file =
      testing::RiffForm("RMID", {info, testing::RiffChunk("data", testing::OneNoteSong(4800))});
  // The usual limit lets this small file be built within Open; a limit of 0 sends it to the
  // builder's thread. Both must end with the same song.
  for (const std::size_t in_place_limit : {TMediaPlayer::kBuildInPlaceBytes, std::size_t{0}}) {
    SCOPED_TRACE(in_place_limit);
    QTemporaryDir folder;
    auto device = std::make_shared<VirtualDevice>();
    TMediaPlayer player;
    player.SetDeviceSource([device] { return device; });
    player.SetBuildInPlaceLimit(in_place_limit);
    player.SetFileName(Write(folder, "song.rmi", file));
    player.Open();
    // Checked before any event is delivered, so on the builder's road too the length must be known
    // when Open returns.
    EXPECT_EQ(player.Length(), 5000);
    // Built in place, the song is already loaded and the loop ends at once. Otherwise it polls for
    // at least a second while the build's news comes through the event queue.
    for (int i = 0; i < 10'000 && device->loads == 0; ++i) {
      QCoreApplication::sendPostedEvents();
      QThread::usleep(100);
    }
    ASSERT_EQ(device->loads, 1);
    // 4800 ticks at 480 to the quarter are ten quarters of 0.5 s, the same 5 s as the length in
    // milliseconds above.
    EXPECT_EQ(device->song->length_micros, 5'000'000);
    EXPECT_FALSE(device->song->events.empty());
  }
}

TEST(RiffSong, AWrapperWithoutASongIsNotAStandardMidiFile) {
  QTemporaryDir folder;
  TMediaPlayer player;
  player.SetDeviceSource([] { return std::make_shared<VirtualDevice>(); });
  // A well-formed RMID wrapper with a LIST chunk but no data chunk, so the refusal is due to the
  // absent song and not to a damaged wrapper.
  player.SetFileName(Write(folder, "empty.rmi",
                           testing::RiffForm("RMID", {testing::RiffChunk("LIST", {'I', 'N'})})));
  try {
    player.Open();
    // Reached if Open does not throw, which would otherwise let the test pass unnoticed.
    ADD_FAILURE() << "opened";
  } catch (const EMCIDeviceError& error) {
    EXPECT_NE(std::string(error.what()).find("not a Standard MIDI File"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace tessivo
