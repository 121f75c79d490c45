#include "transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi_fixture.h"
#include "recording_sink.h"

namespace tessivo {
namespace {

using testing::Recorder;
using testing::Track;

std::shared_ptr<const SongEvents> Build(const testing::Bytes& file) {
  auto song = std::make_shared<SongEvents>();
  EXPECT_EQ(BuildSongEvents(file, *song), SongReadResult::kRead);
  return song;
}

// 4 s at division 480 and 120 bpm: program 1 at 0 s, a note held from 0.5 s to 3.5 s, program 2
// at 2 s.
std::shared_ptr<const SongEvents> FourSecondSong() {
  return Build(testing::Song(0, 480,
                             {Track()
                                  .Program(0, 0, 1)
                                  .NoteOn(480, 0, 60)
                                  .Program(1440, 0, 2)
                                  .NoteOff(1440, 0, 60)
                                  .End(480)}));
}

class TransportTest : public ::testing::Test {
 protected:
  bool Pump(std::size_t budget = 1000) { return transport_.Pump(out_, 0, budget); }
  // Plays `micros` on, a millisecond at a time, as an output would; true if the song ended.
  bool Run(std::int64_t micros) {
    bool ended = Pump();
    for (std::int64_t t = 0; t < micros; t += 1000) {
      out_.played += 1000;
      ended = Pump() || ended;
    }
    return ended;
  }

