/*
 * Drives TMediaPlayer against a virtual device whose clock moves when a test advances it, so five
 * seconds of song take no real time. The fixture records the mode and the notify value whenever
 * OnNotify is emitted; Notifications() delivers what is queued and empties that record, so a test
 * calls it before the step it wants to judge on its own. Arm() sets notify and wait for the
 * command that follows. The player counts in milliseconds, the device in microseconds. Two derived
 * fixtures reuse this setup, one to send songs to the builder's thread, the other to press the
 * buttons.
 */
#include "media_player.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "midi_fixture.h"
#include "song_state.h"
#include "virtual_device.h"

namespace tessivo {
namespace {

using testing::Bytes;

// The mode is read when the notification is delivered, not when its command ended. A Play aborted
// by a Stop is therefore recorded as {mpStopped, nvAborted}.
struct Notification {
  TMPModes mode;
  TMPNotifyValues value;
  friend bool operator==(const Notification&, const Notification&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Notification; without it a failed comparison prints raw bytes.
void PrintTo(const Notification& n, std::ostream* out) {
  *out << "{mode " << n.mode << ", value " << n.value << "}";
}

class MediaPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with a folder
    // that could not be made.
    ASSERT_TRUE(folder_.isValid());
    // The lambda reads device_ when it is called, so a test can put another device in the member
    // and have the next Open pick it up.
    player_.SetDeviceSource([this] { return device_; });
    player_.SetErrorSink([this](const std::exception& error) { errors_.push_back(error.what()); });
    // Connected without a context object, the handler runs in whatever thread emits the signal.
    // That makes the thread check below a real one in every test that gets a notification.
    QObject::connect(&player_, &TMediaPlayer::OnNotify, [this] {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      notifications_.push_back({player_.Mode(), player_.NotifyValue()});
    });
    player_.SetFileName(Write("song.mid", testing::OneNoteSong(4800)));  // 5 s
  }

