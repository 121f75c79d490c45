/*
 * Runs AlsaDevice against the machine's own ALSA sequencer. What gets checked depends on the
 * machine: the fixture's tests skip where there is no sequencer, the last test where there is one.
 * A device ends up ready or failed, and WaitUntilSettled has to be called before playing or
 * reading the error.
 */
#include "alsa_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi_fixture.h"

namespace tessivo {
namespace {

class AlsaSequencer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AlsaSequencerPresent())
      GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
  }
};

TEST_F(AlsaSequencer, PortThatIsNotThereSaysWhatToDo) {
  AlsaDevice device("no such client:7");
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  EXPECT_NE(device.ErrorText().find("no such client:7"), std::string::npos);
  EXPECT_NE(device.ErrorText().find("choose another port"), std::string::npos);
}

TEST_F(AlsaSequencer, SongPlaysToItsEndOnAPort) {
  const auto ports = ListAlsaPorts();
  if (ports.empty()) GTEST_SKIP() << "no ALSA port takes MIDI here";
  AlsaDevice device(ports.front().address);
  ASSERT_EQ(device.WaitUntilSettled(), DeviceState::kReady) << device.ErrorText();
  auto song = std::make_shared<SongEvents>();
  ASSERT_EQ(BuildSongEvents(testing::OneNoteSong(96), *song), SongReadResult::kRead);
  device.Load(song);
  device.Play();
  // At most 500 waits of 10 ms, about 5 s, so a song that never ends fails the check below instead
  // of hanging the run.
  for (int i = 0; i < 500 && !device.Finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(device.Finished());
  // At the end the clock must stand exactly at the song's length, neither short of it nor run past
  // it.
  EXPECT_EQ(device.ElapsedMicros(), song->length_micros);
}

TEST(AlsaPorts, NoSequencerMeansNoPorts) {
  if (AlsaSequencerPresent()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  EXPECT_TRUE(ListAlsaPorts().empty());
  AlsaDevice device("128:0");
  EXPECT_EQ(device.WaitUntilSettled(), DeviceState::kFailed);
  EXPECT_NE(device.ErrorText().find("/dev/snd/seq"), std::string::npos);
}

}  // namespace
}  // namespace tessivo
