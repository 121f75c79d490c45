// The playback session with a player of the test's own: which of the player's ways each
// command takes, what it reports, and what it keeps in the player's configuration.
#include "playback_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <vector>

#include "listing_player.h"

namespace tessivo {
namespace {

class FakePlayer final : public SessionPlayer {
 public:
  SessionState State() override { return state; }
  std::string SongPath() override { return song; }
  std::int64_t PositionMs() override { return position_ms; }
  std::int64_t LengthMs() override { return 60'000; }
  int ListedCount() override { return static_cast<int>(files.size()); }
  std::string ListedFile(int index) override { return files.at(static_cast<std::size_t>(index)); }
  int Selected() override { return selected; }

  void PlaySelected() override { Open(selected); }
  void PlayFile(int index) override {
    selected = index;
    Open(index);
  }
  void Step(int step) override { calls.push_back(step > 0 ? "next" : "prev"); }
  void Pause() override {
    calls.push_back("pause");
    state = SessionState::kPaused;
  }
  void Resume() override {
    calls.push_back("resume");
    state = SessionState::kPlaying;
  }
  void Stop() override {
    calls.push_back("stop");
    state = SessionState::kStopped;
  }
  void SeekTo(std::int64_t ms) override {
    calls.push_back("seek " + std::to_string(ms));
    position_ms = ms;
  }
  void SetGain(double value) override { gain = value; }
  void OpenPath(const std::string& path) override { calls.push_back("open " + path); }

  void Open(int index) {
    song = files.at(static_cast<std::size_t>(index));
    calls.push_back("play " + song);
    state = SessionState::kPlaying;
    if (session) session->PlayerOpened();
  }

  PlaybackSession* session = nullptr;
  SessionState state = SessionState::kIdle;
  std::string song;
  std::int64_t position_ms = 0;
  std::vector<std::string> files = {"a", "b", "c", "d"};
  int selected = 0;
  double gain = -1;
  std::vector<std::string> calls;
};

class CountingPlayer final : public ListingPlayer {
 public:
  int ListedCount() override { return count; }
  std::string ListedFile(int index) override {
    ++reads;
    return "/songs/" + std::to_string(index) + ".mid";
  }

  int count = 0;
  int reads = 0;
};

// Turns of the event loop until the queue holds the list (at most a bound, for a fault).
int TurnsUntilTheQueueIsUpToDate(const PlaybackSession& session) {
  int turns = 0;
  while (!session.QueueUpToDate() && turns < 100'000) {
    QCoreApplication::sendPostedEvents();
    ++turns;
  }
  return turns;
}

// A long list read into the queue in one go held the window up for a tenth of a second and
// more, and the desktop's "can go next" read it at every change.
TEST(SessionList, AChangedListIsTakenInOverTurnsOfTheEventLoop) {
  int argc = 0;
  QCoreApplication application(argc, nullptr);
  PlaybackSession session({}, nullptr, 7);
  CountingPlayer player;
  session.Attach(&player);
  session.SetRepeat(RepeatMode::kAll);
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(session.QueueUpToDate());
  int updates = 0;
  QObject::connect(&session, &PlaybackSession::QueueUpdated, [&] { ++updates; });

  player.count = 300'000;
  session.ListChanged();
  EXPECT_FALSE(session.QueueUpToDate());
  EXPECT_TRUE(session.CanGoNext());
  EXPECT_TRUE(session.CanGoPrevious());
  EXPECT_EQ(player.reads, 0);
  EXPECT_GT(TurnsUntilTheQueueIsUpToDate(session), 1);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(player.reads, player.count);
  EXPECT_EQ(session.Queue().Count(), player.count);
  EXPECT_EQ(session.Following(player.count - 1, player.count), 0);

  // Without repeat and shuffle the list is not read until something needs it.
  session.SetRepeat(RepeatMode::kOff);
  player.count = 10;
  session.ListChanged();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(session.Following(3, player.count), 4);
  EXPECT_EQ(player.reads, 300'000);
  EXPECT_EQ(session.Queue().Count(), 10);  // read at once when asked
}

// Shuffle turned on before the session had read a long list (repeat off asks for none) read
// all of it at once: half a second of a frozen window at a million files.
TEST(SessionList, ShuffleTurnedOnReadsTheListOverTurnsOfTheEventLoop) {
  int argc = 0;
  QCoreApplication application(argc, nullptr);
  PlaybackSession session({}, nullptr, 7);
  CountingPlayer player;
  player.count = 300'000;
  session.Attach(&player);
  int updates = 0;
  QObject::connect(&session, &PlaybackSession::QueueUpdated, [&] { ++updates; });

  session.SetShuffle(true);
  EXPECT_TRUE(session.Shuffle());
  EXPECT_FALSE(session.QueueUpToDate());
  EXPECT_EQ(player.reads, 0);
  EXPECT_GT(TurnsUntilTheQueueIsUpToDate(session), 1);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(player.reads, player.count);
  EXPECT_EQ(session.Queue().Count(), player.count);
  const int next = session.Following(kNoFile, player.count);
  EXPECT_GE(next, 0);
  EXPECT_LT(next, player.count);
}

// The desktop's Next and Previous read the whole list into the queue for the buttons' step,
// which needs its length only: a third of a second and more at a million files.
TEST(SessionList, TheDesktopsStepsWithShuffleOffDoNotReadTheList) {
  PlaybackSession session({}, nullptr, 7);
  CountingPlayer player;
  player.count = 300'000;
  session.Attach(&player);
  for (const RepeatMode repeat : {RepeatMode::kOff, RepeatMode::kAll}) {
    session.SetRepeat(repeat);
    session.ListChanged();
    session.Next();
    session.Previous();
    EXPECT_EQ(player.reads, 0);
  }
}

class Session : public ::testing::Test {
 protected:
  Session() {
    player_.session = &session_;
    session_.Attach(&player_);
  }
  std::vector<std::string> TakeCalls() { return std::exchange(player_.calls, {}); }

  QTemporaryDir folder_;
  QString config_ = folder_.filePath("player.conf");
  PlaybackSession session_{config_, nullptr, 7};
  FakePlayer player_;
};

TEST_F(Session, PlayResumesAPausedSongAndOtherwisePlaysTheSelectedFile) {
  session_.Play();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"play a"});
  session_.Play();  // playing: nothing
  session_.TogglePause();
  session_.Play();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"pause", "resume"}));
  session_.Stop();
  session_.Play();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"stop", "play a"}));
}