  std::string Write(const char* name, const Bytes& bytes) {
    const std::string path = folder_.filePath(name).toStdString();
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before its path is handed out. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Hands over whatever notifications are queued; news from a device takes two queued hops.
  std::vector<Notification> Notifications() {
    for (int hop = 0; hop < 3; ++hop) QCoreApplication::sendPostedEvents();
    // Taking the record empties it, so the next call returns just what arrived since this one.
    return std::exchange(notifications_, {});
  }

  void Arm() {
    // Both settings are used up by the next command, so a test calls this again before each
    // command that is to report itself.
    player_.SetNotify(true);
    player_.SetWait(false);
  }

  // The loop's start of a song: open armed, play unarmed, re-arm.
  void OpenAndPlay() {
    // Arming the Open is left to the caller, who calls Arm() first when its notification is
    // wanted. The Arm() at the end is still unspent on return and applies to the test's next
    // command.
    player_.SetDeviceType(dtSequencer);
    player_.Open();
    player_.Play();
    Arm();
  }

  std::string ErrorOf(const std::function<void()>& command) {
    // Other exception types pass through and fail the test. A command that succeeds gives "no
    // error", which matches none of the expected messages.
    try {
      command();
    } catch (const EMCIDeviceError& error) {
      return error.what();
    }
    return "no error";
  }

  QTemporaryDir folder_;
  std::shared_ptr<VirtualDevice> device_ = std::make_shared<VirtualDevice>();
  TMediaPlayer player_;
  std::vector<Notification> notifications_;
  std::vector<std::string> errors_;
};

// Commands and queries alike throw when nothing is open, and so do the buttons' actions when
// called from code. Close is the exception: it does nothing and reports nothing.
TEST_F(MediaPlayer, WithoutAnOpenDeviceCommandsFail) {
  EXPECT_EQ(player_.Mode(), mpNotReady);
  EXPECT_EQ(ErrorOf([&] { player_.Play(); }), kNoDeviceOpen);
  EXPECT_EQ(ErrorOf([&] { player_.Stop(); }), kNoDeviceOpen);
  EXPECT_EQ(ErrorOf([&] { player_.Position(); }), kNoDeviceOpen);
  EXPECT_EQ(ErrorOf([&] { player_.Length(); }), kNoDeviceOpen);
  EXPECT_EQ(ErrorOf([&] { player_.SetTimeFormat(kTimeFormatMilliseconds); }), kNoDeviceOpen);
  for (TMPBtnType button : {btPlay, btStop, btNext, btPrev})
    EXPECT_EQ(ErrorOf([&] { player_.Click(button); }), kNoDeviceOpen) << button;
  player_.Close();
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MediaPlayer, ArmedOpenNotifiesOnceTheCallerHasReturned) {
  Arm();
  player_.Open();
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Length(), 5000);
  EXPECT_EQ(player_.Position(), 0);
  EXPECT_EQ(device_->loads, 1);
  // The record is read directly here, with no events delivered, to show that Open queues its
  // notification instead of emitting it before it returns.
  EXPECT_TRUE(notifications_.empty());
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
}

// Open and Play differ in their defaults: an Open that was not armed stays silent, while a Play
// that was not armed still reports its end.
TEST_F(MediaPlayer, UnarmedOpenWaitsAndAsksForNothing) {
  player_.Open();
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MediaPlayer, NaturalEndReportsTheUnarmedPlay) {
  player_.Open();
  player_.Play();
  EXPECT_EQ(player_.Mode(), mpPlaying);
  // Half of the 5,000,000 microseconds, which the player gives as 2500 ms. The second half reaches
  // the end exactly, and that is when the Play reports.
  device_->Advance(2'500'000);
  EXPECT_EQ(player_.Position(), 2500);
  EXPECT_TRUE(Notifications().empty());
  device_->Advance(2'500'000);
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Position(), 5000);
}

TEST_F(MediaPlayer, NotifyAndWaitHoldForTheNextCommandOnly) {
  player_.Open();
  player_.SetNotify(false);
  player_.Play();
  // The property still reads false after the Play that used it up, so its value does not tell what
  // the next command will do.
  EXPECT_FALSE(player_.Notify());
  device_->Advance(5'000'000);
  EXPECT_TRUE(Notifications().empty());
  // Forgotten after that Play: the next one asks again.
  player_.Open();
  player_.Play();
  device_->Advance(5'000'000);
  EXPECT_EQ(Notifications().size(), 1u);
}

TEST_F(MediaPlayer, OpenAndPlayGivesANotificationWhilePlayingAndTheTimeFormatSilencesTheEnd) {
  Arm();
  OpenAndPlay();
  const auto first = Notifications();
  ASSERT_FALSE(first.empty());
  // This is the notification of the armed Open. It is delivered after Play has begun, so the
  // handler sees mpPlaying although the command was an Open.
  EXPECT_EQ(first.front(), (Notification{mpPlaying, nvSuccessful}));
  // The notification handler and every timer tick set the time format while a song plays.
  player_.SetTimeFormat(kTimeFormatMilliseconds);
  Notifications();
  // The Play's pending notification was superseded by the time format, so the song stops at its
  // end with nothing left to report it.
  device_->Advance(5'000'000);
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(MediaPlayer, TimeFormatSupersedesAWaitingPlay) {
  player_.Open();
  player_.Play();
  player_.SetTimeFormat(kTimeFormatMilliseconds);
  // Setting the format leaves the song playing but replaces the pending notification. The command
  // was not armed, so it adds no report of its own.
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpPlaying, nvSuperseded}}));
  // Any format but milliseconds is refused with an error, here the value 3.
  EXPECT_EQ(ErrorOf([&] { player_.SetTimeFormat(3); }),
            "The sequencer device measures time in milliseconds only.");
}

TEST_F(MediaPlayer, ArmedStopAbortsThePlayAndReportsItself) {
  player_.Open();
  player_.Play();
  device_->Advance(1'200'000);
  Arm();
  player_.Click(btStop);
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Position(), 1200);
  EXPECT_EQ(device_->stops, 1);
  // The order matters: the interrupted Play reports first, then the Stop itself. Both show
  // mpStopped because the mode had changed before either was delivered.
  EXPECT_EQ(Notifications(),
            (std::vector<Notification>{{mpStopped, nvAborted}, {mpStopped, nvSuccessful}}));
  // Play goes on from where it stopped.
  player_.Play();
  // The stop at 1200 ms keeps the position, and the next Play hands the device 1,200,000
  // microseconds.
  EXPECT_EQ(device_->last_play_from, 1'200'000);
}

