#include "transport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi_fixture.h"

namespace tessivo {
namespace {

using testing::Track;

// An output whose clock the test moves; it keeps what it was given and which notes sound.
class Recorder final : public EventSink {
 public:
  void Reset() override { log.push_back("reset"); }
  void Restart(std::int64_t song_micros) override {
    played = 0;
    log.push_back("restart " + std::to_string(song_micros / 1000));
  }
  std::int64_t PlayedMicros() override { return played; }
  std::int64_t LatencyMicros() override { return latency; }
  void Halt() override { log.push_back("halt"); }
  bool Send(const SongEvents&, const SongEvent& event, bool now) override {
    if (!now && room == 0) return false;
    if (!now && room > 0) --room;
    events.push_back({event, now});
    const int kind = event.Status() >> 4;
    const int channel = event.Status() & 0x0F;
    if (event.kind == SongEventKind::kChannel && kind == 0x9 && event.Data2() > 0) {
      sounding[channel].set(event.Data1());
    } else if (event.kind == SongEventKind::kChannel && (kind == 0x8 || kind == 0x9)) {
      sounding[channel].reset(event.Data1());
    }
    return true;
  }
  void SetVolume(double gain) override { volume = gain; }

  bool Silent() const {
    for (const auto& channel : sounding)
      if (channel.any()) return false;
    return true;
  }
  std::vector<int> ProgramsSentNow() const {
    std::vector<int> out;
    for (const auto& [event, now] : events)
      if (now && event.kind == SongEventKind::kChannel && event.Status() >> 4 == 0xC)
        out.push_back(event.Data1());
    return out;
  }

  struct Sent {
    SongEvent event;
    bool now;
  };
  std::vector<Sent> events;
  std::vector<std::string> log;
  std::array<std::bitset<128>, 16> sounding;
  std::int64_t played = 0;
  std::int64_t latency = 0;
  int room = -1;  // messages for later Send still takes; -1 for no limit
  double volume = -1;
};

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