TEST_F(Session, NextAndPreviousAreTheButtonsWhileASongIsOpenAndShuffleIsOff) {
  session_.Next();  // nothing open: the file after the selection plays at once
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"play b"});
  session_.Next();
  session_.Previous();
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"next", "prev"}));
  // Past the ends: the buttons' own "nothing to move to", but for repeat all, which goes round.
  player_.selected = 3;
  session_.SetRepeat(RepeatMode::kAll);
  session_.Next();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"play a"});
  session_.Previous();
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"play d"});
}

TEST_F(Session, NothingOpenAndNowhereToGoDoesNothing) {
  player_.selected = 3;
  session_.Next();
  player_.selected = 0;
  session_.Previous();
  session_.Stop();
  session_.Pause();
  session_.SeekBy(5000);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(Session, UnderShuffleNextFollowsTheOrderAndPreviousTheHistory) {
  session_.SetShuffle(true);
  session_.Play();
  std::vector<std::string> played = {player_.song};
  for (int i = 0; i < 3; ++i) {
    session_.Next();
    played.push_back(player_.song);
  }
  EXPECT_EQ(std::set(played.begin(), played.end()).size(), 4u);
  session_.Previous();
  EXPECT_EQ(player_.song, played[2]);
  session_.Previous();
  EXPECT_EQ(player_.song, played[1]);
  session_.Next();
  EXPECT_EQ(player_.song, played[2]);
  // The selection follows the song that plays.
  EXPECT_EQ(player_.files[static_cast<std::size_t>(player_.selected)], played[2]);
}

TEST_F(Session, EndedIsReportedOnceWhenTheTransportEnds) {
  int ended = 0;
  std::vector<SessionState> states;
  QObject::connect(&session_, &PlaybackSession::Ended, [&] { ++ended; });
  QObject::connect(&session_, &PlaybackSession::StateChanged,
                   [&](SessionState state) { states.push_back(state); });
  session_.Play();
  player_.state = SessionState::kEnded;
  session_.PlayerReported();
  session_.PlayerReported();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(states, (std::vector<SessionState>{SessionState::kPlaying, SessionState::kEnded}));
}

TEST_F(Session, FollowingIsTheListsOwnWithRepeatAndShuffleOff) {
  // Whatever the queue holds: the loop's count and selection decide.
  player_.files.clear();
  EXPECT_EQ(session_.Following(-1, 3), 0);
  EXPECT_EQ(session_.Following(1, 3), 2);
  EXPECT_EQ(session_.Following(2, 3), kNoFile);
  EXPECT_EQ(session_.Following(-1, 0), kNoFile);
}

TEST_F(Session, TheListIsReadAgainOnlyWhenItChanged) {
  session_.SetRepeat(RepeatMode::kAll);
  player_.selected = 3;
  EXPECT_EQ(session_.Following(3, 4), 0);
  player_.files = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(session_.Following(3, 5), 0);  // not told yet
  session_.ListChanged();
  EXPECT_EQ(session_.Following(3, 5), 4);
}

TEST_F(Session, LevelRepeatAndShuffleAreKeptBesideTheFilesOtherEntries) {
  {
    QFile file(config_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[player]\ndevice=alsa\nalsa-port=20:0\n");
  }
  PlaybackSession session(config_);
  FakePlayer player;
  session.Attach(&player);
  EXPECT_DOUBLE_EQ(player.gain, 1.0);
  session.StepLevel(-30);
  session.ToggleMute();
  EXPECT_DOUBLE_EQ(player.gain, 0.0);
  session.CycleRepeat();
  session.CycleRepeat();
  session.ToggleShuffle();
  EXPECT_EQ(session.RepeatText(), QStringLiteral("Repeat one"));
  EXPECT_EQ(session.ShuffleText(), QStringLiteral("Shuffle on"));

  PlaybackSession again(config_);
  EXPECT_EQ(again.Level().percent, 70);
  EXPECT_TRUE(again.Level().muted);
  EXPECT_EQ(again.Repeat(), RepeatMode::kOne);
  EXPECT_TRUE(again.Shuffle());
  const QSettings settings(config_, QSettings::IniFormat);
  EXPECT_EQ(settings.value("player/device").toString(), QStringLiteral("alsa"));
  EXPECT_EQ(settings.value("player/alsa-port").toString(), QStringLiteral("20:0"));
}

TEST(PlayOrderFile, MissingOrOddEntriesMeanOff) {
  QTemporaryDir folder;
  const QString path = folder.filePath("player.conf");
  EXPECT_EQ(PlayOrder::Read(path).repeat, RepeatMode::kOff);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[player]\nrepeat=forever\nshuffle=maybe\n");
  file.close();
  EXPECT_EQ(PlayOrder::Read(path).repeat, RepeatMode::kOff);
  EXPECT_FALSE(PlayOrder::Read(path).shuffle);
}

}  // namespace
}  // namespace tessivo