TEST_F(MediaPlayer, NextSeeksToTheEndAndPrevToTheStart) {
  Arm();
  OpenAndPlay();
  device_->Advance(1'000'000);
  Notifications();
  Arm();
  player_.Click(btNext);
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Position(), 5000);
  EXPECT_FALSE(device_->playing);
  // Just the last record is compared, which leaves room for a report about the interrupted Play
  // ahead of it. After btPrev nothing is pending, so there the whole list is compared.
  EXPECT_EQ(Notifications().back(), (Notification{mpStopped, nvSuccessful}));
  Arm();
  player_.Click(btPrev);
  EXPECT_EQ(player_.Position(), 0);
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
  player_.Click(btPlay);
  EXPECT_EQ(device_->last_play_from, 0);
  EXPECT_EQ(player_.Mode(), mpPlaying);
}

TEST_F(MediaPlayer, PauseHoldsThePlaceAndPlayResumesThere) {
  player_.Open();
  player_.Play();
  device_->Advance(1'200'000);
  Arm();
  player_.Pause();
  EXPECT_EQ(player_.Mode(), mpPaused);
  EXPECT_EQ(Notifications(),
            (std::vector<Notification>{{mpPaused, nvAborted}, {mpPaused, nvSuccessful}}));
  // The clock runs on for two seconds, but a paused song must not move: 1200 ms stays 1200 ms.
  // After the resume 800 ms are added, which gives 2000.
  device_->Advance(2'000'000);
  EXPECT_EQ(player_.Position(), 1200);
  EXPECT_EQ(player_.Mode(), mpPaused);  // never taken for a song that ended
  player_.Play();
  EXPECT_EQ(player_.Mode(), mpPlaying);
  device_->Advance(800'000);
  EXPECT_EQ(player_.Position(), 2000);
  player_.Pause();
  player_.Stop();  // a paused song stops where it stands
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Position(), 2000);
}

TEST_F(MediaPlayer, OpenTakesTheBytesJustReadForThatPathInsteadOfReadingAgain) {
  // This path is never written, so an Open that went to the disk would fail. Success shows that
  // the bytes came from the source.
  const std::string elsewhere = folder_.filePath("not-on-disk.mid").toStdString();
  int asked = 0;
  player_.SetSongBytesSource([&](const std::string& path, TMediaPlayer::ReadSong& song) {
    ++asked;
    // Returning false means that the source has nothing for this path, and the player falls back
    // to the file.
    if (path != elsewhere) return false;
    song.bytes = testing::OneNoteSong(960);
    song.length_ms = 1000;
    return true;
  });
  player_.SetFileName(elsewhere);
  player_.Open();
  EXPECT_EQ(player_.Length(), 1000);
  player_.SetFileName(Write("song.mid", testing::OneNoteSong(4800)));
  player_.Open();  // nothing read for this one: the file is read
  EXPECT_EQ(player_.Length(), 5000);
  // The source is asked once per Open, including the one it declines.
  EXPECT_EQ(asked, 2);
}

TEST_F(MediaPlayer, LargeSongReadForTheWindowTakesItsLengthFromThereToo) {
  // The length the window found stands until the events are built; no pass of its own.
  player_.SetBuildInPlaceLimit(0);
  player_.SetSongBytesSource([&](const std::string&, TMediaPlayer::ReadSong& song) {
    song.bytes = testing::OneNoteSong(960);
    song.length_ms = 1000;
    return true;
  });
  player_.Open();
  // The file on disk lasts 5 s, so 1000 ms can only stem from the bytes and the length handed
  // over.
  EXPECT_EQ(player_.Length(), 1000);
  player_.SetSongBytesSource([&](const std::string&, TMediaPlayer::ReadSong& song) {
    song.bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    song.length_ms = 0;
    return true;
  });
  // Bytes from the source are still checked within Open: a bare RIFF header with no song in it is
  // refused just as a file would be.
  EXPECT_NE(ErrorOf([&] { player_.Open(); }).find("not a Standard MIDI File"), std::string::npos);
}