  Transport transport_;
  Recorder out_;
};

TEST_F(TransportTest, StatesFollowTheCommands) {
  using S = TransportState;
  EXPECT_EQ(transport_.State(), S::kEmpty);
  transport_.Play();
  EXPECT_EQ(transport_.State(), S::kEmpty);  // nothing to play

  transport_.Load(FourSecondSong());
  EXPECT_EQ(transport_.State(), S::kStopped);
  EXPECT_EQ(transport_.LengthMicros(), 4'000'000);
  transport_.Pause();
  EXPECT_EQ(transport_.State(), S::kStopped);  // only a playing song pauses

  transport_.Play();
  Run(1'000'000);
  EXPECT_EQ(transport_.State(), S::kPlaying);
  transport_.Pause();
  EXPECT_EQ(transport_.State(), S::kPaused);
  Run(500'000);
  EXPECT_EQ(transport_.PositionMicros(), 1'000'000);  // a paused song holds its place
  transport_.Play();
  Run(500'000);
  EXPECT_EQ(transport_.PositionMicros(), 1'500'000);  // and resumes there

  transport_.Stop();
  EXPECT_EQ(transport_.State(), S::kStopped);
  EXPECT_EQ(transport_.PositionMicros(), 1'500'000);
  transport_.Play();
  EXPECT_TRUE(Run(2'500'000));
  EXPECT_EQ(transport_.State(), S::kEnded);
  EXPECT_EQ(transport_.PositionMicros(), 4'000'000);

  transport_.Seek(1'000'000);
  EXPECT_EQ(transport_.State(), S::kStopped);
  transport_.Unload();
  EXPECT_EQ(transport_.State(), S::kEmpty);
  EXPECT_EQ(transport_.PositionMicros(), 0);
}

TEST_F(TransportTest, EndedIsReportedOnceAndPlayAtTheEndEndsAgainAtOnce) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  int ended = 0;
  for (int ms = 0; ms < 5000; ++ms) {
    out_.played += 1000;
    ended += Pump() ? 1 : 0;
  }
  EXPECT_EQ(ended, 1);
  transport_.Play();
  EXPECT_TRUE(Pump());
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
}

TEST_F(TransportTest, NoNoteHangsAfterAnyWayOfLeavingIt) {
  const std::vector<std::pair<const char*, std::function<void(Transport&)>>> ways = {
      {"stop", [](Transport& t) { t.Stop(); }},
      {"pause", [](Transport& t) { t.Pause(); }},
      {"seek back", [](Transport& t) { t.Seek(0); }},
      {"seek on", [](Transport& t) { t.Seek(3'600'000); }},
      {"another song", [](Transport& t) { t.Load(FourSecondSong()); }},
      {"unload", [](Transport& t) { t.Unload(); }},
  };
  for (const auto& [name, leave] : ways) {
    Transport transport;
    Recorder out;
    transport.Load(FourSecondSong());
    transport.Play();
    transport.Pump(out, 0, 1000);
    out.played = 1'000'000;  // the note at 0.5 s sounds
    transport.Pump(out, 0, 1000);
    ASSERT_FALSE(out.Silent()) << name;
    leave(transport);
    transport.Pump(out, 0, 1000);
    EXPECT_TRUE(out.Silent()) << name;
  }
}

TEST_F(TransportTest, UnreleasedNotesEndWithTheSong) {
  transport_.Load(Build(testing::Song(0, 480, {Track().NoteOn(0, 0, 60).End(480)})));
  transport_.Play();
  EXPECT_TRUE(Run(1'000'000));
  EXPECT_TRUE(out_.Silent());
}

TEST_F(TransportTest, SeekWhilePlayingChasesAndStartsThere) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  Run(100'000);
  out_.events.clear();
  out_.log.clear();
  transport_.Seek(2'500'000);
  EXPECT_EQ(transport_.PositionMicros(), 2'500'000);  // at once, before the output has moved
  Pump();
  EXPECT_EQ(out_.ProgramsSentNow(), std::vector<int>{2});
  EXPECT_EQ(out_.log, (std::vector<std::string>{"halt", "reset", "restart 2500"}));
  EXPECT_TRUE(out_.Silent());  // the note held over 2.5 s is not started in the middle
  Run(1'000'000);
  EXPECT_EQ(transport_.PositionMicros(), 3'500'000);
}

TEST_F(TransportTest, SeekWhilePausedOrStoppedOnlyMoves) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  Run(100'000);
  transport_.Pause();
  transport_.Seek(-5);
  EXPECT_EQ(transport_.PositionMicros(), 0);
  EXPECT_EQ(transport_.State(), TransportState::kPaused);
  transport_.Seek(9'000'000);
  EXPECT_EQ(transport_.PositionMicros(), 4'000'000);
  EXPECT_EQ(transport_.State(), TransportState::kPaused);
  transport_.Stop();
  transport_.Seek(2'000'000);
  EXPECT_EQ(transport_.State(), TransportState::kStopped);
  transport_.Play();
  Pump();
  // Program 2 is due exactly at 2 s: it plays as an event of the song, not as the chase.
  EXPECT_EQ(out_.ProgramsSentNow(), std::vector<int>{1});
}

TEST_F(TransportTest, SeekPastTheEndWhilePlayingEndsTheSong) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  Run(100'000);
  transport_.Seek(5'000'000);
  EXPECT_TRUE(Pump());
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
  EXPECT_TRUE(out_.Silent());
}

TEST_F(TransportTest, BurstAtOneInstantIsSpreadOverPumpsAndNothingIsLost) {
  Track burst;
  for (int i = 0; i < 5000; ++i) burst.NoteOn(0, 0, 60);
  transport_.Load(Build(testing::Song(0, 480, {burst.NoteOff(480, 0, 60).End()})));
  transport_.Play();
  const auto note_ons = [&] {
    std::size_t count = 0;
    for (const auto& sent : out_.events)
      if (!sent.now && sent.event.Status() == 0x90) ++count;
    return count;
  };
  int pumps = 0;
  while (note_ons() < 5000 && pumps < 100) {
    const std::size_t before = note_ons();
    Pump(512);
    EXPECT_LE(note_ons() - before, 512u);
    ++pumps;
  }
  EXPECT_EQ(pumps, 10);
  EXPECT_TRUE(Run(2'000'000));
  EXPECT_EQ(note_ons(), 5000u);
}

TEST_F(TransportTest, FullOutputLosesNothingAndRepeatsNothing) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  for (int ms = 0; ms <= 4000; ++ms) {  // one message a pump: still every event, once
    out_.room = 1;
    Pump();
    out_.played += 1000;
  }
  std::vector<std::uint32_t> later;
  for (const auto& sent : out_.events)
    if (!sent.now) later.push_back(sent.event.value);
  EXPECT_EQ(later.size(), FourSecondSong()->events.size());
}

TEST_F(TransportTest, VolumeReachesTheOutputHeldWithinRange) {
  transport_.SetVolume(0.5);
  Pump();
  EXPECT_EQ(out_.volume, 0.5);
  transport_.SetVolume(7);
  Pump();
  EXPECT_EQ(out_.volume, Transport::kMaxVolume);
  EXPECT_EQ(transport_.Volume(), Transport::kMaxVolume);
  transport_.SetVolume(-1);
  Pump();
  EXPECT_EQ(out_.volume, 0.0);
}

TEST_F(TransportTest, PositionIsWhatIsHeardBehindTheOutputsBuffer) {
  out_.latency = 200'000;
  transport_.Load(FourSecondSong());
  transport_.Play();
  // Events go when they are due on the output's clock, not when they will be heard: the note
  // at 0.5 s has gone by 0.6 s, while what is heard is 0.4 s.
  Run(600'000);
  EXPECT_EQ(transport_.PositionMicros(), 400'000);
  ASSERT_FALSE(out_.events.empty());
  EXPECT_EQ(out_.events.back().event.Status(), 0x90);
  // A start holds the position where it starts until its first sound is heard.
  transport_.Seek(2'000'000);
  Run(150'000);
  EXPECT_EQ(transport_.PositionMicros(), 2'000'000);
  Run(50'000);
  EXPECT_EQ(transport_.PositionMicros(), 2'000'000);
  Run(100'000);
  EXPECT_EQ(transport_.PositionMicros(), 2'100'000);
  // The song ends once its end is heard.
  EXPECT_FALSE(Run(1'700'000));
  EXPECT_EQ(transport_.PositionMicros(), 3'800'000);
  EXPECT_TRUE(Run(200'000));
  EXPECT_EQ(transport_.PositionMicros(), 4'000'000);
  // A stop holds what was heard: the next start plays the rest of the buffer again.
  transport_.Seek(1'000'000);
  transport_.Play();
  Run(500'000);
  transport_.Stop();
  EXPECT_EQ(transport_.PositionMicros(), 1'300'000);
}

// Freeing a large song takes milliseconds the output's thread does not have: a replaced song
// goes on the thread that replaced it, however the commands and the pumps fall.
// 1 s: a note from the start to 0.5 s on channel 2, program 5.
std::shared_ptr<const SongEvents> ShortSong() {
  return Build(testing::Song(
      0, 480, {Track().Program(0, 2, 5).NoteOn(0, 2, 72).NoteOff(480, 2, 72).End(480)}));
}

// A queued song starts in the pump that hands over the end of the one before: no halt, no
// silence, no reset between, and its first note goes right behind the last of the one before.
TEST_F(TransportTest, QueuedSongFollowsInTheSamePumpWithNoGap) {
  transport_.Load(FourSecondSong());
  transport_.Play();
  Run(3'000'000);
  transport_.Queue(ShortSong());
  out_.log.clear();
  out_.latency = 200'000;  // the end is handed over before it is heard
  bool reported = false;
  std::int64_t followed_at = -1;
  for (std::int64_t t = 3'000'000; t < 4'300'000 && followed_at < 0; t += 1000) {
    out_.played += 1000;
    if (Pump()) {
      reported = true;
      followed_at = t + 1000;
    }
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(followed_at, 4'000'000);  // at the song's end on the output's clock
  EXPECT_EQ(transport_.State(), TransportState::kPlaying);
  EXPECT_EQ(transport_.Advances(), 1u);
  EXPECT_EQ(transport_.LengthMicros(), 1'000'000);
  EXPECT_EQ(out_.log, std::vector<std::string>{"restart 0"});
  // The next song's program and first note, handed over in that same pump.
  EXPECT_EQ(out_.Later().back(), "2:9:72");
  // What the song before set is undone for the next, all at once: controllers and programs.
  const std::vector<int> programs = out_.ProgramsSentNow();
  EXPECT_EQ(programs.size(), 16u);
  // It plays on to its own end, which ends as ever, with nothing queued after it.
  EXPECT_TRUE(Run(1'300'000));
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
  EXPECT_TRUE(out_.Silent());
}

TEST_F(TransportTest, TheSameSongQueuedRepeatsItFromItsStart) {
  const auto song = ShortSong();
  transport_.Load(song);
  transport_.Play();
  transport_.Queue(song);
  Run(1'000'000);
  EXPECT_EQ(transport_.Advances(), 1u);
  EXPECT_EQ(transport_.State(), TransportState::kPlaying);
  EXPECT_LT(transport_.PositionMicros(), 10'000);
  const std::vector<std::string> later = out_.Later();
  EXPECT_EQ(std::count(later.begin(), later.end(), "2:9:72"), 2);
}

TEST_F(TransportTest, NothingFollowsAStoppedSongOrOneLoadedSince) {
  transport_.Load(ShortSong());
  transport_.Queue(ShortSong());
  transport_.Play();
  Run(300'000);
  transport_.Stop();
  Run(2'000'000);
  EXPECT_EQ(transport_.Advances(), 0u);
  transport_.Load(ShortSong());  // forgets what was queued
  transport_.Play();
  EXPECT_TRUE(Run(1'100'000));
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
  EXPECT_EQ(transport_.Advances(), 0u);
  // A seek past the end of a playing song goes on to the one queued.
  transport_.Seek(0);
  transport_.Play();
  transport_.Queue(FourSecondSong());
  Run(100'000);
  transport_.Seek(5'000'000);
  Run(10'000);
  EXPECT_EQ(transport_.Advances(), 1u);
  EXPECT_EQ(transport_.LengthMicros(), 4'000'000);
}

TEST(TransportThreads, ReplacedSongsAreFreedOnTheCommandingThreadNeverTheOutputs) {
  Transport transport;
  std::atomic<bool> done{false};
  std::atomic<std::thread::id> output_thread{};
  std::atomic<int> freed_on_output{0};
  std::atomic<int> freed{0};
  const SongEvents model = *FourSecondSong();
  const auto make_song = [&] {
    return std::shared_ptr<const SongEvents>(new SongEvents(model), [&](const SongEvents* song) {
      if (std::this_thread::get_id() == output_thread.load()) ++freed_on_output;
      ++freed;
      delete song;
    });
  };
  std::thread output([&] {
    output_thread = std::this_thread::get_id();
    Recorder sink;
    while (!done) {
      sink.played += 1'000;
      transport.Pump(sink, 0, 512);
      sink.events.clear();
    }
  });
  while (output_thread.load() == std::thread::id{}) std::this_thread::yield();
  constexpr int kSongs = 2000;
  for (int i = 0; i < kSongs; ++i) {
    transport.Load(make_song());
    transport.Play();
    if (i % 3 == 0) transport.Seek(1'000'000);
    if (i % 5 == 0) transport.Stop();
    if (i % 7 == 0) transport.Unload();
    std::this_thread::yield();
  }
  transport.Unload();
  done = true;
  output.join();
  EXPECT_EQ(freed.load(), kSongs);
  EXPECT_EQ(freed_on_output.load(), 0);
}

}  // namespace
}  // namespace tessivo

namespace tessivo {
namespace {

// A bass on channel 0 and drums on channel 9, each note a beat (0.5 s) long, four beats; channel
// 9 changes its volume on beat 2 and the bass its program on beat 3.
std::shared_ptr<const SongEvents> BassAndDrums() {
  Track bass, drums;
  for (int beat = 0; beat < 4; ++beat) {
    if (beat == 3) bass.Program(0, 0, 33);
    bass.NoteOn(0, 0, 40 + beat).NoteOff(480, 0, 40 + beat);
    if (beat == 2) drums.Control(0, 9, 7, 90);
    drums.NoteOn(0, 9, 36).NoteOff(480, 9, 36);
  }
  return Build(testing::Song(1, 480, {bass.End(), drums.End()}));
}

class TransportChannels : public TransportTest {
 protected:
  void SetUp() override {
    transport_.Load(BassAndDrums());
    transport_.Play();
    Pump();
  }
  // Plays on to `ms` into the song.
  void RunTo(std::int64_t ms) {
    while (out_.played < ms * 1000) {
      out_.played += 1000;
      Pump();
    }
  }
};

TEST_F(TransportChannels, ChannelTakenOutIsSilencedAtOnceAndStartsNoNote) {
  RunTo(100);
  ASSERT_TRUE(out_.sounding[9].test(36));
  out_.events.clear();
  out_.log.clear();
  transport_.SetAudibleChannels(kAllChannels & ~(1 << 9));
  EXPECT_EQ(transport_.AudibleChannels(), 0xFDFF);
  Pump();
  EXPECT_EQ(out_.log, std::vector<std::string>{"drop 9"});
  EXPECT_FALSE(out_.sounding[9].any());    // released at once, with no wait for the song
  EXPECT_TRUE(out_.sounding[0].test(40));  // the bass plays on
  ASSERT_FALSE(out_.events.empty());
  EXPECT_EQ(out_.events.back().event.value, 0xB9u | 120u << 8);  // all sound off: no pedal rings
  out_.events.clear();

  RunTo(1600);
  // The drums' own note-offs and their volume go through; no drum note starts.
  EXPECT_EQ(out_.Later(),
            (std::vector<std::string>{"0:8:40", "0:9:41", "9:8:36", "0:8:41", "0:9:42", "9:8:36",
                                      "9:11:7", "0:8:42", "0:12:33", "0:9:43", "9:8:36"}));
  EXPECT_FALSE(out_.sounding[9].any());
}

TEST_F(TransportChannels, ChannelBackInSoundsFromItsNextNote) {
  transport_.SetAudibleChannels(1 << 0);
  RunTo(600);
  EXPECT_FALSE(out_.sounding[9].any());
  transport_.SetAudibleChannels(kAllChannels);
  Pump();
  EXPECT_FALSE(out_.sounding[9].any());  // a note that began while out is not started late
  out_.events.clear();
  RunTo(1000);
  EXPECT_EQ(out_.Later(),
            (std::vector<std::string>{"0:8:41", "0:9:42", "9:8:36", "9:11:7", "9:9:36"}));
  EXPECT_TRUE(out_.sounding[9].test(36));
}

TEST_F(TransportChannels, ChannelBackInBeforeThePumpLosesNothing) {
  RunTo(100);
  out_.log.clear();
  transport_.SetAudibleChannels(0);
  transport_.SetAudibleChannels(kAllChannels);
  Pump();
  EXPECT_TRUE(out_.log.empty());
  EXPECT_TRUE(out_.sounding[0].test(40));
  EXPECT_TRUE(out_.sounding[9].test(36));
}

TEST_F(TransportChannels, ChannelsOutStayOutThroughSeeksAndSongs) {
  transport_.SetAudibleChannels(kAllChannels & ~(1 << 9));
  transport_.Seek(1'100'000);
  RunTo(500);
  EXPECT_TRUE(out_.sounding[0].test(43));
  EXPECT_FALSE(out_.sounding[9].any());
  // The chase after the seek still sets up the channel that is out.
  bool volume_chased = false;
  for (const auto& [event, now] : out_.events)
    if (now && event.value == (0xB9u | 7u << 8 | 90u << 16)) volume_chased = true;
  EXPECT_TRUE(volume_chased);

  transport_.Load(BassAndDrums());
  transport_.Play();
  out_.played = 0;
  RunTo(100);
  EXPECT_FALSE(out_.sounding[9].any());
  EXPECT_EQ(transport_.AudibleChannels(), 0xFDFF);
}

TEST_F(TransportChannels, NoNoteHangsWhenTheSongLeavesWithChannelsOut) {
  RunTo(100);
  transport_.SetAudibleChannels(1 << 9);
  Pump();
  transport_.Stop();
  Pump();
  EXPECT_TRUE(out_.Silent());
  transport_.SetAudibleChannels(kAllChannels);
  transport_.Play();
  RunTo(4000);
  EXPECT_TRUE(out_.Silent());
  EXPECT_EQ(transport_.State(), TransportState::kEnded);
}

// An output's callback that gives the transport a command from inside the pump waited for
// itself for ever (the lock is held across the sink's calls); it now ends with a message.
class SinkThatStopsTheSong final : public EventSink {
 public:
  explicit SinkThatStopsTheSong(Transport& transport) : transport_(transport) {}
  void Reset() override {}
  void Restart(std::int64_t) override {}
  std::int64_t PlayedMicros() override { return 0; }
  void Halt() override {}
  bool Send(const SongEvents&, const SongEvent&, bool) override {
    // Asking is fine: the state is read without the lock.
    if (transport_.State() == TransportState::kPlaying) transport_.Stop();
    return true;
  }
  void SetVolume(double) override {}

 private:
  Transport& transport_;
};

TEST(TransportDeathTest, ACommandFromInsideThePumpEndsWithAMessageRatherThanWaitingForItself) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Transport transport;
        SinkThatStopsTheSong sink(transport);
        transport.Load(FourSecondSong());
        transport.Play();
        for (int i = 0; i < 10; ++i) transport.Pump(sink, 0, 1000);
      },
      "a transport command came from inside the transport's own pump");
}

}  // namespace
}  // namespace tessivo