TEST_F(MediaPlayer, FileTooLargeForTheWindowIsTooLargeToPlay) {
  Bytes file = testing::OneNoteSong(480);
  // The zeros follow a complete track, so they change the size but not the song. One byte less is
  // accepted, and 480 ticks still give 500 ms.
  file.resize(kMidiFileBufferSize, 0);  // 6 MiB exactly: one byte over
  player_.SetFileName(Write("large.mid", file));
  EXPECT_NE(ErrorOf([&] { player_.Open(); }).find("6 MiB or larger"), std::string::npos);
  file.resize(kMidiFileBufferSize - 1);
  player_.SetFileName(Write("large.mid", file));
  player_.Open();
  EXPECT_EQ(player_.Length(), 500);
}

TEST_F(MediaPlayer, SeekToKeepsTheModeAndMovesTheSong) {
  struct Case {
    const char* name;
    std::function<void(TMediaPlayer&)> before;
    std::int64_t to_ms;
    TMPModes mode;
    std::int32_t position;
  };
  const std::vector<Case> cases = {
      {"playing, forward", [](TMediaPlayer&) {}, 4000, mpPlaying, 4000},
      {"playing, before the start", [](TMediaPlayer&) {}, -3000, mpPlaying, 0},
      {"playing, past the end", [](TMediaPlayer&) {}, 9000, mpStopped, 5000},
      {"paused", [](TMediaPlayer& p) { p.Pause(); }, 3000, mpPaused, 3000},
      {"paused, past the end", [](TMediaPlayer& p) { p.Pause(); }, 9000, mpPaused, 5000},
      {"stopped", [](TMediaPlayer& p) { p.Stop(); }, 2500, mpStopped, 2500},
  };
  for (const Case& c : cases) {
    // Opening again puts every case at the same start, 1000 ms into a playing song. Any abort of
    // the song from the case before is removed by the Notifications() call ahead of the seek.
    player_.Open();
    player_.Play();
    device_->Advance(1'000'000);
    c.before(player_);
    Notifications();
    // Targets outside the song are clamped: -3000 becomes 0 and 9000 becomes 5000.
    player_.SeekTo(c.to_ms);
    EXPECT_EQ(player_.Mode(), c.mode) << c.name;
    EXPECT_EQ(player_.Position(), c.position) << c.name;
    // The unarmed Play reports the end of a song moved past it, as a natural end would.
    const auto news = Notifications();
    // One report is expected in a single case, the playing song moved past its end. The paused
    // song at 9000 stays paused and the stopped one has no Play pending, so both give none.
    EXPECT_EQ(news.size(), c.mode == mpStopped && c.to_ms > 5000 ? 1u : 0u) << c.name;
  }
  // A paused song moved resumes from there.
  player_.Open();
  player_.Play();
  player_.Pause();
  player_.SeekTo(2000);
  player_.Play();
  device_->Advance(1'000'000);
  // The resume starts at the 2000 ms set while paused, and one second of playing makes 3000.
  EXPECT_EQ(player_.Position(), 3000);
}

TEST_F(MediaPlayer, VolumeHoldsForEverySongAndDevice) {
  // No device is open yet, so the player has to keep the value and pass it on at Open.
  player_.SetVolume(0.4);
  player_.Open();
  EXPECT_DOUBLE_EQ(device_->Volume(), 0.4);
  player_.SetVolume(3.0);
  // The volume is capped at 2.0. The new device below receives the capped value, not the 3.0 that
  // was asked for.
  EXPECT_DOUBLE_EQ(player_.Volume(), 2.0);
  device_ = std::make_shared<VirtualDevice>();
  player_.Open();
  EXPECT_DOUBLE_EQ(device_->Volume(), 2.0);
}

TEST_F(MediaPlayer, PlayAtTheEndEndsAtOnce) {
  player_.Open();
  player_.Click(btNext);
  player_.Play();
  EXPECT_EQ(player_.Mode(), mpStopped);
  // A single record: the unarmed seek to the end is silent, and the Play reports its immediate end
  // like a natural one.
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
}

TEST_F(MediaPlayer, PlayWhilePlayingGoesOnAndSupersedesTheEarlierPlay) {
  player_.Open();
  player_.Play();
  device_->Advance(300'000);
  Arm();
  player_.Click(btPlay);
  // The device is not started a second time, so the sound runs on from 300 ms. Only the claim to
  // the notification passes to the new Play, which reports after the remaining 4,700,000
  // microseconds.
  EXPECT_EQ(device_->plays, 1);
  EXPECT_EQ(player_.Position(), 300);
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpPlaying, nvSuperseded}}));
  device_->Advance(4'700'000);
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
}

TEST_F(MediaPlayer, OpenClosesTheSongStillOpen) {
  player_.Open();
  player_.Play();
  player_.SetFileName(Write("other.mid", testing::OneNoteSong(960)));
  player_.Open();
  // The aborted Play belongs to the first song, but the mode is read after the second is open,
  // hence mpStopped and not mpNotReady.
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvAborted}}));
  EXPECT_EQ(device_->unloads, 1);
  EXPECT_EQ(device_->loads, 2);
  EXPECT_EQ(player_.Length(), 1000);
  EXPECT_EQ(player_.Mode(), mpStopped);
}

TEST_F(MediaPlayer, CloseLeavesNoDevice) {
  player_.Open();
  player_.Play();
  Arm();
  player_.Close();
  EXPECT_EQ(player_.Mode(), mpNotReady);
  EXPECT_EQ(device_->unloads, 1);
  // Notifications queued by Close still arrive after the device is gone, the aborted Play's before
  // that of Close itself.
  EXPECT_EQ(Notifications(),
            (std::vector<Notification>{{mpNotReady, nvAborted}, {mpNotReady, nvSuccessful}}));
  EXPECT_EQ(ErrorOf([&] { player_.Position(); }), kNoDeviceOpen);
}

TEST_F(MediaPlayer, FailedOpenCarriesTheReason) {
  const std::string missing = folder_.filePath("missing.mid").toStdString();
  player_.SetFileName(missing);
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }),
            "Cannot open \"" + missing + "\": No such file or directory.");
  const std::string riff = Write("riff.mid", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
  player_.SetFileName(riff);
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }),
            "Cannot play \"" + riff + "\": it is not a Standard MIDI File.");
  player_.SetFileName(folder_.path().toStdString());
  EXPECT_NE(ErrorOf([&] { player_.Open(); }).find("it is not a file"), std::string::npos);
  player_.SetFileName("");
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }),
            "There is no file to play: choose a MIDI file in the list.");
  EXPECT_EQ(player_.Mode(), mpNotReady);
  // All four failures are found before the device is given a song, so none of them leaves anything
  // loaded.
  EXPECT_EQ(device_->loads, 0);
}

TEST_F(MediaPlayer, FailedDeviceGivesItsTextAndTriesAgainLater) {
  device_->SetState(DeviceState::kFailed, "No SoundFont: install fluid-soundfont-gm.");
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }), "No SoundFont: install fluid-soundfont-gm.");
  // A failed device does not recover by itself, so the failing Open also asks it to restart. A
  // lost output is treated differently: the player requests no restart for it.
  EXPECT_EQ(device_->restarts, 1);
  EXPECT_EQ(player_.Mode(), mpNotReady);
}

TEST_F(MediaPlayer, DeviceStillStartingPlaysOnceReady) {
  device_->SetState(DeviceState::kStarting);
  player_.Open();
  player_.Play();
  // Open and Play are accepted while the device starts, but time passing now does not count. The
  // song begins at 0 once the device is ready.
  device_->Advance(1'000'000);
  EXPECT_EQ(player_.Position(), 0);
  device_->SetState(DeviceState::kReady);
  device_->Advance(1'000'000);
  EXPECT_EQ(player_.Position(), 1000);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(MediaPlayer, DeviceFailingToStartFailsThePlayAndTellsTheUser) {
  device_->SetState(DeviceState::kStarting);
  player_.Open();
  player_.Play();
  Notifications();
  device_->SetState(DeviceState::kFailed, "No audio output.");
  // Open and Play returned long ago, so there is no caller to throw to. The failure travels as a
  // notification for the program and as text for the error sink.
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpNotReady, nvFailure}}));
  EXPECT_EQ(errors_, (std::vector<std::string>{"No audio output."}));
  EXPECT_EQ(player_.Mode(), mpNotReady);
}

TEST_F(MediaPlayer, LostOutputStopsThePlayingSongAtOnceAndTellsTheUserOnce) {
  Arm();
  OpenAndPlay();
  player_.SetTimeFormat(kTimeFormatMilliseconds);  // as the loop does at every tick
  device_->Advance(1'200'000);
  Notifications();
  // The SetTimeFormat call has already superseded the Play, so no command is waiting. The loss
  // must be announced all the same, or the program would take the stop for the song's end.
  device_->SetState(DeviceState::kOutputLost, "The sound output was lost.");
  // A tick queued right behind the news finds the notification already there, so that it
  // does not take the stop for the song's end.
  std::vector<Notification> seen_by_tick;
  // The lambda copies the record instead of calling Notifications(), which would empty it before
  // the check below.
  QMetaObject::invokeMethod(
      &player_, [&] { seen_by_tick = notifications_; }, Qt::QueuedConnection);
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvFailure}}));
  EXPECT_EQ(seen_by_tick, (std::vector<Notification>{{mpStopped, nvFailure}}));
  EXPECT_EQ(errors_, (std::vector<std::string>{"The sound output was lost."}));
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(player_.Position(), 1200);
  // The device keeps trying: its news says the same, and nobody is told again.
  device_->SetState(DeviceState::kOutputLost, "The sound output was lost.");
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(errors_.size(), 1u);
  // While the output is lost a new Play fails with the device's text and leaves the song stopped
  // where it was.
  EXPECT_EQ(ErrorOf([&] { player_.Play(); }), "The sound output was lost.");
  EXPECT_EQ(player_.Mode(), mpStopped);
}

TEST_F(MediaPlayer, SongStoppedByALostOutputPlaysOnOnceItIsBackUnlessACommandCame) {
  struct Case {
    const char* name;
    std::function<void(TMediaPlayer&)> meanwhile;
    TMPModes mode;
    std::int32_t position;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TMediaPlayer&) {}, mpPlaying, 1700},
      {"stop", [](TMediaPlayer& p) { p.Stop(); }, mpStopped, 1200},
      {"seek", [](TMediaPlayer& p) { p.SeekTo(3000); }, mpStopped, 3000},
  };
  for (const Case& c : cases) {
    device_->SetState(DeviceState::kReady);
    player_.Open();
    player_.Play();
    device_->Advance(1'200'000);
    device_->SetState(DeviceState::kOutputLost, "The sound output was lost.");
    Notifications();
    c.meanwhile(player_);
    Notifications();
    device_->SetState(DeviceState::kReady);
    const auto news = Notifications();
    EXPECT_EQ(player_.Mode(), c.mode) << c.name;
    if (c.mode == mpPlaying) {
      // The resume is announced too, with mpPlaying, so that a program which saw the failure
      // learns that the song goes on.
      EXPECT_EQ(news, (std::vector<Notification>{{mpPlaying, nvSuccessful}})) << c.name;
      EXPECT_EQ(device_->last_play_from, 1'200'000) << c.name;
    } else {
      EXPECT_TRUE(news.empty()) << c.name;
    }
    device_->Advance(500'000);
    EXPECT_EQ(player_.Position(), c.position) << c.name;
  }
}

TEST_F(MediaPlayer, LostOutputWhileNothingPlaysWaitsForThePlay) {
  player_.Open();
  device_->SetState(DeviceState::kOutputLost, "No audio output.");
  // With no song interrupted there is nothing to tell, so the loss stays quiet until a command
  // needs the output.
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ErrorOf([&] { player_.Play(); }), "No audio output.");
  EXPECT_EQ(ErrorOf([&] { player_.Open(); }), "No audio output.");
  EXPECT_EQ(device_->restarts, 0);  // it tries again by itself
}

TEST_F(MediaPlayer, EndReportedFromTheDeviceThreadArrivesOnTheGuiThread) {
  player_.Open();
  player_.Play();
  // Joining first makes sure that the device's report is already queued when the events are
  // delivered. The thread check itself sits in the fixture's handler.
  std::thread([this] { device_->Advance(5'000'000); }).join();
  EXPECT_EQ(Notifications(), (std::vector<Notification>{{mpStopped, nvSuccessful}}));
}

TEST_F(MediaPlayer, ClearingDoDefaultSkipsTheButtonsAction) {
  player_.Open();
  // The connection is direct, so the handler has changed the flag by the time Click looks at it.
  QObject::connect(&player_, &TMediaPlayer::OnClick,
                   [](TMPBtnType, bool& do_default) { do_default = false; });
  player_.Click(btPlay);
  EXPECT_EQ(player_.Mode(), mpStopped);
  EXPECT_EQ(device_->plays, 0);
}

// Large songs: the length at once, the events from the builder's thread a little later.
class LargeSong : public MediaPlayer {
 protected:
  void SetUp() override {
    // The base fixture replaces nothing set afterwards, and no song is open yet, so the limit
    // applies to the first Open of the test.
    MediaPlayer::SetUp();
    player_.SetBuildInPlaceLimit(0);
  }
  // Lets the builder finish and its news arrive.
  void WaitForBuild(int loads) {
    // The count is the device's running total of loads. Sleeping gives the builder time, and
    // sending posted events lets its result in; the loop allows at least one second (10,000 times
    // 100 microseconds) and leaves as soon as the load is there.
    for (int i = 0; i < 10'000 && device_->loads < loads; ++i) {
      QCoreApplication::sendPostedEvents();
      QThread::usleep(100);
    }
    ASSERT_EQ(device_->loads, loads);
  }
};

TEST_F(LargeSong, LengthIsThereAtOnceAndPlayStartsOnceTheEventsAre) {
  Arm();
  OpenAndPlay();
  EXPECT_EQ(player_.Length(), 5000);
  // The player already says that it is playing, although the device has no song yet. The Play is
  // held back until the build arrives, and then it starts from 0.
  EXPECT_EQ(player_.Mode(), mpPlaying);
  EXPECT_EQ(player_.Position(), 0);
  WaitForBuild(1);
  EXPECT_EQ(device_->plays, 1);
  EXPECT_EQ(device_->last_play_from, 0);
  ASSERT_TRUE(device_->song);
  // The note's on and off; the end-of-track mark is not counted as an event.
  EXPECT_EQ(device_->song->events.size(), 2u);
  device_->Advance(2'000'000);
  EXPECT_EQ(player_.Position(), 2000);
}

TEST_F(LargeSong, StoppedBeforeTheEventsAreReadyStaysStopped) {
  OpenAndPlay();
  player_.Stop();
  WaitForBuild(1);
  // The finished build is still loaded, but Stop has withdrawn the Play that was waiting for it.
  EXPECT_EQ(device_->plays, 0);
  EXPECT_EQ(player_.Mode(), mpStopped);
}

// Counts the queued calls that reach an object: the news of a finished build is one.
class QueuedCalls : public QObject {
 public:
  explicit QueuedCalls(QObject* target) { target->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    // Qt carries queued signals and queued invocations as MetaCall events, and a filter sees them
    // before the target does.
    if (event->type() == QEvent::MetaCall) ++count;
    // Returning false passes the event on; true would swallow the build's news and change what is
    // being tested.
    return false;
  }
  int count = 0;
};

TEST_F(LargeSong, EventsOfASongClosedMeanwhileAreDropped) {
  // Nothing else is queued to the player here: the open asks for no notification, and the
  // virtual device reports nothing on a load.
  const QueuedCalls arrived(&player_);
  player_.Open();
  // The first song is now with the builder. Restoring the usual limit makes the second load within
  // its own Open, so one load is already counted when the first build comes back.
  player_.SetBuildInPlaceLimit(TMediaPlayer::kBuildInPlaceBytes);
  player_.SetFileName(Write("small.mid", testing::OneNoteSong(960)));
  player_.Open();
  EXPECT_EQ(device_->loads, 1);
  // However long the build takes, its news is handled before the check.
  for (int i = 0; i < 100'000 && arrived.count == 0; ++i) {
    QCoreApplication::sendPostedEvents();
    QThread::usleep(100);
  }
  ASSERT_EQ(arrived.count, 1);
  EXPECT_EQ(device_->loads, 1);
  // One second is the small song's length, so the late build of the 5 s song has not replaced it.
  EXPECT_EQ(device_->song->length_micros, 1'000'000);
}

TEST_F(LargeSong, BrokenHeaderFailsTheOpenAtOnce) {
  // The chunk announces six bytes of header data but holds one. The error comes from Open itself,
  // so the header is checked before the builder gets to work.
  player_.SetFileName(Write("short.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0}));
  EXPECT_NE(ErrorOf([&] { player_.Open(); }).find("ends inside its header"), std::string::npos);
}

class PlayerButtons : public MediaPlayer {
 protected:
  void SetUp() override {
    MediaPlayer::SetUp();
    // A width of 113 does not divide by four, so the row test also covers how the odd pixel is
    // shared out.
    player_.resize(113, 25);
    QObject::connect(&player_, &TMediaPlayer::OnClick,
                     [this](TMPBtnType button, bool&) { clicks_.push_back(button); });
  }
  QPoint Centre(TMPBtnType button) const { return player_.ButtonRect(button).center(); }
  std::vector<TMPBtnType> clicks_;
};

TEST_F(PlayerButtons, FourButtonsInARow) {
  EXPECT_EQ(player_.ButtonRect(btPlay).left(), 0);
  // QRect::right() is the last pixel inside the rectangle: 112 for a width of 113, and one less
  // than the left edge of the next button.
  EXPECT_EQ(player_.ButtonRect(btPrev).right(), 112);
  for (TMPBtnType button : {btStop, btNext, btPrev}) {
    EXPECT_EQ(player_.ButtonRect(button).left(),
              player_.ButtonRect(static_cast<TMPBtnType>(button - 1)).right() + 1);
  }
  EXPECT_EQ(player_.minimumSize(), QSize(50, 10));
  EXPECT_EQ(player_.maximumSize(), QSize(200, 30));
}

TEST_F(PlayerButtons, MouseReleasedOverTheButtonPressesIt) {
  QTest::mouseClick(&player_, Qt::LeftButton, {}, Centre(btNext));
  EXPECT_EQ(clicks_, (std::vector<TMPBtnType>{btNext}));
  // No device is open: the default action's error goes to the error display.
  EXPECT_EQ(errors_, (std::vector<std::string>{kNoDeviceOpen}));
  QTest::mousePress(&player_, Qt::LeftButton, {}, Centre(btPlay));
  // Pressed on one button and released on another counts as no click for either, so the list still
  // holds just btNext.
  QTest::mouseRelease(&player_, Qt::LeftButton, {}, Centre(btStop));
  EXPECT_EQ(clicks_.size(), 1u);
}

TEST_F(PlayerButtons, SpacePressesTheButtonWithTheFocus) {
  player_.show();
  player_.setFocus();
  QTest::keyClick(&player_, Qt::Key_Right);
  // The focus starts on btPlay, so one step right reaches btStop. Two steps left from there pass
  // btPlay and wrap round to btPrev.
  QTest::keyClick(&player_, Qt::Key_Space);
  EXPECT_EQ(clicks_, (std::vector<TMPBtnType>{btStop}));
  QTest::keyClick(&player_, Qt::Key_Left);
  QTest::keyClick(&player_, Qt::Key_Left);
  QTest::keyClick(&player_, Qt::Key_Space);
  EXPECT_EQ(clicks_, (std::vector<TMPBtnType>{btStop, btPrev}));
}

TEST_F(PlayerButtons, ErrorOfTheButtonsOwnActionGoesToTheErrorDisplay) {
  player_.Open();
  player_.Close();
  // The handler ran and let the action follow, which fails: nothing is open any more.
  QTest::mouseClick(&player_, Qt::LeftButton, {}, Centre(btStop));
  EXPECT_EQ(clicks_, (std::vector<TMPBtnType>{btStop}));
  EXPECT_EQ(errors_, (std::vector<std::string>{kNoDeviceOpen}));
}

}  // namespace
}  // namespace tessivo
